/*
 * Arranges child cells in one line, in wrapped lines or in a stack, and works out how much room
 * that takes. Layout has two steps: ComputeContentSize measures the children and stores the
 * content size, then Place fits the children to the group's actual size and gives them their
 * places. Adding or removing cells and changing spacing, type or reflow invalidate the layout, and
 * a change to a child's options reaches the group through the relayout command. Owned children are
 * deleted with the group; the others are merely detached.
 */
#include "gui/GroupLayoutCell.h"

#include <algorithm>
#include <vector>

namespace Velto::Layout
{

// The insertion point starts at the end, so cells line up in the order they are added. m_children
// must be declared before m_insertion, because members are initialised in declaration order.
CGroupLayoutCell::CGroupLayoutCell(int preferredWidth, int preferredHeight, int hMargin, int vMargin, int spacing,
                                   ELayoutType type)
    : CBaseGroupLayoutCell(hMargin, vMargin), m_insertion(m_children.end()), m_spacing(spacing), m_type(type)
{
    // The group is still clean of auto layout here, so this only stores the size.
    SetPreferredSize(C2DSize(preferredWidth, preferredHeight));
}

CGroupLayoutCell::~CGroupLayoutCell()
{
    // Clearing the container alone would neither delete the owned cells nor make the others forget
    // this group.
    for (CChildEntry& entry : m_children)
        ReleaseEntry(entry, true);
    m_children.clear();
}

// Undoes AddCell for one entry but leaves the emptied entry in the container; the caller erases
// it. With deleteIfOwned false, an owned cell survives and becomes the caller's to delete.
void CGroupLayoutCell::ReleaseEntry(CChildEntry& entry, bool deleteIfOwned)
{
    Velto::Core::ICommand* relayout = &GetRelayoutCommand();
    entry.options.GetChangedEvent().RemoveListener(relayout, false);
    if (!entry.cell)
        return;
    // Cleared first, so that a cell being deleted does not try to leave this group again.
    entry.cell->SetParent(nullptr, nullptr);
    if (entry.owned && deleteIfOwned)
        delete entry.cell;
    entry.cell = nullptr;
}

// Returns the group's own copy of the options, not the caller's object; the pointer is good until
// the cell is removed. The cell and the caller both hold that address, so entries must not move in
// memory. New cells go in before m_insertion, which stays where it is: with a and d present and
// the point after a, adding b and then c gives a, b, c, d.
ILayoutOptions* CGroupLayoutCell::AddCell(ILayoutCell* cell, const CLayoutOptions& options, bool owned)
{
    if (!cell)
        return nullptr;
    auto it = m_children.emplace(m_insertion);
    it->cell = cell;
    it->options = options;
    it->owned = owned;
    cell->SetParent(this, &it->options);
    Invalidate();
    // Attached after the options were copied in, so the command hears later changes and not that
    // first assignment.
    it->options.GetChangedEvent().AddListener(GetRelayoutCommand());
    return &it->options;
}

void CGroupLayoutCell::RemoveCell(ILayoutCell* cell, bool deleteIfOwned)
{
    // The insertion point may refer to the entry about to be erased, so it goes back to the end
    // first. Later cells are appended until SetInsertAfter is called again.
    m_insertion = m_children.end();
    // From both ends at once: the cells of the parts built into a group (collection items) leave
    // first to last or last to first, and either way each is found at once.
    auto it = m_children.end();
    auto front = m_children.begin();
    auto back = m_children.end();
    while (cell != nullptr && front != back)
    {
        if (front->cell == cell)
        {
            it = front;
            break;
        }
        --back;
        if (back->cell == cell)
        {
            it = back;
            break;
        }
        ++front;
    }
    if (!cell || it == m_children.end())
        return;
    // The removed cell must not keep pointing at this group or at the options dropped with it.
    ReleaseEntry(*it, deleteIfOwned);
    m_children.erase(it);
    Invalidate();
}

// Null puts the next cell at the front. A cell that is not in the group puts it at the end.
void CGroupLayoutCell::SetInsertAfter(ILayoutCell* cell)
{
    if (cell == GetInsertAfter())
        return;
    if (!cell)
    {
        m_insertion = m_children.begin();
        return;
    }
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [cell](const CChildEntry& entry) { return entry.cell == cell; });
    m_insertion = it == m_children.end() ? it : std::next(it);
}

// Null means that the next cell goes to the front, which includes the empty group.
ILayoutCell* CGroupLayoutCell::GetInsertAfter() const
{
    if (m_children.empty() || m_insertion == m_children.begin())
        return nullptr;
    return std::prev(Entries::const_iterator(m_insertion))->cell;
}

void CGroupLayoutCell::RemoveAll()
{
    for (CChildEntry& entry : m_children)
    {
        // Children are emptied before they are released, whether owned or not, so a whole subtree
        // is taken apart from the bottom up.
        if (entry.cell)
            entry.cell->RemoveAll();
        ReleaseEntry(entry, true);
    }
    m_children.clear();
    m_insertion = m_children.end();
    Invalidate();
}

void CGroupLayoutCell::SetAutoLayout(bool autoLayout)
{
    // The children switch before the group does, so they are already in the new mode when the base
    // class acts.
    for (CChildEntry& entry : m_children)
        if (entry.cell)
            entry.cell->SetAutoLayout(autoLayout);
    CLayoutCell::SetAutoLayout(autoLayout);
}

// Reaches the whole subtree but returns just the base class's answer for this cell. Place relies
// on that answer to know whose events to turn on again.
bool CGroupLayoutCell::EnableEvents(bool enable)
{
    for (CChildEntry& entry : m_children)
        if (entry.cell)
            entry.cell->EnableEvents(enable);
    return CLayoutCell::EnableEvents(enable);
}

void CGroupLayoutCell::SetSpacing(int spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    Invalidate();
}

void CGroupLayoutCell::SetLayoutType(ELayoutType type)
{
    if (m_type == type)
        return;
    m_type = type;
    Invalidate();
}

void CGroupLayoutCell::SetReflow(bool reflow)
{
    if (m_reflow == reflow)
        return;
    m_reflow = reflow;
    Invalidate();
}

void CGroupLayoutCell::ComputeReflowContentSize(bool updateChildren)
{
    const bool vertical = m_type == kLayoutVertical;
    const int mainMargin = vertical ? GetVMargin() : GetHMargin();
    const int crossMargin = vertical ? GetHMargin() : GetVMargin();
    const bool fit = vertical ? IsFitHeight() : IsFitWidth();
    const bool fixed = vertical ? IsFixedHeight() : IsFixedWidth();
    const auto along = [vertical](const C2DSize& size) { return vertical ? size.GetHeight() : size.GetWidth(); };

    // The length at which a line wraps. It is the preferred size when the axis is neither fitted
    // nor fixed; otherwise the maximum size, or the current size if the maximum is negative. Both
    // margins come off: 200 with a margin of 10 leaves 180.
    int limit = 0;
    if (!fit && !fixed)
        limit = along(GetPreferredSize());
    else
        limit = along(GetMaxSize()) >= 0 ? along(GetMaxSize()) : along(GetSize());
    limit -= 2 * mainMargin;

    // Lines run along the main axis and are stacked across it.
    int lineCross = 0;
    int lineCount = 0;
    int totalCross = 0;
    int longest = 0;
    int pos = 0;
    for (CChildEntry& entry : m_children)
    {
        if (!CountsInLayout(entry))
            continue;
        const C2DSize cs = GetChildSize(entry, updateChildren);
        const CLayoutOptions& o = entry.options;
        const int main = along(cs);
        const int across = vertical ? cs.GetWidth() : cs.GetHeight();
        const bool mainSet = vertical ? o.IsVPositionSet() : o.IsHPositionSet();
        const int mainPosition = vertical ? o.GetVPosition() : o.GetHPosition();
        const bool crossSet = vertical ? o.IsHPositionSet() : o.IsVPositionSet();
        const int crossPosition = vertical ? o.GetHPosition() : o.GetVPosition();
        const int end = pos + main;
        int next = 0;
        // Starts a new line when the child would run past the limit. With limit 100, spacing 5 and
        // three children of 40, the second ends at 85 and stays, while the third would end at 130
        // and wraps. The lineCount test takes the first child in even if it is longer than the
        // limit.
        if (end > limit || lineCount == 0)
        {
            longest = std::max(longest, pos);
            next = main + (mainSet ? mainPosition : 0);
            // Closes the previous line by adding its thickness and one cross margin as the gap to
            // the next. For the first child both terms are 0.
            totalCross += lineCross + (lineCount > 0 ? crossMargin : 0);
            lineCross = 0;
            lineCount = 0;
        }
        else
        {
            // An explicit position replaces the running one, so the children after it continue
            // from there.
            next = mainSet ? main + mainPosition : end;
        }
        pos = next + m_spacing;
        lineCross = std::max(lineCross, across + (crossSet ? crossPosition + crossMargin : 0));
        ++lineCount;
    }
    if (lineCount > 0)
        pos -= m_spacing;
    const int mainSize = std::max(longest, pos) + 2 * mainMargin;
    const int crossSize = lineCross + totalCross + 2 * crossMargin;
    SetContentSize(vertical ? C2DSize(crossSize, mainSize) : C2DSize(mainSize, crossSize));
}

void CGroupLayoutCell::ComputeContentSize(bool updateChildren)
{
    // Reflow has no effect on a stack, which has no line to wrap.
    if (m_reflow && m_type != kLayoutStack)
    {
        ComputeReflowContentSize(updateChildren);
        return;
    }

    const int h = GetHMargin();
    const int v = GetVMargin();
    const int s = m_spacing;

    if (m_type == kLayoutStack)
    {
        int width = 0;
        int height = 0;
        for (CChildEntry& entry : m_children)
        {
            if (!CountsInLayout(entry))
                continue;
            const C2DSize cs = GetChildSize(entry, updateChildren);
            const CLayoutOptions& o = entry.options;
            // Children overlap, so the largest need wins. An explicit position takes the place of
            // the leading margin: a child 50 wide with margin 10 needs 70, but 90 when positioned
            // at 30.
            width = std::max(width, cs.GetWidth() + (o.IsHPositionSet() ? o.GetHPosition() + h : 2 * h));
            height = std::max(height, cs.GetHeight() + (o.IsVPositionSet() ? o.GetVPosition() + v : 2 * v));
        }
        SetContentSize(C2DSize(width, height));
        return;
    }

    const bool vertical = m_type == kLayoutVertical;
    // Main axis runs along the line, cross axis across it.
    const int mainMargin = vertical ? v : h;
    const int crossMargin = vertical ? h : v;
    int running = mainMargin;
    int cross = 0;
    bool any = false;
    for (CChildEntry& entry : m_children)
    {
        if (!CountsInLayout(entry))
            continue;
        any = true;
        const C2DSize cs = GetChildSize(entry, updateChildren);
        const CLayoutOptions& o = entry.options;
        const int main = vertical ? cs.GetHeight() : cs.GetWidth();
        const int across = vertical ? cs.GetWidth() : cs.GetHeight();
        const bool mainSet = vertical ? o.IsVPositionSet() : o.IsHPositionSet();
        const int mainPosition = vertical ? o.GetVPosition() : o.GetHPosition();
        const bool crossSet = vertical ? o.IsHPositionSet() : o.IsVPositionSet();
        const int crossPosition = vertical ? o.GetHPosition() : o.GetVPosition();
        // Follows the end of the line, with one spacing after each child. Margin 10, spacing 5 and
        // children of 20 and 30 run 10, 35, 70; the steps below take off the last spacing and add
        // the end margin, giving 75. An explicit position restarts the count from that position.
        running = main + (mainSet ? mainPosition : running) + s;
        cross = std::max(cross, across + (crossSet ? crossPosition + crossMargin : 2 * crossMargin));
    }
    // Without a counted child there is no trailing spacing to take off, and the main size is just
    // the two margins.
    if (any)
        running -= s;
    running += mainMargin;
    SetContentSize(vertical ? C2DSize(cross, running) : C2DSize(running, cross));
}

// Sets changed when a child was resized but does not reset it, and adds to flexTotal, so the
// caller must initialise both.
void CGroupLayoutCell::ApplyRelativeSizes(bool& changed, float& flexTotal)
{
    const C2DSize group = GetSize();
    const int innerWidth = group.GetWidth() - 2 * GetHMargin();
    const int innerHeight = group.GetHeight() - 2 * GetVMargin();
    for (CChildEntry& entry : m_children)
    {
        if (!CountsInLayout(entry))
            continue;
        const CLayoutOptions& o = entry.options;
        const float flex = PositiveFlex(o.GetFlex());
        // Children in a line share the spare room, so their flex values add up. In a stack they do
        // not compete, and the largest value is the reference.
        flexTotal = m_type == kLayoutStack ? std::max(flexTotal, flex) : flexTotal + flex;
        const C2DSize current = entry.cell->GetSize();
        C2DSize wanted = current;
        // A negative value means unset, while 0 is a real request for no width. The cast drops the
        // fraction: half of 101 becomes 50.
        if (o.GetRelativeWidth() >= 0.0f)
            wanted.SetWidth(static_cast<int>(static_cast<float>(innerWidth) * o.GetRelativeWidth()));
        if (o.GetRelativeHeight() >= 0.0f)
            wanted.SetHeight(static_cast<int>(static_cast<float>(innerHeight) * o.GetRelativeHeight()));
        if (wanted != current)
        {
            entry.cell->SetSize(wanted);
            changed = true;
        }
    }
}

// Needs a flexTotal other than zero, since both branches divide by it; Place checks that. For a
// line, the content size must also be up to date, because the spare room is measured against it.
void CGroupLayoutCell::ApplyFlex(float flexTotal, bool& changed)
{
    const C2DSize group = GetSize();
    const int innerWidth = group.GetWidth() - 2 * GetHMargin();
    const int innerHeight = group.GetHeight() - 2 * GetVMargin();

    if (m_type == kLayoutStack)
    {
        for (CChildEntry& entry : m_children)
        {
            const float flex = PositiveFlex(entry.options.GetFlex());
            if (!CountsInLayout(entry) || flex == 0.0f)
                continue;
            // At most 1, as flexTotal is the largest flex in a stack. A child 40 wide in an inner
            // width of 100, with flex 1 against a largest of 2, grows by half of the missing 60,
            // to 70.
            const double ratio = flex / flexTotal;
            const C2DSize s = entry.cell->GetSize();
            const C2DSize wanted(s.GetWidth() + RoundToNearest((innerWidth - s.GetWidth()) * ratio),
                                 s.GetHeight() + RoundToNearest(ratio * (innerHeight - s.GetHeight())));
            if (wanted != s)
            {
                entry.cell->SetSize(wanted);
                changed = true;
            }
        }
        return;
    }

    const bool vertical = m_type == kLayoutVertical;
    // Negative when the content is larger than the group; the flexible children then shrink by
    // their shares.
    const int spare = vertical ? group.GetHeight() - GetContentSize().GetHeight()
                               : group.GetWidth() - GetContentSize().GetWidth();
    if (spare == 0)
        return;
    const float perUnit = static_cast<float>(spare) / flexTotal;
    // The rounding remainder is carried from child to child so the shares add up to the spare.
    double carried = 0.0;
    for (CChildEntry& entry : m_children)
    {
        const float flex = PositiveFlex(entry.options.GetFlex());
        if (!CountsInLayout(entry) || flex == 0.0f)
            continue;
        // A spare of 10 over three children of flex 1 gives 3, 4 and 3, where rounding each share
        // by itself would lose a pixel.
        carried += flex * perUnit;
        const int share = RoundToNearest(carried);
        carried -= share;
        const C2DSize s = entry.cell->GetSize();
        const C2DSize wanted = vertical ? C2DSize(s.GetWidth(), s.GetHeight() + share)
                                        : C2DSize(s.GetWidth() + share, s.GetHeight());
        if (wanted != s)
        {
            entry.cell->SetSize(wanted);
            changed = true;
        }
    }
}

void CGroupLayoutCell::Place(const C2DPoint& origin, const C2DPoint& position)
{
    StorePlacement(origin, position);
    const C2DVector offset = GetOffset();
    const C2DPoint contentOrigin(origin.GetX() + offset.GetX(), origin.GetY() + offset.GetY());
    // Added to an origin, gives the position relative to the inner area.
    const C2DPoint toPosition(-contentOrigin.GetX() - GetHMargin(), -contentOrigin.GetY() - GetVMargin());

    // Remembers which children had events on while turning them off, so that the resizing below
    // happens with events disabled. An entry without a cell is recorded as false.
    std::vector<bool> eventsWereEnabled;
    eventsWereEnabled.reserve(m_children.size());
    for (CChildEntry& entry : m_children)
        eventsWereEnabled.push_back(entry.cell && entry.cell->EnableEvents(false));

    if (!m_children.empty())
    {
        bool changed = false;
        float flexTotal = 0.0f;
        ApplyRelativeSizes(changed, flexTotal);
        // ApplyFlex and PlaceLine take the spare room from the content size, so it has to match
        // the new child sizes first.
        if (changed)
            ComputeContentSize(false);
        // Skipped for reflow, where PlaceReflow lets each line apply the flex of its own children.
        // The zero test also guards the division in ApplyFlex.
        if (flexTotal != 0.0f && !m_reflow)
        {
            changed = false;
            ApplyFlex(flexTotal, changed);
            if (changed)
                ComputeContentSize(false);
        }
        if (m_type == kLayoutStack)
            PlaceStack(contentOrigin, toPosition);
        else if (m_reflow)
            PlaceReflow(contentOrigin, toPosition);
        else
            PlaceLine(contentOrigin, toPosition);
    }

    // Walks the flags in the order they were stored, so m_children must not change in between. A
    // false flag also stands for an entry without a cell, which is why the pointer is not tested
    // here.
    auto enabled = eventsWereEnabled.begin();
    for (CChildEntry& entry : m_children)
        if (*enabled++)
            entry.cell->EnableEvents(true);
}

// Takes the content origin and the shift that Place prepared. With the content at 100 and a margin
// of 10 the shift is -110, so a child at origin 130 gets position 20.
void CGroupLayoutCell::PlaceLine(const C2DPoint& c, const C2DPoint& d)
{
    const bool vertical = m_type == kLayoutVertical;
    const C2DSize g = GetSize();
    const C2DSize content = GetContentSize();
    const int h = GetHMargin();
    const int v = GetVMargin();

    int next = vertical ? c.GetY() + v : c.GetX() + h;
    const int spare = vertical ? g.GetHeight() - content.GetHeight() : g.GetWidth() - content.GetWidth();
    if (spare != 0)
    {
        // 2 moves the whole line by the spare room and 1 by half of it: 30 spare gives 30 or 15.
        // If the content is too large, the spare is negative and the line starts earlier.
        const int align = vertical ? static_cast<int>(GetInternalVAlign()) : static_cast<int>(GetInternalHAlign());
        if (align == 2)
            next += spare;
        else if (align == 1)
            next += spare / 2;
    }

    for (CChildEntry& entry : m_children)
    {
        if (!entry.cell)
            continue;
        // A hidden child is placed at zero and does not advance the line, so it leaves no gap.
        if (!entry.cell->IsVisible())
        {
            entry.cell->Place(C2DPoint(0, 0), C2DPoint(0, 0));
            continue;
        }
        const CLayoutOptions& o = entry.options;
        const C2DSize s = entry.cell->GetSize();
        int x = 0;
        int y = 0;
        if (vertical)
        {
            // An explicit position counts from the content origin, without the margin, and moves
            // the children after it along.
            y = o.IsVPositionSet() ? o.GetVPosition() + c.GetY() : next;
            // The cross axis tries the explicit position, then left and right inside the margin,
            // and otherwise centres without regard to it. In a group 200 wide with margin 10, a
            // child of 50 lands at 10, 140 or 75.
            if (o.IsHPositionSet())
                x = o.GetHPosition() + c.GetX();
            else if (o.GetHAlign() == Velto::Core::Align::kHAlignLeft)
                x = h + c.GetX();
            else if (o.GetHAlign() == Velto::Core::Align::kHAlignRight)
                x = g.GetWidth() - s.GetWidth() - h + c.GetX();
            else
                x = (g.GetWidth() - s.GetWidth()) / 2 + c.GetX();
            next = y + s.GetHeight() + m_spacing;
        }
        else
        {
            x = o.IsHPositionSet() ? o.GetHPosition() + c.GetX() : next;
            if (o.IsVPositionSet())
                y = o.GetVPosition() + c.GetY();
            else if (o.GetVAlign() == Velto::Core::Align::kVAlignTop)
                y = v + c.GetY();
            else if (o.GetVAlign() == Velto::Core::Align::kVAlignBottom)
                y = g.GetHeight() - (s.GetHeight() + v) + c.GetY();
            else
                y = (g.GetHeight() - s.GetHeight()) / 2 + c.GetY();
            next = x + s.GetWidth() + m_spacing;
        }
        entry.cell->Place(C2DPoint(x, y), C2DPoint(x + d.GetX(), y + d.GetY()));
    }
}

void CGroupLayoutCell::PlaceReflow(const C2DPoint& c, const C2DPoint& d)
{
    // The wrapping is worked out by laying out a temporary two-level tree of plain groups (lines of
    // fixed-size stand-ins) and copying the stand-ins' places back to the children.
    const bool vertical = m_type == kLayoutVertical;
    const int h = GetHMargin();
    const int v = GetVMargin();
    const C2DSize g = GetSize();
    // The lines are stacked across the main axis, with the cross margin as their spacing, matching
    // the gap that ComputeReflowContentSize counts.
    CGroupLayoutCell lines(g.GetWidth(), g.GetHeight(), h, v, vertical ? h : v,
                           vertical ? kLayoutHorizontal : kLayoutVertical);
    lines.SetFitToContent(false);
    lines.SetInternalAlignment(GetInternalHAlign(), GetInternalVAlign());
    const int available = vertical ? g.GetHeight() - 2 * v : g.GetWidth() - 2 * h;

    std::vector<std::pair<ILayoutCell*, CGroupLayoutCell*>> standIns;
    CGroupLayoutCell* line = nullptr;
    int pos = 0;
    for (CChildEntry& entry : m_children)
    {
        if (!entry.cell)
            continue;
        if (!entry.cell->IsVisible())
        {
            entry.cell->Place(C2DPoint(0, 0), C2DPoint(0, 0));
            continue;
        }
        const C2DSize s = entry.cell->GetSize();
        // Has no children of its own, so fitting to content is turned off to keep the size it was
        // given.
        auto* standIn = new CGroupLayoutCell(s.GetWidth(), s.GetHeight(), 0, 0, 0, kLayoutHorizontal);
        standIn->SetFitToContent(false);
        const int main = vertical ? s.GetHeight() : s.GetWidth();
        // Uses the same overflow test as the measuring pass; the two must agree, or the measured
        // size would not match the placed lines. The first child opens a line because none exists
        // yet.
        if (!line || available < main + pos)
        {
            // The line is fixed at the available length along the main axis and still fits its
            // content across it, so it becomes as thick as its thickest child.
            line = new CGroupLayoutCell(vertical ? 0 : available, vertical ? available : 0, 0, 0, m_spacing, m_type);
            if (vertical)
                line->SetFitHeight(false);
            else
                line->SetFitWidth(false);
            line->SetInternalAlignment(GetInternalHAlign(), GetInternalVAlign());
            lines.AddCell(line, CLayoutOptions(), true);
            pos = 0;
        }
        line->AddCell(standIn, entry.options, true);
        const bool mainSet = vertical ? entry.options.IsVPositionSet() : entry.options.IsHPositionSet();
        const int mainPosition = vertical ? entry.options.GetVPosition() : entry.options.GetHPosition();
        pos = (mainSet ? mainPosition : pos) + main + m_spacing;
        standIns.emplace_back(entry.cell, standIn);
    }

    lines.Relayout();
    for (auto& [cell, standIn] : standIns)
    {
        cell->SetSize(standIn->GetSize());
        const C2DPoint o = standIn->GetOrigin();
        const C2DPoint origin(o.GetX() + c.GetX(), o.GetY() + c.GetY());
        cell->Place(origin, C2DPoint(origin.GetX() + d.GetX(), origin.GetY() + d.GetY()));
    }
}

// Gives each child its place from its own options alone, so the children lie over one another and
// their order does not affect the result. Visibility is not tested, so hidden children get a
// regular place here, unlike in PlaceLine.
void CGroupLayoutCell::PlaceStack(const C2DPoint& c, const C2DPoint& d)
{
    const C2DSize g = GetSize();
    const int h = GetHMargin();
    const int v = GetVMargin();
    for (CChildEntry& entry : m_children)
    {
        if (!entry.cell)
            continue;
        const CLayoutOptions& o = entry.options;
        const C2DSize s = entry.cell->GetSize();
        int x = 0;
        if (o.IsHPositionSet())
            x = o.GetHPosition() + c.GetX();
        else if (o.GetHAlign() == Velto::Core::Align::kHAlignLeft)
            x = h + c.GetX();
        else if (o.GetHAlign() == Velto::Core::Align::kHAlignRight)
            x = c.GetX() + g.GetWidth() - s.GetWidth() - h;
        else
            x = (g.GetWidth() - s.GetWidth()) / 2 + c.GetX();
        int y = 0;
        if (o.IsVPositionSet())
            y = o.GetVPosition() + c.GetY();
        else if (o.GetVAlign() == Velto::Core::Align::kVAlignTop)
            y = v + c.GetY();
        else if (o.GetVAlign() == Velto::Core::Align::kVAlignBottom)
            y = c.GetY() + g.GetHeight() - s.GetHeight() - v;
        else
            y = (g.GetHeight() - s.GetHeight()) / 2 + c.GetY();
        entry.cell->Place(C2DPoint(x, y), C2DPoint(x + d.GetX(), y + d.GetY()));
    }
}

} // namespace Velto::Layout
