/*
 * Shortens a text in stages, with one running count of the bytes still to lose. AbbreviateName
 * first settles short texts and those that fit once some spaces are gone; otherwise it splits the
 * text into words and sends them through a series of passes. RunOnWords takes the words from last
 * to first and RunPass lowers the shared count with each removal, so the work stops as soon as the
 * text fits. What the passes cannot remove is cut from the end.
 */
#include "graphics/AbbreviateName.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Velto::Graphics
{

namespace
{

// C-locale classes by hand: the process locale must not change the result.
bool IsLower(unsigned char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsDroppablePunctuation(unsigned char c, bool drop)
{
    if (!drop || c == '(' || c == ')')
        return false;
    const bool printable = c > 0x20 && c < 0x7F;
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || IsLower(c);
    return printable && !alnum;
}

bool IsVowel(unsigned char c)
{
    // Lower case only: a capital is matched by none of the passes and can go only in the final
    // cut.
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// One pass over a word: `removable` decides for the index in the word as the pass found it; the
// indexes are visited in the order given.
template <class Removable>
void RunPass(std::string& word, const std::vector<int>& order, int& excess, Removable removable)
{
    // Decisions are made on this unchanged copy, so a removal neither shifts the indexes still to
    // come nor makes new neighbours. In "fff" the doubled pass can therefore drop both later
    // letters.
    const std::string original = word;
    std::vector<bool> removed(original.size(), false);
    for (int i : order)
    {
        if (excess <= 0)
            break;
        if (removable(original, i))
        {
            removed[static_cast<std::size_t>(i)] = true;
            --excess;
        }
    }
    word.clear();
    for (std::size_t i = 0; i < original.size(); ++i)
    {
        if (!removed[i])
            word.push_back(original[i]);
    }
}

std::vector<int> Backwards(int from, int to)
{
    std::vector<int> order;
    for (int i = from; i >= to; --i)
        order.push_back(i);
    return order;
}

void RunOnWords(std::vector<std::string>& words, int& excess, std::vector<int> (*order)(const std::string&),
                bool (*removable)(const std::string&, int, bool), bool drop)
{
    for (auto word = words.rbegin(); word != words.rend() && excess > 0; ++word)
    {
        RunPass(*word, order(*word), excess,
                [removable, drop](const std::string& w, int i) { return removable(w, i, drop); });
    }
}

std::vector<int> AllBackwards(const std::string& word)
{
    // The cast comes before the subtraction, so an empty word starts at -1 and gives no indexes.
    return Backwards(static_cast<int>(word.size()) - 1, 0);
}

std::vector<int> AllButFirstBackwards(const std::string& word)
{
    // Stopping at 1 keeps the first character and lets DoubledPass read w[i - 1]. A word emptied
    // by the punctuation pass gives no indexes here.
    return Backwards(static_cast<int>(word.size()) - 1, 1);
}

// Second-to-last down to the second, then the last of a word of two or more.
std::vector<int> InnerThenLast(const std::string& word)
{
    // For "Ctff" the order is 2, 1, 3: the last letter is given up only after the inner ones.
    const int n = static_cast<int>(word.size());
    std::vector<int> order = Backwards(n - 2, 1);
    if (n >= 2)
        order.push_back(n - 1);
    return order;
}

bool PunctuationPass(const std::string& w, int i, bool drop)
{
    return IsDroppablePunctuation(static_cast<unsigned char>(w[i]), drop);
}

bool VowelPass(const std::string& w, int i, bool)
{
    return IsVowel(static_cast<unsigned char>(w[i]));
}

bool DoubledPass(const std::string& w, int i, bool drop)
{
    const auto c = static_cast<unsigned char>(w[i]);
    return w[i] == w[i - 1] && (IsLower(c) || IsDroppablePunctuation(c, drop));
}

bool InnerPass(const std::string& w, int i, bool drop)
{
    const auto c = static_cast<unsigned char>(w[i]);
    return IsLower(c) || IsDroppablePunctuation(c, drop);
}

// The longest prefix of at most `length` bytes that ends on a character boundary.
void CutAtCharacter(std::string& text, std::size_t length)
{
    if (length >= text.size())
        return;
    // A continuation byte at the cut means that its character began earlier, so the cut moves back
    // to the lead byte. For the bytes 61 C3 A9 and length 2, A9 moves it to 1, leaving just 61.
    while (length > 0 && IsContinuationByte(static_cast<unsigned char>(text[length])))
        --length;
    text.resize(length);
}

} // namespace

Velto::Core::CCharString AbbreviateName(const char* text, int maxLength, const char* const* substitutions,
                                        bool dropPunctuation)
{
    std::string result = text != nullptr ? text : "";
    if (maxLength < 0)
        return Velto::Core::CCharString("");
    // A text of exactly maxLength bytes goes on and gets the substitutions too.
    if (static_cast<int>(result.size()) < maxLength)
        return Velto::Core::CCharString(result.c_str());

    if (substitutions != nullptr)
    {
        Velto::Core::CCharString replaced(result.c_str());
        for (const char* const* pair = substitutions; pair[0] != nullptr && pair[1] != nullptr; pair += 2)
            replaced.Replace(pair[0], pair[1]);
        result = replaced.GetString();
    }

    const int length = static_cast<int>(result.size());
    const int spaces = static_cast<int>(std::count(result.begin(), result.end(), ' '));
    // Spaces count as already gone, since the split below drops them all. "Filter Cutoff" with
    // maxLength 8 gives 13 - 8 - 1 = 4; the vowel pass then takes two letters from each word, for
    // "FltrCtff".
    int excess = length - maxLength - spaces;
    if (excess <= 0)
    {
        // Removing spaces from the right is enough.
        for (int i = length - 1; i >= 0 && static_cast<int>(result.size()) > maxLength; --i)
        {
            // Erasing at i moves only characters that were already visited, so the walk to the
            // left stays valid. "A B C" with maxLength 4 becomes "A BC".
            if (result[static_cast<std::size_t>(i)] == ' ')
                result.erase(static_cast<std::size_t>(i), 1);
        }
        return Velto::Core::CCharString(result.c_str());
    }

    std::vector<std::string> words;
    for (std::size_t start = 0; start < result.size();)
    {
        // Without a further space, find returns npos and min turns it into the end of the text. A
        // run of spaces gives no empty words.
        const std::size_t end = std::min(result.find(' ', start), result.size());
        if (end > start)
            words.push_back(result.substr(start, end - start));
        start = end + 1;
    }

    if (dropPunctuation)
        RunOnWords(words, excess, &AllBackwards, &PunctuationPass, dropPunctuation);
    RunOnWords(words, excess, &AllButFirstBackwards, &VowelPass, dropPunctuation);
    RunOnWords(words, excess, &AllButFirstBackwards, &DoubledPass, dropPunctuation);
    RunOnWords(words, excess, &InnerThenLast, &InnerPass, dropPunctuation);

    std::string joined;
    for (const std::string& word : words)
        joined += word;
    // The joined size minus the excess is exactly maxLength; CutAtCharacter may go below that to
    // keep characters whole.
    if (excess > 0)
        CutAtCharacter(joined,
                       joined.size() - static_cast<std::size_t>(std::min<int>(excess, joined.size())));
    return Velto::Core::CCharString(joined.c_str());
}

} // namespace Velto::Graphics
