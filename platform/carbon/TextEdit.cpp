/*
 * Keeps short editable texts in a handle plus a byte count, and lays them out by measuring with
 * the current port's font. Edits work on a string copy of the handle's bytes and go back through
 * one store step that updates the count, while the caller of that step adjusts the selection.
 * Drawing sets the record's font in the port before it measures, then wraps, aligns and adds the
 * selection or caret. The scrap functions are separate from this and share one process-wide table
 * of byte copies keyed by flavour type.
 */
#include "platform/carbon/TextEdit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/carbon/MacMemory.h"

struct OpaqueScrapRef
{
    // One entry per type, so putting a type again replaces its earlier bytes.
    std::map<ScrapFlavorType, std::vector<std::uint8_t>> flavors;
};

namespace
{

// The largest value teLength and the selection fields can hold as SInt16.
constexpr SInt32 kMaxText = 32767;
constexpr OSStatus kNoTypeErr = -102;

OpaqueScrapRef g_scrap;

// The count comes from teLength because the handle's bytes carry no terminator. The result is a
// copy, so edits to it reach the record only through Store.
std::string Text(TEHandle te)
{
    return std::string(*(*te)->hText, static_cast<std::size_t>((*te)->teLength));
}

// Cuts the text to the limit and keeps the handle size and teLength in step. It leaves the
// selection alone, so callers must set it to fit the new length.
void Store(TEHandle te, const std::string& text)
{
    const auto length = static_cast<SInt16>(std::min<std::size_t>(text.size(), kMaxText));
    SetHandleSize((*te)->hText, length);
    if (length > 0)
    {
        // The handle is dereferenced again after the resize, because resizing may move its block.
        std::memcpy(*(*te)->hText, text.data(), static_cast<std::size_t>(length));
    }
    (*te)->teLength = length;
}

// Measures the current port's font, so the font must be chosen before the call.
SInt16 LineHeight()
{
    FontInfo info;
    GetFontInfo(&info);
    return static_cast<SInt16>(info.ascent + info.descent + info.leading);
}

// Draws one line within the box, aligned by the justification; the baseline at `baseline`.
void DrawLine(const std::string& line, const Rect& box, SInt16 baseline, SInt16 just)
{
    const SInt16 width = TextWidth(line.data(), 0, static_cast<SInt16>(line.size()));
    const SInt16 free = static_cast<SInt16>(box.right - box.left - width);
    SInt16 h = box.left;
    if (just == teFlushRight)
    {
        h = static_cast<SInt16>(h + free);
    }
    else if (just == teCenter)
    {
        h = static_cast<SInt16>(h + free / 2);
    }
    MoveTo(h, baseline);
    DrawText(line.data(), 0, static_cast<SInt16>(line.size()));
}

std::vector<std::string> WrapLines(const std::string& text, SInt16 width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    // The loop also runs once at the end of the text, which pushes the last line. Empty text
    // therefore gives one empty line, and text ending in a break gives an empty line after it.
    while (at <= text.size())
    {
        if (at == text.size() || text[at] == '\r' || text[at] == '\n')
        {
            lines.push_back(line);
            line.clear();
            ++at;
            continue;
        }
        // The next word with the blank before it.
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\r' && text[end] != '\n')
        {
            ++end;
        }
        if (end < text.size() && text[end] == ' ')
        {
            // The blank stays with its word and counts towards the width. Taking it also
            // guarantees progress when the word itself is empty, as with consecutive blanks.
            ++end;
        }
        const std::string word = text.substr(at, end - at);
        const std::string joined = line + word;
        // A word that starts a line is accepted whatever its width, so one wider than the box
        // overflows instead of being split or leaving an empty line before it.
        if (!line.empty() && TextWidth(joined.data(), 0, static_cast<SInt16>(joined.size())) > width)
        {
            lines.push_back(line);
            line = word;
        }
        else
        {
            line = joined;
        }
        at = end;
    }
    return lines;
}

} // namespace

extern "C"
{

    TEHandle TENew(const Rect* destRect, const Rect* viewRect)
    {
        // Value initialisation leaves an inactive record with default alignment and its insertion
        // point at 0.
        auto* record = new TERec{};
        record->destRect = *destRect;
        record->viewRect = *viewRect;
        record->hText = NewHandle(0);
        record->txSize = 12;
        GetPort(&record->inPort);
        // A TEHandle points to a separately allocated pointer to the record, so TEDispose has two
        // deletions to make besides the text handle.
        auto** handle = new TEPtr(record);
        return handle;
    }

    void TEDispose(TEHandle te)
    {
        if (te == nullptr)
        {
            return;
        }
        DisposeHandle((*te)->hText);
        delete *te;
        delete te;
    }

    void TESetText(const void* text, SInt32 length, TEHandle te)
    {
        if (te == nullptr)
        {
            return;
        }
        Store(te, length > 0 && text != nullptr
                      ? std::string(static_cast<const char*>(text), static_cast<std::size_t>(length))
                      : std::string());
        (*te)->selStart = (*te)->selEnd = (*te)->teLength;
    }

    Handle TEGetText(TEHandle te)
    {
        // This is the record's own handle, not a copy: later edits change it and TEDispose frees
        // it.
        return te != nullptr ? (*te)->hText : nullptr;
    }

    void TESetSelect(SInt32 selStart, SInt32 selEnd, TEHandle te)
    {
        if (te == nullptr)
        {
            return;
        }
        // The ends may come in either order and out of range: with 10 bytes of text, (20, 4)
        // becomes 4..10.
        const SInt32 length = (*te)->teLength;
        (*te)->selStart = static_cast<SInt16>(std::clamp<SInt32>(std::min(selStart, selEnd), 0, length));
        (*te)->selEnd = static_cast<SInt16>(std::clamp<SInt32>(std::max(selStart, selEnd), 0, length));
    }

    void TEKey(SInt16 key, TEHandle te)
    {
        if (te == nullptr)
        {
            return;
        }
        std::string text = Text(te);
        // References into the record, so assigning to start or end moves the stored selection at
        // once.
        SInt16& start = (*te)->selStart;
        SInt16& end = (*te)->selEnd;
        switch (key)
        {
        case 8:
            if (start != end)
            {
                text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
            }
            else if (start > 0)
            {
                text.erase(static_cast<std::size_t>(--start), 1);
            }
            end = start;
            break;
        case 28:
            // With a selection, an arrow collapses it to its near edge instead of stepping: from
            // 2..5, left gives 2 and right gives 5. The text is unchanged, so both arrows return
            // without storing.
            start = end =
                static_cast<SInt16>(std::max(0, start == end ? start - 1 : static_cast<int>(start)));
            return;
        case 29:
            start = end = static_cast<SInt16>(std::min<int>((*te)->teLength, start == end ? end + 1 : end));
            return;
        default:
            // The selected bytes are discounted because the key replaces them, so a full record
            // still accepts a key when something is selected.
            if (text.size() - static_cast<std::size_t>(end - start) >= kMaxText)
            {
                return;
            }
            text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), 1,
                         static_cast<char>(key));
            start = end = static_cast<SInt16>(start + 1);
            break;
        }
        Store(te, text);
    }

    void TEClick(Point point, Boolean extend, TEHandle te)
    {
        if (te == nullptr)
        {
            return;
        }
        const std::string text = Text(te);
        SInt16 at = 0;
        const int offset = point.h - (*te)->viewRect.left;
        // Passes each character whose midpoint lies left of the click. With characters 10 wide, an
        // offset of 14 passes the first midpoint at 5 and stops before the second at 15, giving
        // position 1.
        while (at < static_cast<SInt16>(text.size()) &&
               (TextWidth(text.data(), 0, static_cast<SInt16>(at + 1)) + TextWidth(text.data(), 0, at)) / 2 <
                   offset)
        {
            ++at;
        }
        if (extend)
        {
            // Extending only grows the selection: from 2..5, a click at 8 gives 2..8 and a click
            // at 3 changes nothing.
            TESetSelect(std::min((*te)->selStart, at), std::max((*te)->selEnd, at), te);
        }
        else
        {
            TESetSelect(at, at, te);
        }
    }

    void TEActivate(TEHandle te)
    {
        if (te != nullptr)
        {
            (*te)->active = true;
        }
    }

    void TEDeactivate(TEHandle te)
    {
        if (te != nullptr)
        {
            (*te)->active = false;
        }
    }

    void TEIdle(TEHandle) {}

    void TESetAlignment(SInt16 just, TEHandle te)
    {
        if (te != nullptr)
        {
            (*te)->just = just;
        }
    }

    void TEUpdate(const Rect*, TEHandle te)
    {
        if (te == nullptr)
        {
            return;
        }
        const TERec& r = **te;
        // The font must be set before the text box and the width measurements below, which all use
        // the port's current font.
        TextFont(r.txFont);
        TextSize(r.txSize);
        TextFace(r.txFace);
        const std::string text = Text(te);
        TETextBox(text.data(), static_cast<SInt32>(text.size()), &r.viewRect, r.just);
        if (r.active && r.selStart != r.selEnd)
        {
            // The selection is shown inverted.
            const SInt16 left = TextWidth(text.data(), 0, r.selStart);
            const SInt16 right = TextWidth(text.data(), 0, r.selEnd);
            Rect sel{r.viewRect.top, static_cast<SInt16>(r.viewRect.left + left), r.viewRect.bottom,
                     static_cast<SInt16>(r.viewRect.left + right)};
            InvertRect(&sel);
        }
        else if (r.active)
        {
            const SInt16 at = static_cast<SInt16>(r.viewRect.left + TextWidth(text.data(), 0, r.selStart));
            MoveTo(at, r.viewRect.top);
            // The pen also covers the row it ends on, so stopping at bottom - 1 keeps the caret
            // inside the view.
            LineTo(at, static_cast<SInt16>(r.viewRect.bottom - 1));
        }
    }

    void TETextBox(const void* text, SInt32 length, const Rect* box, SInt16 just)
    {
        if (box == nullptr)
        {
            return;
        }
        EraseRect(box);
        if (text == nullptr || length <= 0)
        {
            return;
        }
        FontInfo info;
        GetFontInfo(&info);
        const SInt16 height = LineHeight();
        const std::string all(static_cast<const char*>(text),
                              static_cast<std::size_t>(std::min(length, kMaxText)));
        SInt16 baseline = static_cast<SInt16>(box->top + info.ascent);
        for (const std::string& line : WrapLines(all, static_cast<SInt16>(box->right - box->left)))
        {
            // Stops at the first line whose top reaches the bottom edge; a line that starts above
            // it is still drawn in full.
            if (baseline - info.ascent >= box->bottom)
            {
                break;
            }
            DrawLine(line, *box, baseline, just);
            baseline = static_cast<SInt16>(baseline + height);
        }
    }

    // Hands out the shared scrap itself, so the caller has nothing to release.
    OSStatus GetCurrentScrap(ScrapRef* scrap)
    {
        *scrap = &g_scrap;
        return noErr;
    }

    OSStatus ClearCurrentScrap(void)
    {
        g_scrap.flavors.clear();
        return noErr;
    }

    OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType flavorType, ScrapFlavorFlags, Size size,
                            const void* data)
    {
        if (scrap == nullptr || size < 0 || (size > 0 && data == nullptr))
        {
            return paramErr;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The bytes are copied, so the caller may reuse its buffer afterwards. A size of 0 stores
        // an empty flavour, which still counts as present.
        scrap->flavors[flavorType] = std::vector<std::uint8_t>(bytes, bytes + size);
        return noErr;
    }

    OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType flavorType, Size* size)
    {
        if (scrap == nullptr || size == nullptr)
        {
            return paramErr;
        }
        const auto found = scrap->flavors.find(flavorType);
        if (found == scrap->flavors.end())
        {
            *size = 0;
            return kNoTypeErr;
        }
        *size = static_cast<Size>(found->second.size());
        return noErr;
    }

    OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType flavorType, Size* size, void* destination)
    {
        if (scrap == nullptr || size == nullptr || destination == nullptr)
        {
            return paramErr;
        }
        const auto found = scrap->flavors.find(flavorType);
        if (found == scrap->flavors.end())
        {
            *size = 0;
            return kNoTypeErr;
        }
        // On entry *size is the room at the destination: with 10 bytes stored and room for 4, 4
        // are copied and *size stays 4.
        const Size n = std::min<Size>(*size, static_cast<Size>(found->second.size()));
        std::memcpy(destination, found->second.data(), static_cast<std::size_t>(n));
        *size = n;
        return noErr;
    }

} // extern "C"
