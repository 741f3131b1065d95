/*
 * Turns a view's plate, inverse, colour and grip fields into QuickDraw calls. ReadLayout or
 * SetPlate fills the fields; at drawing time GetColorStyle picks a row of the colour table from
 * them and from the pressed and highlighted state, and PlateColor yields the shades for the bevel.
 * The background overrides take the plate path while m_plate is set and otherwise go to
 * CPlugInView. The two patterns live in file globals next to a count of live views: construction
 * loads them and the last destruction frees them.
 */
#include "protools/library/views/CustomView.h"

#include "protools/library/util/DAEError.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/ViewServices.h"

namespace
{

// Slot 0 serves plates of colour 0 and slot 1 those of every other colour.
PixPatHandle g_patterns[2] = {nullptr, nullptr};
int g_holders = 0;

constexpr SInt16 kPatternIDs[2] = {1001, 1002};

} // namespace

// Rows are styles and columns are shades, which never get lighter from 0 to 5. Shade 2 is the
// plate's face; the others form the bevel and the grip. Row 1 is the pressed look, and rows 2, 3,
// 5 and 6 double as highlight colours.
const RGBColor CCustomView::kPlateColors[kColorStyles][6] = {
    {{0xDDDD, 0xDDDD, 0xDDDD},
     {0xBBBB, 0xBBBB, 0xBBBB},
     {0xAAAA, 0xAAAA, 0xAAAA},
     {0x8888, 0x8888, 0x8888},
     {0x5555, 0x5555, 0x5555},
     {0x2222, 0x2222, 0x2222}},
    {{0xFFFF, 0xFFFF, 0xFFFF},
     {0xFFFF, 0xFFFF, 0xFFFF},
     {0xEEEE, 0xEEEE, 0xEEEE},
     {0xCCCC, 0xCCCC, 0xCCCC},
     {0x8888, 0x8888, 0x8888},
     {0x3333, 0x3333, 0x3333}},
    {{0xFFFF, 0xCCCC, 0xCCCC},
     {0xFFFF, 0x9999, 0x9999},
     {0xFFFF, 0x9999, 0x9999},
     {0xFFFF, 0x6666, 0x6666},
     {0xFFFF, 0x3333, 0x3333},
     {0x6666, 0x0000, 0x0000}},
    {{0xCCCC, 0xFFFF, 0xCCCC},
     {0xCCCC, 0xFFFF, 0x9999},
     {0x9999, 0xCCCC, 0x9999},
     {0x6666, 0x9999, 0x6666},
     {0x3333, 0x6666, 0x3333},
     {0x0000, 0x3333, 0x0000}},
    {{0xEEEE, 0xEEEE, 0xEEEE},
     {0xEEEE, 0xEEEE, 0xEEEE},
     {0xDDDD, 0xDDDD, 0xDDDD},
     {0xBBBB, 0xBBBB, 0xBBBB},
     {0x7777, 0x7777, 0x7777},
     {0x3333, 0x3333, 0x3333}},
    {{0xFFFF, 0xFFFF, 0xFFFF},
     {0xCCCC, 0xFFFF, 0xFFFF},
     {0x9999, 0xCCCC, 0xFFFF},
     {0x6666, 0x9999, 0xCCCC},
     {0x3333, 0x6666, 0x9999},
     {0x0000, 0x3333, 0x6666}},
    {{0xFFFF, 0xFFFF, 0xCCCC},
     {0xFFFF, 0xFFFF, 0x9999},
     {0xCCCC, 0xCCCC, 0x6666},
     {0x9999, 0x9999, 0x3333},
     {0x6666, 0x6666, 0x0000},
     {0x3333, 0x3333, 0x0000}},
};

const RGBColor& CCustomView::PlateColor(SInt16 style, int shade)
{
    // SetPlate stores its colour as given, so a value such as 7 or -1 ends up here and reads row
    // 0. The shade is used as it is and must lie in 0 to 5.
    if (style < 0 || style >= kColorStyles)
    {
        style = 0;
    }
    return kPlateColors[style][shade];
}

CCustomView::CCustomView()
{
    LoadSharedPatterns();
    // Counted last: if the load throws, this destructor does not run, and an earlier increment
    // would never be taken back.
    ++g_holders;
}

CCustomView::~CCustomView()
{
    if (--g_holders == 0)
    {
        for (PixPatHandle& pattern : g_patterns)
        {
            if (pattern != nullptr)
            {
                DisposePixPat(pattern);
                // The null makes LoadSharedPatterns load again when a view is created after the
                // count has dropped to zero.
                pattern = nullptr;
            }
        }
    }
}

void CCustomView::LoadSharedPatterns()
{
    if (g_patterns[0] != nullptr && g_patterns[1] != nullptr)
    {
        return;
    }
    CViewResourceScope resources;
    for (int i = 0; i < 2; ++i)
    {
        // Tested per slot, so a pattern that is already held is not loaded a second time and
        // leaked.
        if (g_patterns[i] == nullptr)
        {
            g_patterns[i] = LoadPixPat(kPatternIDs[i]);
        }
    }
}

void CCustomView::ReadLayout(LayoutReader& reader)
{
    const LayoutToken* list = reader.current;
    // The reader moves past this class's list before the list is parsed, so a derived ReadLayout
    // that calls this one first finds its own arguments next.
    reader.current = list != nullptr ? list->next : nullptr;
    const LayoutToken* element = ThrowIfNull(list != nullptr ? list->List() : nullptr);
    // The list must open with a four-character code, which becomes the view's ID; the options
    // after it may come in any order.
    ThrowIfFalse(element->kind == kLayoutFourCharCode);
    SetID(element->FourCharCode());
    for (element = element->next; element != nullptr; element = element->next)
    {
        if (element->IsKeyword(kLayoutKeywordPlate))
        {
            m_plate = true;
        }
        else if (element->IsKeyword(kLayoutKeywordInversePlate))
        {
            // A sunken plate is still a plate, so this keyword needs no plate keyword beside it.
            m_plate = true;
            m_inverse = true;
        }
        else if (element->kind == kLayoutInteger)
        {
            // A colour past the table would draw from memory beyond it.
            const auto color = static_cast<SInt16>(element->Integer());
            ThrowIfFalse(color >= 0 && color < kColorStyles);
            m_color = color;
        }
        else
        {
            ThrowIfFalse(false);
        }
    }
    LoadSharedPatterns();
}

void CCustomView::SetPlate(bool plate, SInt16 color, SInt16 grip)
{
    m_plate = plate;
    m_color = color;
    m_grip = grip;
    // Without a port there is nothing to draw on; the new fields then take effect at the next
    // drawing.
    if (m_port != nullptr)
    {
        Redraw(&m_rect);
    }
}

SInt16 CCustomView::GetColorStyle()
{
    // Pressed wins over highlighted, and highlighted wins over the view's own colour.
    if (IsPressed())
    {
        return 1;
    }
    if (!IsHighlighted())
    {
        return m_color;
    }
    SInt16 color = 0;
    SInt16 aux = 0;
    char text[256] = {};
    GetHighlightInfo(color, aux, text);
    // Highlight codes 0, 1, 2 and 3 map to the red, blue, green and yellow rows. Any other code
    // leaves the view in its own colour. CDialControlEditor::GetForeColor holds the same mapping
    // and has to change with this one.
    switch (color)
    {
    case 0:
        return 2;
    case 1:
        return 5;
    case 2:
        return 3;
    case 3:
        return 6;
    default:
        return m_color;
    }
}

void CCustomView::GetBackColor(RGBColor& color)
{
    if (m_plate)
    {
        // The same shade that DrawPlate gives the face, so anything erased to this colour blends
        // into the plate.
        color = PlateColor(GetColorStyle(), 2);
        return;
    }
    CPlugInView::GetBackColor(color);
}

PixPatHandle CCustomView::GetBackPattern()
{
    if (m_plate)
    {
        // Goes by m_color rather than GetColorStyle, so pressing or highlighting changes the
        // colours but not the pattern.
        return m_color == 0 ? g_patterns[0] : g_patterns[1];
    }
    return CPlugInView::GetBackPattern();
}

void CCustomView::EraseBackground(const Rect& rect)
{
    if (m_plate)
    {
        DrawPlate(rect);
        return;
    }
    CPlugInView::EraseBackground(IntersectRect(rect, m_rect));
}

// Draws ridges three pixels apart inside the bevel, in the current fore colour: bit 1 of m_grip
// gives horizontal ones, bit 2 vertical ones, and both may be set. DrawPlate calls it twice, first
// for the lower and right edges and then, with passB, for the upper and left ones. A view 26 high
// leaves 20 after the inset, which makes 6 ridges and 2 spare rows.
void CCustomView::DrawGrip(bool passB)
{
    Rect area = m_rect;
    InsetRect(&area, 3, 3);
    const SInt16 height = static_cast<SInt16>(area.bottom - area.top);
    const SInt16 width = static_cast<SInt16>(area.right - area.left);
    if ((m_grip & 1) != 0)
    {
        ::MoveTo(area.left, area.top);
        const SInt16 length = static_cast<SInt16>(width - 2);
        for (SInt16 i = 0, count = static_cast<SInt16>(height / 3); i < count; ++i)
        {
            if (!passB)
            {
                Move(1, 1);
                Line(length, 0);
                Line(0, -1);
                // Brings the pen back to the left edge, three rows below where this round began: 1
                // - 1 + 3 down and 1 + length - length - 1 across. The passB moves add up to the
                // same step, which keeps both passes aligned.
                Move(static_cast<SInt16>(-length - 1), 3);
            }
            else
            {
                Move(0, 1);
                Line(0, -1);
                Line(length, 0);
                Move(static_cast<SInt16>(-length), 3);
            }
        }
    }
    if ((m_grip & 2) != 0)
    {
        ::MoveTo(area.left, area.top);
        const SInt16 length = static_cast<SInt16>(height - 2);
        for (SInt16 i = 0, count = static_cast<SInt16>(width / 3); i < count; ++i)
        {
            if (!passB)
            {
                Move(1, 1);
                Line(0, length);
                Line(-1, 0);
                Move(3, static_cast<SInt16>(-length - 1));
            }
            else
            {
                Move(1, 0);
                Line(-1, 0);
                Line(0, length);
                Move(3, static_cast<SInt16>(-length));
            }
        }
    }
}

// Paints the whole plate whatever rectangle is asked for, because the bevel lines depend on m_rect
// alone.
void CCustomView::DrawPlate(const Rect&)
{
    RGBColor savedFore;
    ::GetForeColor(&savedFore);
    const SInt16 style = GetColorStyle();
    auto shade = [style](int s) { RGBForeColor(&PlateColor(style, s)); };
    const SInt16 t = m_rect.top;
    const SInt16 l = m_rect.left;
    const SInt16 b = m_rect.bottom;
    const SInt16 r = m_rect.right;
    auto s16 = [](int v) { return static_cast<SInt16>(v); };

    // The side away from the light gets three bevel lines and the other side two, so the sunken
    // face sits one pixel lower and further right. With top 0 and bottom 20, the raised face fills
    // rows 2 to 16 and the sunken one rows 3 to 17.
    Rect face = m_inverse ? Rect{s16(t + 3), s16(l + 3), s16(b - 2), s16(r - 2)}
                          : Rect{s16(t + 2), s16(l + 2), s16(b - 3), s16(r - 3)};
    shade(2);
    PaintRect(&face);

    shade(m_inverse ? 5 : 0);
    ::MoveTo(l, s16(b - 2));
    LineTo(l, t);
    LineTo(s16(r - 2), t);
    // Must stay under this shade, since DrawGrip sets no colour itself; the second pass likewise
    // relies on shade 3.
    DrawGrip(false);

    shade(m_inverse ? 4 : 1);
    ::MoveTo(s16(l + 1), s16(b - 3));
    LineTo(s16(l + 1), s16(t + 1));
    LineTo(s16(r - 3), s16(t + 1));

    shade(3);
    ::MoveTo(l, s16(b - 1));
    // A short diagonal across the bottom left corner, where the light and dark edges meet. Both
    // branches end at the same point, from which the last line crosses the top right corner.
    LineTo(s16(l + 2), s16(b - 3));
    if (!m_inverse)
    {
        LineTo(s16(r - 3), s16(b - 3));
        LineTo(s16(r - 3), s16(t + 2));
    }
    else
    {
        LineTo(s16(l + 2), s16(t + 2));
        LineTo(s16(r - 3), s16(t + 2));
    }
    LineTo(s16(r - 1), t);
    DrawGrip(true);

    // A sunken plate swaps shades 0 with 5 and 1 with 4, which reverses the light; shade 3 is
    // common to both.
    shade(m_inverse ? 1 : 4);
    ::MoveTo(s16(l + 2), s16(b - 2));
    LineTo(s16(r - 2), s16(b - 2));
    LineTo(s16(r - 2), s16(t + 2));

    shade(m_inverse ? 0 : 5);
    ::MoveTo(s16(l + 1), s16(b - 1));
    LineTo(s16(r - 1), s16(b - 1));
    LineTo(s16(r - 1), s16(t + 1));

    RGBForeColor(&savedFore);
}
