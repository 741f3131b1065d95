#pragma once

// The stock layout cell: size under fixed axes and limits, the place last given by the parent, the
// link to the parent group, and the two change events whose delivery a layout pass holds back so
// that listeners hear once per pass. Subclasses say how the size follows the content
// (`UpdateSize`), what placing means (`Place`) and how a subtree is removed (`RemoveAll`).

#include "gui/LayoutInterfaces.h"

namespace Velto::Layout
{

class CLayoutCell : public virtual ILayoutCell
{
public:
    ~CLayoutCell() override;

    CLayoutCell(const CLayoutCell&) = delete;
    CLayoutCell& operator=(const CLayoutCell&) = delete;

    C2DSize GetSize() const override { return m_size; }
    IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }
    void SetSize(const C2DSize& requested) override;
    void Layout(const C2DPoint& origin) override;
    void Relayout() override;
    bool HasParent() const override { return m_parent != nullptr; }
    void SetParent(IGroupLayoutCell* parent, ILayoutOptions* options) override;
    void DetachFromParent() override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override { return m_visible; }
    bool IsShown() const override;
    void SetAutoLayout(bool autoLayout) override;
    bool IsAutoLayout() const override { return m_autoLayout; }
    void Invalidate() override;
    bool EnableEvents(bool enable) override;
    C2DPoint GetPosition() const override { return m_position; }
    IEventProvider& GetPositionChangedEvent() override { return m_positionChanged; }
    void SetFixedSize(const C2DSize& size) override;
    void SetFixedHeight(const C2DSize& size) override;
    void SetFixedWidth(const C2DSize& size) override;
    void SetMaxSize(const C2DSize& size) override;
    C2DSize GetMaxSize() const override { return m_maxSize; }
    void SetMinSize(const C2DSize& size) override;
    C2DSize GetMinSize() const override { return m_minSize; }
    C2DVector GetOffset() const override { return m_offset; }
    void SetOffset(const C2DVector& offset) override;

    bool IsDirty() const { return m_dirty; }
    IGroupLayoutCell* GetParent() const { return m_parent; }
    ILayoutOptions* GetOptions() const { return m_options; }
    C2DPoint GetOrigin() const { return m_origin; }
    bool IsFixedWidth() const { return m_fixedWidth; }
    bool IsFixedHeight() const { return m_fixedHeight; }

protected:
    CLayoutCell() = default;

    // After a size was given directly (fixed axes): lay out again where the tree allows.
    virtual void OnSizeChanged();

    // For `Place`: keeps origin and position and tells the position's listeners when it moved.
    void StorePlacement(const C2DPoint& origin, const C2DPoint& position);
    void SetDirty() { m_dirty = true; }
    void ClearDirty() { m_dirty = false; }

private:
    void SetFixed(bool width, bool height, const C2DSize& size);
    // By value: the light-widget and widget cells' Place lays their children out through the
    // group's, which stores the children's origin as the cell's, and then stores its own arguments
    // again; read through references to these members, that last store took the children's origin
    // (a cell laid out again in place went to its parent's corner).
    void PlaceAgain()
    {
        const C2DPoint origin = m_origin;
        const C2DPoint position = m_position;
        Place(origin, position);
    }

    bool m_dirty = true;
    C2DVector m_offset;
    C2DPoint m_origin;
    C2DPoint m_position;
    C2DSize m_size;
    C2DPoint m_positionSnapshot;
    C2DSize m_sizeSnapshot;
    IGroupLayoutCell* m_parent = nullptr;  // borrowed
    ILayoutOptions* m_options = nullptr;   // the parent's entry for this cell; the parent owns it
    Velto::Core::CEventProvider m_sizeChanged;
    Velto::Core::CEventProvider m_positionChanged;
    bool m_eventsEnabled = true;
    bool m_autoLayout = false;
    bool m_visible = true;
    bool m_visibilityChanged = false;
    bool m_fixedWidth = false;
    bool m_fixedHeight = false;
    C2DSize m_maxSize{-1, -1};
    C2DSize m_minSize{-1, -1};
};

} // namespace Velto::Layout
