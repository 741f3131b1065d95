#pragma once

// The stock set of per-child layout options. Setters notify the changed event only when the stored
// value changes (floats by exact equality, so a NaN never counts); setting a position also counts
// as a change the first time, because it marks the position set.

#include "gui/LayoutInterfaces.h"

namespace Velto::Layout
{

class CLayoutOptions : public virtual ILayoutOptions
{
public:
    CLayoutOptions() = default;
    // Copies the values; the copy starts with no listeners.
    CLayoutOptions(const CLayoutOptions& other);
    CLayoutOptions& operator=(const CLayoutOptions& other);
    ~CLayoutOptions() override = default;

    void SetVAlign(EVAlign align) override;
    void SetHAlign(EHAlign align) override;
    void SetHPosition(int position) override;
    void SetVPosition(int position) override;
    void SetRelativeWidth(float fraction) override;
    void SetRelativeHeight(float fraction) override;
    void SetFlex(float flex) override;
    EVAlign GetVAlign() const override { return static_cast<EVAlign>(m_vAlign); }
    EHAlign GetHAlign() const override { return static_cast<EHAlign>(m_hAlign); }
    int GetHPosition() const override { return m_hPosition; }
    int GetVPosition() const override { return m_vPosition; }
    bool IsHPositionSet() const override { return m_hPositionSet; }
    bool IsVPositionSet() const override { return m_vPositionSet; }
    float GetRelativeWidth() const override { return m_relativeWidth; }
    float GetRelativeHeight() const override { return m_relativeHeight; }
    float GetFlex() const override { return m_flex; }
    IEventProvider& GetChangedEvent() override { return m_changed; }

private:
    void CopyValues(const CLayoutOptions& other);
    void SetFloat(float& field, float value);

    int m_hAlign = Velto::Core::Align::kHAlignCenter;
    int m_vAlign = Velto::Core::Align::kVAlignCenter;
    int m_hPosition = 0;
    int m_vPosition = 0;
    bool m_hPositionSet = false;
    bool m_vPositionSet = false;
    float m_relativeWidth = -1.0f;
    float m_relativeHeight = -1.0f;
    float m_flex = 0.0f;
    Velto::Core::CEventProvider m_changed;
};

} // namespace Velto::Layout
