/*
 * Converts a signed 32-bit control value into the two ends of a pointer line, and a mouse position
 * back into a value. TrackMouse polls the button and feeds each new position through ValueAtPoint
 * into SetValue. ValueChanged recomputes the ends, erases the old line and draws the new one. The
 * stored ends describe the line to be erased next, so whatever moves the pointer has to update
 * them too.
 */
#include "protools/library/views/DialControlEditor.h"

#include <cmath>

#include "platform/carbon/MacMouse.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/EditorEvents.h"
#include "protools/library/views/LayoutReader.h"

namespace
{

const RGBColor kFaceGrey{0xAAAA, 0xAAAA, 0xAAAA};

SInt16 TruncatedS16(double v)
{
    return static_cast<SInt16>(v);
}

void Line(Point from, Point to)
{
    ::MoveTo(from.h, from.v);
    LineTo(to.h, to.v);
}

bool SamePoint(Point a, Point b)
{
    return a.h == b.h && a.v == b.v;
}

} // namespace

void CDialControlEditor::ComputePointer(Point& inner, Point& outer)
{
    // Scales the value to half a turn either way, with 0 pointing straight up once the quarter
    // turn is subtracted below. The factor 0.8 limits a non-cyclical dial to 144 degrees each
    // side: half of the positive range gives 72 degrees clockwise.
    double s = GetValue() / 2147483647.0 * 3.1415926538;
    if (!m_cyclical)
    {
        s *= 0.8;
    }
    const double theta = (m_reverse ? -s : s) - 1.5707963269;
    Rect r = m_rect;
    // DrawContents insets the ring by 4 and draws it 2 thick, so an inset of 8 keeps the pointer
    // clear of it.
    InsetRect(&r, 8, 8);
    const SInt16 w = static_cast<SInt16>((r.right - r.left) / 2);
    const SInt16 h = static_cast<SInt16>((r.bottom - r.top) / 2);
    const SInt16 cx = static_cast<SInt16>((r.left + r.right) / 2);
    const SInt16 cy = static_cast<SInt16>((r.top + r.bottom) / 2);
    // A Point holds v before h, hence the sine first. The pointer runs from a quarter of the
    // radius to the full radius.
    outer = {TruncatedS16(cy + std::sin(theta) * h), TruncatedS16(cx + std::cos(theta) * w)};
    inner = {TruncatedS16(cy + 0.25 * std::sin(theta) * h), TruncatedS16(cx + 0.25 * std::cos(theta) * w)};
}

void CDialControlEditor::ErasePointer(Point inner, Point outer)
{
    RGBColor fore;
    RGBColor back;
    ::GetForeColor(&fore);
    ::GetBackColor(&back);
    RGBForeColor(&kFaceGrey);
    RGBBackColor(&kFaceGrey);
    // The pen has to match the one in DrawPointer, or parts of the old line would remain.
    PenSize(1, 1);
    Line(inner, outer);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void CDialControlEditor::DrawPointer(Point inner, Point outer)
{
    RGBColor saved;
    ::GetForeColor(&saved);
    RGBColor fore;
    // This is the member function, which chooses the dial's own colour, not the QuickDraw call of
    // the same name above.
    GetForeColor(fore);
    RGBForeColor(&fore);
    PenSize(1, 1);
    Line(inner, outer);
    RGBForeColor(&saved);
}

SInt32 CDialControlEditor::ValueAtPoint(Point point, SInt32 current) const
{
    SInt16 angle = 0;
    PtToAngle(&m_rect, point, &angle);
    // PtToAngle counts clockwise from the top, so 270 becomes -90 and the left half turns
    // negative.
    SInt32 a = angle > 180 ? angle - 360 : angle;
    if (m_reverse)
    {
        a = -a;
    }
    if (!m_cyclical)
    {
        // Undoes the 0.8 of ComputePointer: 72 degrees becomes 90, and 144 becomes 180, the end of
        // travel. Angles beyond that, around the bottom, are held at the limits below.
        a = a * 10 / 8;
    }
    SInt32 hi;
    if (a >= 180)
    {
        hi = 32767;
    }
    else if (a < -180)
    {
        hi = -32768;
    }
    else
    {
        hi = a * 65536 / 360;
    }
    // The mouse sets just the upper 16 bits. When those already match, the current value is kept
    // with its finer lower bits.
    if (hi == (current >> 16))
    {
        return current;
    }
    // Shifted as unsigned because a negative hi must not be shifted left as signed. The added 2 *
    // hi fills the lower half so the top is nearly reached: 32767 gives 2147418112 + 65534 =
    // 2147483646, while -32768 gives the exact minimum.
    return static_cast<SInt32>(static_cast<std::uint32_t>(hi) << 16) + (hi > 0 ? 2 * hi : 0);
}

void CDialControlEditor::TrackMouse(const EventRecord& event, bool synthetic)
{
    Point previous = event.where;
    if (!synthetic)
    {
        // Makes the first position differ from the click, so a real click turns the dial at once;
        // a synthetic one waits until the mouse moves.
        previous.h = static_cast<SInt16>(previous.h - 1);
    }
    SInt32 value = GetValue();
    const LifeToken alive = GetLifeToken();
    SetPressed(true);
    const bool marked = event.message == kSyntheticClickMark;
    Rect visible;
    GetVisibleRect(visible);
    while (StillDown())
    {
        Point mouse;
        GetMouse(&mouse);
        // For a click passed on by a pop-up, tracking ends once the mouse is over a part of the
        // dial that is not visible.
        if (marked && PtInRect(mouse, &m_rect) && !PtInRect(mouse, &visible))
        {
            break;
        }
        if (m_controlView != nullptr)
        {
            m_controlView->Idle(0);
            // Idle may destroy this editor. The token outlives it, so it is tested before any
            // member is touched, and SetPressed is skipped on this path.
            if (!*alive)
            {
                return;
            }
        }
        if (SamePoint(mouse, previous))
        {
            continue;
        }
        const SInt32 next = ValueAtPoint(mouse, value);
        previous = mouse;
        SetValue(next);
        value = next;
    }
    SetPressed(false);
}

void CDialControlEditor::OffsetBy(SInt16 dh, SInt16 dv)
{
    CControlEditor::OffsetBy(dh, dv);
    for (Point* p : {&m_pointerInner, &m_pointerOuter})
    {
        // The ends are port coordinates; left behind, they would make the next erase hit the wrong
        // place.
        p->h = static_cast<SInt16>(p->h + dh);
        p->v = static_cast<SInt16>(p->v + dv);
    }
}

void CDialControlEditor::GetForeColor(RGBColor& color)
{
    if (IsHighlighted() && IsPressed())
    {
        SInt16 highlight = 0;
        SInt16 aux = 0;
        char text[256] = {};
        GetHighlightInfo(highlight, aux, text);
        static constexpr SInt16 kStyles[4] = {2, 5, 3, 6};
        if (highlight >= 0 && highlight <= 3)
        {
            color = PlateColor(kStyles[highlight], 4);
            return;
        }
        CPlugInView::GetForeColor(color);
        return;
    }
    if (m_color == 1)
    {
        color = kPressedColor;
    }
    else if (m_color == 4)
    {
        color = {0x0000, 0x0000, 0xAAAA};
    }
    else
    {
        CPlugInView::GetForeColor(color);
    }
}

void CDialControlEditor::DrawContents(const Rect& rect)
{
    EraseBackground(rect);
    Rect oval = m_rect;
    InsetRect(&oval, 4, 4);
    RGBColor back;
    ::GetBackColor(&back);
    RGBBackColor(&kFaceGrey);
    BeginBackPattern();
    EraseOval(&oval);
    EndBackPattern();
    RGBBackColor(&back);
    RGBColor saved;
    ::GetForeColor(&saved);
    RGBColor fore;
    GetForeColor(fore);
    RGBForeColor(&fore);
    PenSize(2, 2);
    FrameOval(&oval);
    PenSize(1, 1);
    RGBForeColor(&saved);
    DrawPointer(m_pointerInner, m_pointerOuter);
}

void CDialControlEditor::ReadLayout(LayoutReader& reader)
{
    CControlEditor::ReadLayout(reader);
    for (const LayoutToken* element = TakeLayoutArguments(reader); element != nullptr;
         element = element->next)
    {
        if (element->IsKeyword(kLayoutKeywordReverse))
        {
            m_reverse = true;
        }
        else if (element->IsKeyword(kLayoutKeywordCyclical))
        {
            m_cyclical = true;
        }
        else
        {
            ThrowIfFalse(false);
        }
    }
}

void CDialControlEditor::ValueChanged()
{
    Point inner;
    Point outer;
    ComputePointer(inner, outer);
    // Small changes often land on the same pixels, and skipping them avoids needless redrawing.
    if (SamePoint(inner, m_pointerInner) && SamePoint(outer, m_pointerOuter))
    {
        return;
    }
    const Point oldInner = m_pointerInner;
    const Point oldOuter = m_pointerOuter;
    // Stored even without a port, so that a later DrawContents shows the right position.
    m_pointerInner = inner;
    m_pointerOuter = outer;
    if (m_port != nullptr)
    {
        CFocusScope focus(*this, nullptr);
        ErasePointer(oldInner, oldOuter);
        DrawPointer(inner, outer);
    }
}

void CDialControlEditor::ValueInvalidated()
{
    Point inner;
    Point outer;
    ComputePointer(inner, outer);
    // Compares without storing: ValueChanged needs the old ends to erase the line.
    if (!SamePoint(inner, m_pointerInner) || !SamePoint(outer, m_pointerOuter))
    {
        InvalidateView();
    }
}

Point CDialControlEditor::GetValuePoint()
{
    Point inner;
    Point outer;
    ComputePointer(inner, outer);
    return outer;
}
