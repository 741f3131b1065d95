/*
 * Keeps one Pascal string and draws it with its own font, colours and justification, giving the
 * port its previous text settings and colours afterwards. Drawing erases the background, sets up
 * the port and then places the text, with a separate path for rectangles lower than one line.
 * Setting a text that differs from the present one redraws it at once if the view has a port. The
 * text control editor uses the same font and text rectangle for its edit record, so changes to
 * them affect editing too.
 */
#include "protools/library/views/StaticTextView.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/carbon/TextEdit.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/PascalStrings.h"
#include "protools/library/views/LayoutReader.h"

SInt16 CStaticTextView::GetTextFont()
{
    return kFontIDGeneva;
}

SInt16 CStaticTextView::GetTextSize()
{
    return 9;
}

SInt16 CStaticTextView::GetTextFace()
{
    return normal;
}

void CStaticTextView::GetTextRect(Rect& rect)
{
    // Trims the edges, then moves a rectangle higher than 11 down to centre the text. From 0, 0,
    // 20, 80 (top, left, bottom, right) the trim gives 3, 1, 17, 77; the height of 14 gives a
    // shift of 2, and lifting the top by 2 ends at 3, 1, 19, 77.
    rect.top = static_cast<SInt16>(rect.top + 3);
    rect.left = static_cast<SInt16>(rect.left + 1);
    rect.bottom = static_cast<SInt16>(rect.bottom - 3);
    rect.right = static_cast<SInt16>(rect.right - 3);
    const SInt16 height = static_cast<SInt16>(rect.bottom - rect.top);
    if (height > 11)
    {
        const SInt16 shift = static_cast<SInt16>((height - 11) / 2 + 1);
        rect.top = static_cast<SInt16>(rect.top + shift);
        rect.bottom = static_cast<SInt16>(rect.bottom + shift);
    }
    rect.top = static_cast<SInt16>(rect.top - 2);
}

void CStaticTextView::GetScrapText(unsigned char* text)
{
    // Set first, so that each early return leaves an empty string.
    text[0] = 0;
    ScrapRef scrap = nullptr;
    Size size = 0;
    if (GetCurrentScrap(&scrap) != noErr || GetScrapFlavorSize(scrap, FourCC("TEXT"), &size) != noErr ||
        size < 1)
    {
        return;
    }
    // The extra zero byte ends the data for strlen, since scrap text carries no terminator.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    if (GetScrapFlavorData(scrap, FourCC("TEXT"), &size, buffer.data()) != noErr)
    {
        return;
    }
    // The text ends at the first zero byte or at 255 characters, the most one length byte can
    // count. The caller's buffer needs 256 bytes.
    const std::size_t length = std::min<std::size_t>(std::strlen(buffer.data()), 255);
    text[0] = static_cast<unsigned char>(length);
    std::memcpy(text + 1, buffer.data(), length);
}

void CStaticTextView::DrawText()
{
    Rect area = m_rect;
    InsetRect(&area, 3, 3);
    RGBColor savedFore;
    RGBColor savedBack;
    ::GetForeColor(&savedFore);
    ::GetBackColor(&savedBack);
    RGBColor back;
    GetBackColor(back);
    // DrawTextInRect erases with the port's background colour, so it has to be set before the text
    // is drawn.
    RGBBackColor(&back);
    RGBColor fore;
    GetForeColor(fore);
    RGBForeColor(&fore);
    GrafPtr port = nullptr;
    ::GetPort(&port);
    const SInt16 savedFace = GetPortTextFace(port);
    const SInt16 savedFont = GetPortTextFont(port);
    const SInt16 savedSize = GetPortTextSize(port);
    const SInt16 savedMode = GetPortTextMode(port);
    TextFont(GetTextFont());
    TextSize(GetTextSize());
    TextFace(GetTextFace());
    TextMode(srcOr);
    DrawTextInRect(reinterpret_cast<const char*>(m_text + 1), m_text[0], area, m_justification);
    TextMode(savedMode);
    TextFace(savedFace);
    TextFont(savedFont);
    TextSize(savedSize);
    RGBForeColor(&savedFore);
    RGBBackColor(&savedBack);
}

void CStaticTextView::DrawTextInRect(const char* characters, SInt16 length, const Rect& rect,
                                     SInt16 justification)
{
    FontInfo info;
    GetFontInfo(&info);
    const SInt16 lineHeight = static_cast<SInt16>(info.ascent + info.descent + info.leading);
    // TETextBox wraps and justifies by itself and is used if at least one line fits the height.
    if (rect.bottom - rect.top >= lineHeight)
    {
        TETextBox(characters, length, &rect, justification);
        return;
    }
    Rect box{static_cast<SInt16>(rect.top - 2), rect.left, static_cast<SInt16>(rect.top - 2 + lineHeight),
             rect.right};
    // The area is lower than a line here, and the box starts 2 pixels above it. With a line height
    // of 12, an area 10 high gives (10 + 2) / 12 = 1 line, while one 9 high gives 0 and nothing is
    // drawn.
    const int lines = lineHeight > 0 ? (rect.bottom - rect.top + 2) / lineHeight : 0;
    SInt16 at = 0;
    for (int line = 0; line < lines && at < length; ++line)
    {
        SInt16 count = 0;
        while (at + count < length)
        {
            const char c = characters[at + count++];
            if (c == '\r' || c == '\n')
            {
                break;
            }
        }
        // Taken before the width trim and past the line break, so characters cut for width are
        // dropped and not carried to the next line.
        const SInt16 next = static_cast<SInt16>(at + count);
        const SInt16 boxWidth = static_cast<SInt16>(box.right - box.left);
        while (count > 0 && TextWidth(characters, at, count) > boxWidth)
        {
            --count;
        }
        if (count > 0)
        {
            // The space left over goes before the text when flush right and is halved when
            // centred; other justifications start at the left edge.
            const SInt16 free = static_cast<SInt16>(boxWidth - TextWidth(characters, at, count));
            SInt16 left = 0;
            if (justification == teFlushRight)
            {
                left = free;
            }
            else if (justification == teCenter)
            {
                left = static_cast<SInt16>(free / 2);
            }
            EraseRect(&box);
            ::MoveTo(static_cast<SInt16>(box.left + left), static_cast<SInt16>(box.bottom - info.descent));
            ::DrawText(characters, at, count);
        }
        at = next;
        OffsetRect(&box, 0, lineHeight);
    }
}

bool CStaticTextView::CanEdit()
{
    return false;
}

void CStaticTextView::GetForeColor(RGBColor& color)
{
    CPlugInView* parent = GetParent();
    // The highlight colour applies only to a pressed text whose parent, if there is one, is
    // enabled. The text control editor presses its text view when editing starts.
    if ((parent == nullptr || parent->IsEnabled()) && IsHighlighted() && IsPressed())
    {
        SInt16 highlight = 0;
        SInt16 aux = 0;
        char text[256] = {};
        GetHighlightInfo(highlight, aux, text);
        // Maps the highlight codes 0 to 3 to rows of the plate colours; code 1, for example, takes
        // row 5. Other codes use the base class colour.
        static constexpr SInt16 kRows[4] = {2, 5, 3, 6};
        if (highlight >= 0 && highlight <= 3)
        {
            color = PlateColor(kRows[highlight], 4);
            return;
        }
        CCustomView::GetForeColor(color);
        return;
    }
    if (m_color == 1)
    {
        color = {0x0000, 0x6666, 0xFFFF};
    }
    else if (m_color == 4)
    {
        color = {0x0000, 0x0000, 0xAAAA};
    }
    else
    {
        CCustomView::GetForeColor(color);
    }
}

void CStaticTextView::DrawContents(const Rect& rect)
{
    EraseBackground(rect);
    DrawText();
}

void CStaticTextView::ReadLayout(LayoutReader& reader)
{
    CCustomView::ReadLayout(reader);
    const LayoutToken* element = TakeLayoutArguments(reader);
    // Reset first, so a layout without arguments gives an empty text and default justification. If
    // an argument kind is repeated, the last one wins, and unknown elements throw.
    m_justification = 0;
    m_text[0] = 0;
    for (; element != nullptr; element = element->next)
    {
        if (element->IsKeyword(kLayoutKeywordLeft))
        {
            m_justification = teFlushLeft;
        }
        else if (element->IsKeyword(kLayoutKeywordRight))
        {
            m_justification = teFlushRight;
        }
        else if (element->IsKeyword(kLayoutKeywordCenter))
        {
            m_justification = teCenter;
        }
        else if (element->IsKeyword(kLayoutKeywordDefault))
        {
            m_justification = teFlushDefault;
        }
        else if (element->kind == kLayoutString)
        {
            CopyPascalString(element->String(), m_text);
        }
        else
        {
            ThrowIfFalse(false);
        }
    }
}

void CStaticTextView::Activate()
{
    m_active = true;
}

void CStaticTextView::Deactivate()
{
    m_active = false;
}

// The buffer has to hold 256 bytes, the length byte and up to 255 characters.
void CStaticTextView::GetText(unsigned char* text) const
{
    CopyPascalString(m_text, text);
}

std::string CStaticTextView::GetText() const
{
    return std::string(reinterpret_cast<const char*>(m_text + 1), m_text[0]);
}

void CStaticTextView::SetText(const unsigned char* text)
{
    // An unchanged text returns early and so causes no redraw. Lengths are compared first, which
    // keeps memcmp within both strings.
    if (text == nullptr || (text[0] == m_text[0] && std::memcmp(text + 1, m_text + 1, text[0]) == 0))
    {
        return;
    }
    CopyPascalString(text, m_text);
    if (m_port != nullptr && GetParent() != nullptr)
    {
        CFocusScope focus(*this, nullptr);
        // The parent redraws the area, so what it draws beneath the text is renewed as well.
        // Without a port the text is just stored.
        GetParent()->Redraw(&m_rect);
    }
    else if (m_port != nullptr)
    {
        Redraw(nullptr);
    }
}

void CStaticTextView::SetText(const std::string& text)
{
    unsigned char pascal[256];
    // The length has to fit one byte; a size of 300 would otherwise be stored as 44.
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    pascal[0] = static_cast<unsigned char>(length);
    std::memcpy(pascal + 1, text.data(), length);
    SetText(pascal);
}
