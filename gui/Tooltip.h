#pragma once

// A tooltip attached to a widget, a light widget or a window's content widget. The text is not
// pushed to Cocoa: the tooltip registers a rectangle of the owner's view and answers Cocoa's
// request for the string when the pointer rests there, reading the text source at that moment.
// The rectangle follows the owner's size, position and (light widgets) visibility.
//
// Main thread only. The owner must outlive the attachment, the text source the tooltip.

#include <memory>

#include "core/Command.h"
#include "core/Holder.h"
#include "datamodel/CaptureText.h"

class NSObject;
class NSString;

namespace Velto::Core
{
template <class T> class TIConstValue;
}

namespace Velto::Graphics
{
class IFont;
class CColor;
}

namespace Velto::GUI
{

class CLightWidget;
class CWidgetBase;
class CWindowBase;

namespace Widgets
{

class CTooltipBase
{
public:
    // The balloon style has no meaning on this platform.
    explicit CTooltipBase(const Core::TIConstValue<const char*>& text, bool balloon = false);
    virtual ~CTooltipBase();
    CTooltipBase(const CTooltipBase&) = delete;
    CTooltipBase& operator=(const CTooltipBase&) = delete;

    // Attaches to a light widget shown inside the host widget (the native widget whose view
    // hosts its tree); false without a host.
    virtual bool Create(CLightWidget& parent, CWidgetBase* hostWidget);
    virtual bool Create(CWidgetBase& parent);
    // To the window's content widget; false when it has none.
    virtual bool Create(CWindowBase& parent);

    // Keeps a copy; Cocoa draws tooltips in its own font, so it is stored only.
    void SetFont(const Graphics::IFont& font);
    const Graphics::IFont* GetFont() const { return m_font.get(); }
    // Accepted and ignored on this platform.
    void SetBackgroundColor(const Graphics::CColor&) {}
    void SetTextColor(const Graphics::CColor&) {}
    Graphics::CColor GetBackgroundColor() const;
    Graphics::CColor GetTextColor() const;
    void SetShowDelay(int) {}
    void SetShowTime(int) {}
    void SetShowOnClick(bool) {}

    // The string Cocoa shows for a point of the owner's view (Cocoa's coordinates); null when the
    // point is not on the shown owner. Owned by the tooltip until the next request.
    NSString* AnswerStringForPoint(double x, double y);
    long GetTag() const { return m_tag; }

private:
    void Detach();
    void Register();
    void Unregister();
    void OnGeometryChanged();
    void OnTextChanged() {}

    const Core::TIConstValue<const char*>& m_text;
    std::unique_ptr<Graphics::IFont> m_font;
    CWidgetBase* m_ownerWidget = nullptr;
    CLightWidget* m_ownerLightWidget = nullptr;
    Core::TCommand<CTooltipBase> m_textCommand{this, &CTooltipBase::OnTextChanged};
    Core::TCommand<CTooltipBase> m_geometryCommand{this, &CTooltipBase::OnGeometryChanged};
    long m_tag = -1;
    NSObject* m_owner = nullptr;
    NSString* m_lastString = nullptr;
};

// The tooltip with its own text (rather than a text of the skin model). The text object is held
// ahead of the tooltip part, so it is there before the tooltip reads it and outlives it.
class CTooltip : public Core::THolder<DataModel::CCaptureText>, public CTooltipBase
{
public:
    explicit CTooltip(bool balloon = false);
    ~CTooltip() override;

    // A copy; announced every time, and shown the next time Cocoa asks.
    void SetText(const char* text) { m_held.SetValue(text); }
    const DataModel::CCaptureText& GetText() const { return m_held; }
};

} // namespace Widgets

} // namespace Velto::GUI
