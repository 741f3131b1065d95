#pragma once

// The layout engine's interfaces. A skin's layout is a tree of cells: every box is a cell with a
// size, a place in its parent group and size limits; groups hold child cells together with the
// options that say how each child is treated (alignment, fixed position, relative size, flex).
// Changes only mark cells dirty until auto layout is switched on; from then on each change lays the
// affected part of the tree out at once. GUI thread only: nothing here takes a lock.

#include "graphics/2DGraphics.h"

namespace Velto::Core::Align
{

// Stored and published as ints: the values are part of the skin model.
enum EHAlign
{
    kHAlignLeft = 0,
    kHAlignCenter = 1,
    kHAlignRight = 2
};

enum EVAlign
{
    kVAlignTop = 0,
    kVAlignCenter = 1,
    kVAlignBottom = 2
};

} // namespace Velto::Core::Align

namespace Velto::Layout
{

using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::Core::C2DVector;
using Velto::Core::IEventProvider;
using Velto::Core::Align::EHAlign;
using Velto::Core::Align::EVAlign;

class CLayoutOptions;
class IGroupLayoutCell;

// How a parent treats one child. The parent keeps one set per child and relays the child out when
// it changes.
class ILayoutOptions
{
public:
    virtual void SetVAlign(EVAlign align) = 0;
    virtual void SetHAlign(EHAlign align) = 0;
    // A position, once set, stays set.
    virtual void SetHPosition(int position) = 0;
    virtual void SetVPosition(int position) = 0;
    // A fraction of the parent's inner width or height; negative: not relative.
    virtual void SetRelativeWidth(float fraction) = 0;
    virtual void SetRelativeHeight(float fraction) = 0;
    // The child's share of the spare space; 0: none.
    virtual void SetFlex(float flex) = 0;
    virtual EVAlign GetVAlign() const = 0;
    virtual EHAlign GetHAlign() const = 0;
    virtual int GetHPosition() const = 0;
    virtual int GetVPosition() const = 0;
    virtual bool IsHPositionSet() const = 0;
    virtual bool IsVPositionSet() const = 0;
    virtual float GetRelativeWidth() const = 0;
    virtual float GetRelativeHeight() const = 0;
    virtual float GetFlex() const = 0;
    virtual IEventProvider& GetChangedEvent() = 0;
    virtual ~ILayoutOptions() = default;
};

// One box of the layout tree. `GetSize` / `SetSize` come from I2DSize; `SetSize` is how the layout
// resizes a cell and honours fixed axes and limits.
class ILayoutCell : public virtual Velto::Graphics::I2DSize
{
public:
    // A group removes its whole subtree.
    virtual void RemoveAll() = 0;
    // Entry points for the root of a tree: update the sizes, then place at `origin`, position (0, 0).
    virtual void Layout(const C2DPoint& origin) = 0;
    virtual void Relayout() = 0;
    // Recomputes the size from the content when dirty.
    virtual void UpdateSize() = 0;
    // `origin` is in the root's coordinates, `position` relative to the parent's inner area.
    virtual void Place(const C2DPoint& origin, const C2DPoint& position) = 0;
    virtual bool HasParent() const = 0;
    // Called by the parent that adds or drops the cell; stores the pointers and nothing else.
    virtual void SetParent(IGroupLayoutCell* parent, ILayoutOptions* options) = 0;
    virtual void DetachFromParent() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // Visible, and so is every ancestor.
    virtual bool IsShown() const = 0;
    virtual void SetAutoLayout(bool autoLayout) = 0;
    virtual bool IsAutoLayout() const = 0;
    virtual void Invalidate() = 0;
    // Returns the previous state. Switching back on notifies once for a size or position that
    // differs from where it was when switched off.
    virtual bool EnableEvents(bool enable) = 0;
    virtual C2DPoint GetPosition() const = 0;
    virtual IEventProvider& GetPositionChangedEvent() = 0;
    virtual void SetFixedSize(const C2DSize& size) = 0;
    virtual void SetFixedHeight(const C2DSize& size) = 0;
    virtual void SetFixedWidth(const C2DSize& size) = 0;
    // Negative components: no limit on that axis.
    virtual void SetMaxSize(const C2DSize& size) = 0;
    virtual C2DSize GetMaxSize() const = 0;
    virtual void SetMinSize(const C2DSize& size) = 0;
    virtual C2DSize GetMinSize() const = 0;
    virtual C2DVector GetOffset() const = 0;
    virtual void SetOffset(const C2DVector& offset) = 0;
};

// A cell with children.
class IGroupLayoutCell : public virtual ILayoutCell
{
public:
    // Stores a copy of `options` for the child and returns it for the caller to fill; null for a
    // null cell. An owned child is deleted when the group drops it.
    virtual ILayoutOptions* AddCell(ILayoutCell* cell, const CLayoutOptions& options, bool owned) = 0;
    // Drops the child's entry and clears the child's parent; deletes it only when owned and asked.
    virtual void RemoveCell(ILayoutCell* cell, bool deleteIfOwned) = 0;
    // Null: the next child goes first.
    virtual void SetInsertAfter(ILayoutCell* cell) = 0;
    virtual ILayoutCell* GetInsertAfter() const = 0;
    virtual void SetFitWidth(bool fit) = 0;
    virtual void SetFitHeight(bool fit) = 0;
    virtual void SetPreferredSize(const C2DSize& size) = 0;
    virtual void SetInternalAlignment(EHAlign hAlign, EVAlign vAlign) = 0;
    virtual void SetInternalHAlign(EHAlign align) = 0;
    virtual EHAlign GetInternalHAlign() const = 0;
    virtual void SetInternalVAlign(EVAlign align) = 0;
    virtual EVAlign GetInternalVAlign() const = 0;
    virtual void SetHMargin(int margin) = 0;
    virtual int GetHMargin() const = 0;
    virtual void SetVMargin(int margin) = 0;
    virtual int GetVMargin() const = 0;
};

} // namespace Velto::Layout
