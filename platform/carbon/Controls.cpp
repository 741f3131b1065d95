/*
 * Keeps each control as a heap record and draws it straight into its window's port. NewControl and
 * GetNewControl make the record, the setters change it, and Render is the one place that turns it
 * into pixels. TrackControl drives the highlight from the mouse by storing a part code in the
 * record and rendering again. MakeControlResource writes the byte layout that GetNewControl reads,
 * so the two must change together.
 */
#include "platform/carbon/Controls.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacMouse.h"
#include "platform/carbon/MacResources.h"

// NewControl fills this record by position, so the order of the fields must match its initializer
// list.
struct OpaqueControlRef
{
    WindowRef window;
    // In the local coordinates of the window's port, which Render makes current before it draws.
    Rect bounds;
    std::string title;
    bool visible;
    // Kept between minimum and maximum by NewControl and SetControlValue, whichever of the two
    // limits is the larger.
    SInt16 value;
    SInt16 minimum;
    SInt16 maximum;
    SInt16 procID;
    SInt32 refCon;
    // Zero at rest; TrackControl stores the pressed part's code here, and Render takes anything
    // nonzero as pressed.
    SInt16 hilite;
};

namespace
{

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kFace{0xEEEE, 0xEEEE, 0xEEEE};
const RGBColor kPressed{0xAAAA, 0xAAAA, 0xAAAA};

// Joins two big-endian bytes, keeping the sign: FF FE gives -2. The caller must have checked that
// both bytes exist.
SInt16 Big16(const std::uint8_t* at)
{
    return static_cast<SInt16>((at[0] << 8) | at[1]);
}

// Draws on one line in the port's current colour. `right` matters only for a centred title.
void DrawTitle(const std::string& title, SInt16 left, SInt16 right, SInt16 top, SInt16 bottom, bool centred)
{
    TextFont(systemFont);
    TextSize(11);
    TextFace(normal);
    FontInfo info;
    GetFontInfo(&info);
    const SInt16 width = TextWidth(title.data(), 0, static_cast<SInt16>(title.size()));
    // With left 10, right 110 and a width of 40 the text starts at 10 + (100 - 40) / 2 = 40. A
    // title wider than its space sticks out on both sides.
    const SInt16 h = centred ? static_cast<SInt16>(left + (right - left - width) / 2) : left;
    // The baseline that puts ascent and descent together in the middle: top 0, bottom 20, ascent
    // 10 and descent 2 give 14, so the text spans 4 to 16.
    const SInt16 v = static_cast<SInt16>((top + bottom + info.ascent - info.descent) / 2);
    MoveTo(h, v);
    DrawText(title.data(), 0, static_cast<SInt16>(title.size()));
}

// Does nothing for a null, hidden or windowless control, so callers need not check before asking
// for a redraw.
void Render(ControlRef c)
{
    if (c == nullptr || !c->visible || c->window == nullptr)
    {
        return;
    }
    GrafPtr saved;
    GetPort(&saved);
    // The port is switched before the colours are read, because they belong to the port; the end
    // of the function undoes both in the opposite order.
    SetPort(GetWindowPort(c->window));
    RGBColor savedFore;
    RGBColor savedBack;
    GetForeColor(&savedFore);
    GetBackColor(&savedBack);
    const Rect& b = c->bounds;
    const bool pressed = c->hilite != 0;
    if (c->procID == pushButProc)
    {
        RGBForeColor(pressed ? &kPressed : &kFace);
        PaintRoundRect(&b, 8, 8);
        RGBForeColor(&kBlack);
        FrameRoundRect(&b, 8, 8);
        DrawTitle(c->title, b.left, b.right, b.top, b.bottom, true);
    }
    else
    {
        // Every procID other than pushButProc and radioButProc is drawn as a check box.
        const SInt16 size = 12;
        // Centres the 12-pixel box in the height: bounds from 10 to 30 put it at 14 to 26.
        const SInt16 top = static_cast<SInt16>((b.top + b.bottom - size) / 2);
        Rect box{top, static_cast<SInt16>(b.left + 2), static_cast<SInt16>(top + size),
                 static_cast<SInt16>(b.left + 2 + size)};
        RGBForeColor(pressed ? &kPressed : &kWhite);
        if (c->procID == radioButProc)
        {
            PaintOval(&box);
            RGBForeColor(&kBlack);
            FrameOval(&box);
            if (c->value != 0)
            {
                Rect dot = box;
                // Leaves a 6 by 6 dot in the 12 by 12 circle, painted in the black still set from
                // the frame.
                InsetRect(&dot, 3, 3);
                PaintOval(&dot);
            }
        }
        else
        {
            PaintRect(&box);
            RGBForeColor(&kBlack);
            FrameRect(&box);
            if (c->value != 0)
            {
                // The far ends stop at 3 rather than 2 because the pen hangs right of and below
                // its point; a one-pixel pen so leaves two pixels free on all sides.
                MoveTo(static_cast<SInt16>(box.left + 2), static_cast<SInt16>(box.top + 2));
                LineTo(static_cast<SInt16>(box.right - 3), static_cast<SInt16>(box.bottom - 3));
                MoveTo(static_cast<SInt16>(box.right - 3), static_cast<SInt16>(box.top + 2));
                LineTo(static_cast<SInt16>(box.left + 2), static_cast<SInt16>(box.bottom - 3));
            }
        }
        DrawTitle(c->title, static_cast<SInt16>(box.right + 4), b.right, b.top, b.bottom, false);
    }
    RGBForeColor(&savedFore);
    RGBBackColor(&savedBack);
    SetPort(saved);
}

} // namespace

extern "C"
{

    // The caller owns the result and frees it with DisposeControl. Null bounds give null, and a
    // null title gives an empty one.
    ControlRef NewControl(WindowRef window, const Rect* bounds, ConstStr255Param title, Boolean visible,
                          SInt16 value, SInt16 minimum, SInt16 maximum, SInt16 procID, SInt32 refCon)
    {
        if (bounds == nullptr)
        {
            return nullptr;
        }
        auto* c = new OpaqueControlRef{window,
                                       *bounds,
                                       title != nullptr
                                           ? std::string(reinterpret_cast<const char*>(title + 1), title[0])
                                           : std::string(),
                                       visible != 0,
                                       value,
                                       minimum,
                                       maximum,
                                       procID,
                                       refCon,
                                       0};
        // Replaces the raw value stored above. The limits are sorted first, since std::clamp needs
        // low before high: minimum 10, maximum 0 and value 20 give 10.
        c->value = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
        if (c->visible)
        {
            Render(c);
        }
        return c;
    }

    ControlRef GetNewControl(SInt16 resourceID, WindowRef window)
    {
        // The handle stays attached to its resource file, so it is not disposed here.
        Handle data = GetResource(FourCC("CNTL"), resourceID);
        if (data == nullptr)
        {
            return nullptr;
        }
        const auto size = static_cast<std::size_t>(GetHandleSize(data));
        const auto* b = reinterpret_cast<const std::uint8_t*>(*data);
        // 22 bytes of fixed fields, the title's length byte, then the title: five characters need
        // 28 bytes. The first test keeps b[22] from being read in shorter data.
        if (size < 23 || size < 23u + b[22])
        {
            return nullptr;
        }
        const Rect bounds{Big16(b), Big16(b + 2), Big16(b + 4), Big16(b + 6)};
        // The top byte is made unsigned before the shift, as it could otherwise move into the sign
        // bit of an int.
        const SInt32 refCon = static_cast<SInt32>((static_cast<std::uint32_t>(b[18]) << 24) | (b[19] << 16) |
                                                  (b[20] << 8) | b[21]);
        // The resource holds the maximum at 12 and the minimum at 14, while NewControl takes the
        // minimum first. The title is already a Pascal string at 22 and is passed as it lies.
        return NewControl(window, &bounds, b + 22, Big16(b + 10) != 0, Big16(b + 8), Big16(b + 14),
                          Big16(b + 12), Big16(b + 16), refCon);
    }

    void DisposeControl(ControlRef control)
    {
        delete control;
    }

    // Draws only on the change from hidden to visible.
    void ShowControl(ControlRef control)
    {
        if (control != nullptr && !control->visible)
        {
            control->visible = true;
            Render(control);
        }
    }

    // Changes the record only; the pixels already drawn stay until something else paints over
    // them.
    void HideControl(ControlRef control)
    {
        if (control != nullptr)
        {
            control->visible = false;
        }
    }

    Boolean IsControlVisible(ControlRef control)
    {
        return control != nullptr && control->visible;
    }

    void Draw1Control(ControlRef control)
    {
        Render(control);
    }

    // Shifts all four edges by the same amount, so the size is kept: left 10 moved to h 25 shifts
    // by 15. Nothing is redrawn.
    void MoveControl(ControlRef control, SInt16 h, SInt16 v)
    {
        if (control != nullptr)
        {
            OffsetRect(&control->bounds, static_cast<SInt16>(h - control->bounds.left),
                       static_cast<SInt16>(v - control->bounds.top));
        }
    }

    // A null control gives an all-zero rectangle; `bounds` itself must not be null.
    Rect* GetControlBounds(ControlRef control, Rect* bounds)
    {
        *bounds = control != nullptr ? control->bounds : Rect{};
        return bounds;
    }

    SInt16 GetControlValue(ControlRef control)
    {
        return control != nullptr ? control->value : SInt16{0};
    }

    // Redraws even when the clamped value is the same as before.
    void SetControlValue(ControlRef control, SInt16 value)
    {
        if (control != nullptr)
        {
            control->value = std::clamp(value, std::min(control->minimum, control->maximum),
                                        std::max(control->minimum, control->maximum));
            Render(control);
        }
    }

    SInt16 GetControlMinimum(ControlRef control)
    {
        return control != nullptr ? control->minimum : SInt16{0};
    }

    SInt16 GetControlMaximum(ControlRef control)
    {
        return control != nullptr ? control->maximum : SInt16{0};
    }

    // Needs a buffer of 256 bytes: the length byte can count no more than 255 characters.
    void GetControlTitle(ControlRef control, Str255 title)
    {
        const std::size_t length = control != nullptr ? std::min<std::size_t>(control->title.size(), 255) : 0;
        title[0] = static_cast<unsigned char>(length);
        if (length > 0)
        {
            std::memcpy(title + 1, control->title.data(), length);
        }
    }

    SInt32 GetControlReference(ControlRef control)
    {
        return control != nullptr ? control->refCon : 0;
    }

    SInt16 GetControlHilite(ControlRef control)
    {
        return control != nullptr ? control->hilite : SInt16{0};
    }

    // The window's port must be current on entry, as GetMouse answers in the current port's
    // coordinates and they are compared with the bounds. The control's value is left alone, so the
    // caller has to toggle a check box or radio button.
    ControlPartCode TrackControl(ControlRef control, Point, void*)
    {
        if (control == nullptr)
        {
            return kControlNoPart;
        }
        const ControlPartCode part =
            control->procID == pushButProc ? kControlButtonPart : kControlCheckBoxPart;
        bool inside = false;
        while (StillDown())
        {
            Point mouse;
            GetMouse(&mouse);
            // Redraws only when the mouse crosses the edge, not on each step.
            if (PtInRect(mouse, &control->bounds) != inside)
            {
                inside = !inside;
                control->hilite = inside ? part : SInt16{0};
                Render(control);
            }
        }
        // The button went up where the mouse is now.
        Point mouse;
        GetMouse(&mouse);
        // Tested afresh because the step that releases the button can also move the mouse: down
        // inside and then up outside answers kControlNoPart.
        inside = PtInRect(mouse, &control->bounds);
        if (control->hilite != 0)
        {
            control->hilite = 0;
            Render(control);
        }
        return inside ? part : static_cast<ControlPartCode>(kControlNoPart);
    }

} // extern "C"

namespace CarbonStandIn
{

// Lays the fields out as GetNewControl reads them, ending with the title as a Pascal string.
std::vector<std::uint8_t> MakeControlResource(Rect bounds, SInt16 value, bool visible, SInt16 maximum,
                                              SInt16 minimum, SInt16 procID, SInt32 refCon,
                                              const std::string& title)
{
    std::vector<std::uint8_t> data;
    // Appends the high byte first, shifting as unsigned: -2 becomes FF FE.
    auto put16 = [&data](SInt16 v)
    {
        data.push_back(static_cast<std::uint8_t>(static_cast<UInt16>(v) >> 8));
        data.push_back(static_cast<std::uint8_t>(v));
    };
    for (SInt16 v : {bounds.top, bounds.left, bounds.bottom, bounds.right, value,
                     static_cast<SInt16>(visible ? 1 : 0), maximum, minimum, procID})
    {
        put16(v);
    }
    // The reference value goes out as two halves, high one first: 0x00010002 becomes 00 01 00 02.
    put16(static_cast<SInt16>(static_cast<UInt32>(refCon) >> 16));
    put16(static_cast<SInt16>(refCon));
    const std::size_t length = std::min<std::size_t>(title.size(), 255);
    data.push_back(static_cast<std::uint8_t>(length));
    data.insert(data.end(), title.begin(), title.begin() + static_cast<std::ptrdiff_t>(length));
    return data;
}

} // namespace CarbonStandIn
