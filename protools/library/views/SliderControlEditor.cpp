/*
 * Draws and tracks two kinds of control editor. The slider maps the control value to a knob
 * position in GetKnobRect, and the other knob code builds on that one mapping; a drag runs the
 * opposite way, from mouse distance to value, and then moves the knob. The radio group ties the
 * step index to the order of its sub-views and keeps the button of the current step pressed. Both
 * tracking loops hold a life token, because setting a value can end with the editor gone.
 */
#include "protools/library/views/SliderControlEditor.h"

#include <cstring>

#include "platform/carbon/MacMouse.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/EditorEvents.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/ViewServices.h"

namespace
{

constexpr UInt16 kCommandKeyModifier = 0x0100;

} // namespace

// ---- CSliderControlEditor ----

void CSliderControlEditor::GetKnobRect(Rect& rect)
{
    // The knob is three quarters as long as the slider is thick, and travel is the distance left
    // for it to move. A slider 20 wide and 120 high gets a knob 15 high and a travel of 105.
    const SInt16 height = S16(m_rect.bottom - m_rect.top);
    const SInt16 width = S16(m_rect.right - m_rect.left);
    const bool vertical = IsVertical();
    SInt32 travel;
    if (vertical)
    {
        m_knobHeight = S16(static_cast<int>(width * 0.75));
        travel = height - m_knobHeight;
    }
    else
    {
        m_knobWidth = S16(static_cast<int>(height * 0.75));
        travel = width - m_knobWidth;
    }
    const SInt32 v = GetValue();
    // Maps the full signed 32-bit range to 0..32767. The added 0x8000 is left out near the top,
    // where the sum would overflow. The lowest value gives 0, the highest 32767, and value 0 gives
    // 16384, which on a travel of 105 puts the knob 52 pixels along.
    const SInt32 x = ((v < 0x7FFF8000 ? v + 0x8000 : v) >> 17) + 0x4000;
    SInt32 pos = travel * x / 32767;
    if (m_reversed)
    {
        pos = travel - pos;
    }
    rect = m_rect;
    if (vertical)
    {
        // A vertical slider counts its position up from the bottom edge, a horizontal one from the
        // left edge.
        rect.bottom = S16(m_rect.bottom - pos);
        rect.top = S16(rect.bottom - m_knobHeight);
    }
    else
    {
        rect.left = S16(m_rect.left + pos);
        rect.right = S16(rect.left + m_knobWidth);
    }
}

void CSliderControlEditor::Initialize()
{
    Rect knobRect;
    GetKnobRect(knobRect);
    m_knob = ThrowIfNull(new CCustomView);
    m_knob->SetRect(knobRect);
    // The slider does the tracking itself, so the knob is neither enabled nor draggable on its
    // own.
    m_knob->SetEnabled(false);
    m_knob->SetDraggable(false);
    m_knob->SetID(FourCC("Knob"));
    m_knob->SetPlate(true, 0, IsVertical() ? 1 : 2);
    m_knob->Open();
    AddSubView(m_knob, true);
    CPlugInView::Initialize();
}

void CSliderControlEditor::ValueChanged()
{
    // The value can change before Initialize has made the knob; there is nothing to move then.
    if (m_knob == nullptr)
    {
        return;
    }
    Rect knobRect;
    GetKnobRect(knobRect);
    const Rect now = m_knob->GetRect();
    // MoveAndRedraw takes an offset from the present place, while MoveTo in ValueInvalidated takes
    // the new corner itself.
    m_knob->MoveAndRedraw(S16(knobRect.left - now.left), S16(knobRect.top - now.top));
}

void CSliderControlEditor::ValueInvalidated()
{
    if (m_knob == nullptr)
    {
        return;
    }
    Rect knobRect;
    GetKnobRect(knobRect);
    m_knob->MoveTo(knobRect.left, knobRect.top);
}

Point CSliderControlEditor::GetValuePoint()
{
    Rect knobRect;
    GetKnobRect(knobRect);
    return {S16((knobRect.top + knobRect.bottom) / 2), S16((knobRect.left + knobRect.right) / 2)};
}

void CSliderControlEditor::TrackMouse(const EventRecord& event, bool synthetic)
{
    Rect visible;
    GetVisibleRect(visible);
    Rect knobRect = m_knob != nullptr ? m_knob->GetRect() : Rect{};
    const SInt32 startValue = GetValue();
    // Without a knob the rectangle is empty and no point lies in it, so the base class gets the
    // click. Past this test m_knob is not null.
    if (!PtInRect(event.where, &knobRect))
    {
        CPlugInView::TrackMouse(event, synthetic);
        return;
    }
    const bool vertical = IsVertical();
    SInt32 travel = vertical ? (m_rect.bottom - m_rect.top) - (knobRect.bottom - knobRect.top)
                             : (m_rect.right - m_rect.left) - (knobRect.right - knobRect.left);
    if ((event.modifiers & kCommandKeyModifier) != 0)
    {
        // A longer travel means that each pixel changes the value less. With a factor of 6, a
        // travel of 105 becomes 630, and six pixels count as one.
        travel *= GetFineFactor();
    }
    // The drag is measured from the position the value had at the start, not from the last step,
    // so rounding does not add up over a long drag.
    const SInt32 start = ControlValueToLong(startValue, 0, travel);
    const LifeToken alive = GetLifeToken();
    m_knob->SetPressed(true);
    SInt32 last = startValue;
    const bool isSynthetic = event.message == kSyntheticClickMark;
    while (StillDown())
    {
        Point mouse;
        GetMouse(&mouse);
        // A synthetic click stops tracking once the mouse is over a part of the editor that is not
        // visible.
        if (isSynthetic && !PtInRect(mouse, &visible) && PtInRect(mouse, &m_rect))
        {
            break;
        }
        // Upwards raises a vertical slider although screen coordinates grow downwards, hence the
        // opposite order of the operands.
        SInt32 d = vertical ? event.where.v - mouse.v : mouse.h - event.where.h;
        if (m_reversed)
        {
            d = -d;
        }
        const SInt32 value = LongToControlValue(start + d, 0, travel);
        if (value == last)
        {
            if (m_controlView != nullptr)
            {
                m_controlView->Idle(0);
            }
        }
        else
        {
            SetValue(value);
            last = value;
        }
        // SetValue and Idle may lead to the editor being destroyed. Nothing of it may be touched
        // then, not even to release the knob.
        if (!*alive)
        {
            return;
        }
        ValueChanged();
    }
    if (m_knob != nullptr)
    {
        m_knob->SetPressed(false);
    }
}

void CSliderControlEditor::DrawContents(const Rect& rect)
{
    const SInt16 t = m_rect.top;
    const SInt16 l = m_rect.left;
    const SInt16 b = m_rect.bottom;
    const SInt16 r = m_rect.right;
    const SInt16 hw = S16((r - l) / 2);
    const SInt16 hh = S16((b - t) / 2);
    Rect groove;
    Rect area = rect;
    // Rectangles are given as top, left, bottom, right. At the origin, a slider 20 wide and 100
    // high gets the groove 2, 9, 98, 11: two pixels wide, centred, and two short of either end.
    if (hw < hh)
    {
        groove = {S16(t + 2), S16(l + hw - 1), S16(b - 2), S16(l + hw + 1)};
        area.top = S16(area.top - 1);
        area.bottom = S16(area.bottom + 1);
    }
    else
    {
        groove = {S16(t + hh - 1), S16(l + 2), S16(t + hh + 1), S16(r - 2)};
        area.left = S16(area.left - 1);
        area.right = S16(area.right + 1);
    }
    PenNormal();
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    EraseBackground(area);
    RGBColor saved;
    ::GetForeColor(&saved);
    // Dark left and top edges with light right and bottom ones make the groove look sunken.
    const RGBColor dark{0x3333, 0x3333, 0x3333};
    const RGBColor light{0x9999, 0x9999, 0x9999};
    RGBForeColor(&dark);
    ::MoveTo(groove.left, S16(groove.bottom - 1));
    LineTo(groove.left, groove.top);
    LineTo(S16(groove.right - 1), groove.top);
    RGBForeColor(&light);
    ::MoveTo(groove.right, groove.top);
    LineTo(groove.right, S16(groove.bottom - 1));
    LineTo(groove.left, S16(groove.bottom - 1));
    RGBForeColor(&saved);
}

void CSliderControlEditor::EraseBackground(const Rect& rect)
{
    // Inside a parent the slider erases nothing; only one without a parent fills its own grey.
    if (GetParent() != nullptr)
    {
        return;
    }
    RGBColor saved;
    ::GetBackColor(&saved);
    const RGBColor back{0x8888, 0x8888, 0x8888};
    RGBBackColor(&back);
    BeginBackPattern();
    EraseRect(&rect);
    EndBackPattern();
    RGBBackColor(&saved);
}

void CSliderControlEditor::ReadLayout(LayoutReader& reader)
{
    CControlEditor::ReadLayout(reader);
    const LayoutToken* element = TakeLayoutArguments(reader);
    if (element == nullptr)
    {
        return;
    }
    // The one argument accepted is the reverse keyword, standing alone; anything else throws.
    ThrowIfFalse(element->IsKeyword(kLayoutKeywordReverse) && element->next == nullptr);
    m_reversed = true;
}

// ---- CRadioGroupControlEditor ----

CPlugInView* CRadioGroupControlEditor::ButtonAt(SInt32 index) const
{
    CPlugInView* button = GetFirstSubView();
    for (SInt32 i = 0; button != nullptr && i < index; ++i)
    {
        button = button->GetNextSibling();
    }
    // The loop does not run for a negative index and would leave the first button, so that case is
    // turned into null here. An index past the last button ends as null by itself.
    return index >= 0 ? button : nullptr;
}

void CRadioGroupControlEditor::ValueChanged()
{
    CPlugInView* button = ButtonAt(GetStepIndex());
    // Only the old and the new button are touched, and m_selected is changed nowhere else. A step
    // without a button leaves none pressed.
    if (button != m_selected)
    {
        if (m_selected != nullptr)
        {
            m_selected->SetPressed(false);
        }
        if (button != nullptr)
        {
            button->SetPressed(true);
        }
        m_selected = button;
    }
}

void CRadioGroupControlEditor::ValueInvalidated()
{
    ValueChanged();
}

Point CRadioGroupControlEditor::GetValuePoint()
{
    if (CPlugInView* button = ButtonAt(GetStepIndex()))
    {
        const Rect r = button->GetRect();
        return {S16((r.top + r.bottom) / 2), S16((r.left + r.right) / 2)};
    }
    return CControlEditor::GetValuePoint();
}

void CRadioGroupControlEditor::TrackMouse(const EventRecord& event, bool)
{
    Rect area;
    GetVisibleRect(area);
    const bool isSynthetic = event.message == kSyntheticClickMark;
    const LifeToken alive = GetLifeToken();
    // A real click is handled once. A synthetic one repeats while the button is down, so the
    // selection follows the mouse until it leaves the visible area or the buttons.
    do
    {
        Point mouse;
        GetMouse(&mouse);
        if (!PtInRect(mouse, &area))
        {
            return;
        }
        SInt32 number = 0;
        CPlugInView* button = GetFirstSubView();
        for (; button != nullptr; button = button->GetNextSibling(), ++number)
        {
            const Rect r = button->GetRect();
            if (PtInRect(mouse, &r))
            {
                break;
            }
        }
        // Buttons beyond the control's steps do nothing: with five buttons and three steps, the
        // fourth has number 3 and ends the tracking.
        if (button == nullptr || number >= GetNumSteps())
        {
            return;
        }
        if (button != m_selected)
        {
            SetStepIndex(number);
            YieldViewGroup();
            if (!*alive)
            {
                return;
            }
        }
    } while (isSynthetic && StillDown());
}

void CRadioGroupControlEditor::DrawContents(const Rect&)
{
    if (!m_highlightEnabled)
    {
        return;
    }
    if (IsHighlighted())
    {
        SInt16 color = 0;
        SInt16 aux = 0;
        char text[256] = {};
        GetHighlightInfo(color, aux, text);
        // Green is the default and stays for codes other than 0, 1 and 3, which give red, blue and
        // yellow.
        RGBColor frame{0x0000, 0xDDDD, 0x0000};
        if (color == 0)
        {
            frame = {0xFFFF, 0x0000, 0x0000};
        }
        else if (color == 1)
        {
            frame = {0x0000, 0x0000, 0xAAAA};
        }
        else if (color == 3)
        {
            frame = {0xFFFF, 0xCCCC, 0x0000};
        }
        RGBColor saved;
        ::GetForeColor(&saved);
        RGBForeColor(&frame);
        FrameRect(&m_rect);
        RGBForeColor(&saved);
        m_frameDrawn = true;
    }
    else if (m_frameDrawn)
    {
        m_frameDrawn = false;
        if (m_port != nullptr)
        {
            InvalWindowRect(GetWindowFromPort(m_port), &m_rect);
        }
    }
}

void CRadioGroupControlEditor::ReadLayout(LayoutReader& reader)
{
    CControlEditor::ReadLayout(reader);
    for (const LayoutToken* element = TakeLayoutArguments(reader); element != nullptr;
         element = element->next)
    {
        ThrowIfFalse(element->kind == kLayoutString);
        const unsigned char* text = element->String();
        // The first byte is the length, so both length and characters must match. Other strings
        // are accepted and ignored, while elements that are not strings throw.
        if (text[0] == 15 && std::memcmp(text + 1, "EnableHighlight", 15) == 0)
        {
            m_highlightEnabled = true;
        }
    }
}
