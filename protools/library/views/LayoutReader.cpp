/*
 * Turns the text of a dialog item into a checked token tree that views then consume one list at a
 * time. ReadLayoutDescription resets the reader, has TokenReader parse the text and then evaluate
 * functions in place, and accepts only the form marker, view class, list of lists. Names resolve
 * through one static table that is filled at the first lookup and can be extended through the
 * registration functions. Tokens and strings live in the reader's own arena, so they last until
 * its next read or its end. Parsing errors travel as exceptions, and a CDAEError becomes a false
 * result.
 */
#include "protools/library/views/LayoutReader.h"

#include <map>

#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacResources.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/ViewServices.h"

void RegisterStandardViewClasses(); // the view factory's classes, entered before the keywords

namespace
{

// The meaning of `value` depends on `kind`: a keyword or function number, or a view class's
// creator pointer. Lookup copies both unchanged into the token.
struct KeywordEntry
{
    SInt16 kind;
    std::intptr_t value;
};

// Gives access without filling the table. The registration functions write here because Keywords()
// registers the standard classes inside its static initializer, and going through Keywords() again
// would re-enter that initializer.
std::map<std::string, KeywordEntry>& KeywordTable()
{
    static std::map<std::string, KeywordEntry> table;
    return table;
}

// Filled on first use, in the order the bundle has always entered them.
std::map<std::string, KeywordEntry>& Keywords()
{
    // The initializer runs once. An entry defined before the first lookup under a built-in name is
    // overwritten by the fill, while one defined afterwards replaces the built-in entry.
    static const bool filled = []
    {
        RegisterStandardViewClasses();
        // The numbers must agree with the kLayoutKeyword constants in the header, because views
        // compare against those through IsKeyword. The colours, 19 to 26, have no constant there.
        const std::pair<const char*, std::int32_t> keywords[] = {
            {"default", 5},    {"left", 0},       {"right", 1},     {"top", 2},       {"bottom", 3},
            {"center", 4},     {"reverse", 6},    {"cyclical", 7},  {"plate", 8},     {"inversePlate", 12},
            {"normal", 9},     {"clicked", 10},   {"disabled", 11}, {"editable", 13}, {"horizontal", 14},
            {"vertical", 15},  {"round", 16},     {"square", 17},   {"frame", 18},    {"green", 19},
            {"darkGreen", 20}, {"red", 21},       {"darkRed", 22},  {"blue", 23},     {"darkBlue", 24},
            {"amber", 25},     {"darkAmber", 26}, {"ASCII", 27},
        };
        for (const auto& [name, number] : keywords)
        {
            KeywordTable()[name] = {kLayoutKeyword, number};
        }
        const std::pair<const char*, std::int32_t> functions[] = {
            {"getList", 0}, {"getString", 1}, {"shortVersion", 2}, {"longVersion", 3}};
        for (const auto& [name, number] : functions)
        {
            KeywordTable()[name] = {kLayoutFunction, number};
        }
        return true;
    }();
    (void)filled;
    return KeywordTable();
}

// The first byte is the length, so the text needs no terminator. A null pointer gives an empty
// string.
std::string FromPascal(const unsigned char* text)
{
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Plain ASCII ranges, independent of the locale, so an accented letter neither starts nor
// continues an identifier.
bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A recursive descent parser whose position, closing character and arena offset are all kept in
// the LayoutReader. ReadAll has to come before Evaluate, which walks and changes the finished
// links.
class TokenReader
{
public:
    explicit TokenReader(LayoutReader& reader) : m_r(reader) {}

    LayoutToken* ReadAll()
    {
        // Zero is also what Peek() returns at the end of the text, so the outermost list closes
        // there.
        m_r.closer = 0;
        LayoutToken* tokens = ReadList();
        // ReadList also stops at a character that starts no token. Requiring the end here makes a
        // stray ')' after the last list an error instead of ignored text.
        ThrowIfFalse(Peek() == 0);
        return tokens;
    }

    // Works depth first and rewrites function tokens in place. The argument list of getString is
    // unlinked before the loop moves on, so arguments are not evaluated themselves, and a function
    // used as an argument fails the integer check.
    void Evaluate(LayoutToken* list)
    {
        for (LayoutToken* token = list; token != nullptr; token = token->next)
        {
            if (token->kind == kLayoutList)
            {
                Evaluate(reinterpret_cast<LayoutToken*>(token->value));
            }
            else if (token->kind == kLayoutFunction)
            {
                EvaluateFunction(*token);
            }
        }
    }

private:
    // Returning NUL at the end spares the callers a bounds check. A NUL inside the text therefore
    // reads as the end too.
    char Peek() const { return m_r.position < m_r.end ? *m_r.position : '\0'; }
    char PeekAt(std::size_t ahead) const
    {
        return static_cast<std::size_t>(m_r.end - m_r.position) > ahead ? m_r.position[ahead] : '\0';
    }

    // Hands out arena space by moving arenaNext up; single blocks are not given back. Throws when
    // less than the larger of `bytes` and `minimum` is left, though only `bytes` is taken.
    void* Carve(std::size_t bytes, std::size_t minimum)
    {
        // Rounds up to a multiple of 8 so that a token following a string is aligned: an offset of
        // 13 becomes 16, and 16 stays 16.
        m_r.arenaNext = (m_r.arenaNext + 7) & ~std::size_t{7};
        const std::size_t left = LayoutReader::kArenaSize - std::min(m_r.arenaNext, LayoutReader::kArenaSize);
        ThrowIfNullPointer(left >= std::max(bytes, minimum) ? &m_r : nullptr);
        void* at = m_r.arena + m_r.arenaNext;
        m_r.arenaNext += bytes;
        return at;
    }

    LayoutToken* NewToken(SInt16 kind, std::intptr_t value)
    {
        auto* token = static_cast<LayoutToken*>(Carve(sizeof(LayoutToken), 12));
        *token = {nullptr, kind, value};
        return token;
    }

    // Stores a Pascal string: one length byte, hence the limit of 255, then the characters without
    // a terminator.
    unsigned char* NewString(const std::string& text)
    {
        ThrowIfFalse(text.size() <= 255);
        auto* s = static_cast<unsigned char*>(Carve(text.size() + 1, 1));
        s[0] = static_cast<unsigned char>(text.size());
        std::memcpy(s + 1, text.data(), text.size());
        return s;
    }

    // A comma counts as a blank, so (1, 2) and (1 2) give the same tokens.
    void SkipBlanks()
    {
        for (char c = Peek(); c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; c = Peek())
        {
            ++m_r.position;
        }
    }

    // `tail` points at the link to be filled next, which keeps the tokens in text order without a
    // special case for the first. An empty list is null. The closing character is left unread for
    // the caller to check.
    LayoutToken* ReadList()
    {
        LayoutToken* head = nullptr;
        LayoutToken** tail = &head;
        while (LayoutToken* token = ReadOne())
        {
            *tail = token;
            tail = &token->next;
        }
        return head;
    }

    // Null means that the list stops here, for whatever reason. The caller tells a proper end from
    // a bad character by looking at Peek() afterwards.
    LayoutToken* ReadOne()
    {
        SkipBlanks();
        const char c = Peek();
        if (c == m_r.closer || c == '\0')
        {
            return nullptr;
        }
        if (IsLetter(c))
        {
            return ReadIdentifier();
        }
        if (IsDigit(c) || c == '.' || c == '-')
        {
            return ReadNumber();
        }
        if (c == '(' || c == '[')
        {
            ++m_r.position;
            // The outer closer has to survive the nested list: in [(1) 2] it goes from ']' to ')'
            // and back to ']'. A ')' met while ']' is expected ends the list and fails the check
            // below.
            const char saved = m_r.closer;
            m_r.closer = c == '(' ? ')' : ']';
            LayoutToken* inner = ReadList();
            ThrowIfFalse(Peek() == m_r.closer);
            ++m_r.position;
            m_r.closer = saved;
            return NewToken(kLayoutList, reinterpret_cast<std::intptr_t>(inner));
        }
        if (c == '\'')
        {
            const std::string text = ReadQuoted('\'');
            // The length is counted after escapes are resolved, so '\n' is one character. An empty
            // pair of quotes gives character 0.
            ThrowIfFalse(text.size() == 0 || text.size() == 1 || text.size() == 4);
            if (text.size() == 4)
            {
                // The first character lands in the highest byte: 'gdal' becomes 0x6764616C.
                OSType code = 0;
                for (char ch : text)
                {
                    code = (code << 8) | static_cast<unsigned char>(ch);
                }
                return NewToken(kLayoutFourCharCode, static_cast<std::intptr_t>(code));
            }
            return NewToken(kLayoutCharacter, text.empty() ? 0 : static_cast<unsigned char>(text[0]));
        }
        if (c == '"')
        {
            const std::string text = ReadQuoted('"');
            return NewToken(kLayoutString, reinterpret_cast<std::intptr_t>(NewString(text)));
        }
        if (c == '!')
        {
            ++m_r.position;
            return NewToken(kLayoutMarker, 0);
        }
        return nullptr;
    }

    // Names consist of ASCII letters and digits and are case-sensitive. The token takes its kind
    // from the table, so keywords, view classes and functions share this path.
    LayoutToken* ReadIdentifier()
    {
        const char* start = m_r.position;
        while (IsLetter(Peek()) || IsDigit(Peek()))
        {
            ++m_r.position;
        }
        LayoutToken found{};
        if (!LookupLayoutKeyword(std::string(start, m_r.position), found))
        {
            return nullptr;
        }
        return NewToken(found.kind, found.value);
    }

    LayoutToken* ReadNumber()
    {
        bool negative = false;
        if (Peek() == '-')
        {
            negative = true;
            ++m_r.position;
            // Blanks may separate the sign from the digits, so "- 5" reads as -5.
            SkipBlanks();
        }
        ThrowIfFalse(IsDigit(Peek()) || Peek() == '.');
        if (Peek() == '0' && PeekAt(1) == 'x')
        {
            m_r.position += 2;
            std::uint32_t value = 0;
            for (;;)
            {
                const char c = Peek();
                int digit;
                if (IsDigit(c))
                {
                    digit = c - '0';
                }
                else if (c >= 'a' && c <= 'f')
                {
                    digit = c - 'a' + 10;
                }
                else if (c >= 'A' && c <= 'F')
                {
                    digit = c - 'A' + 10;
                }
                else
                {
                    break;
                }
                // For 0x1F the value goes 1, then 1 * 16 + 15 = 31. Past eight significant digits
                // the upper bits drop out of the 32-bit value.
                value = value * 16 + static_cast<std::uint32_t>(digit);
                ++m_r.position;
            }
            return NewToken(kLayoutInteger, IntegerValue(value, negative));
        }
        std::uint32_t integer = 0;
        bool real = false;
        float number = 0;
        double place = 0.1;
        for (;;)
        {
            const char c = Peek();
            if (IsDigit(c))
            {
                if (real)
                {
                    // Each digit is added at its decimal place: 1.25 starts at 1 when the point is
                    // met, then adds 2 * 0.1 and 5 * 0.01.
                    number = static_cast<float>(static_cast<double>(number) + (c - '0') * place);
                    place *= 0.1;
                }
                else
                {
                    integer = integer * 10 + static_cast<std::uint32_t>(c - '0');
                }
            }
            else if (c == '.')
            {
                // A second point has no meaning in a number.
                ThrowIfFalse(!real);
                real = true;
                number = static_cast<float>(static_cast<std::int32_t>(integer));
            }
            else
            {
                break;
            }
            ++m_r.position;
        }
        if (!real)
        {
            return NewToken(kLayoutInteger, IntegerValue(integer, negative));
        }
        // The float is stored as its bit pattern, which LayoutToken::Real() copies back. Flipping
        // the top bit negates it.
        std::uint32_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        if (negative)
        {
            bits ^= 0x80000000u;
        }
        return NewToken(kLayoutReal, static_cast<std::intptr_t>(bits));
    }

    // Negates in unsigned arithmetic, where wrapping is defined: 5 becomes 0xFFFFFFFB, read back
    // as -5. The signed step also extends the sign to the full width of the token value.
    static std::intptr_t IntegerValue(std::uint32_t magnitude, bool negative)
    {
        const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
        return static_cast<std::int32_t>(bits);
    }

    // The text between the quote at the position and the next unescaped same quote.
    std::string ReadQuoted(char quote)
    {
        ++m_r.position;
        std::string text;
        for (;;)
        {
            // Reaching the end before the closing quote is an error, as is a NUL in the text.
            ThrowIfFalse(m_r.position < m_r.end);
            char c = *m_r.position++;
            ThrowIfFalse(c != '\0');
            if (c == quote)
            {
                return text;
            }
            if (c == '\\')
            {
                ThrowIfFalse(m_r.position < m_r.end);
                c = *m_r.position++;
                // Turns the letter after the backslash into its control code. Characters without a
                // case here, the double quote among them, throw.
                switch (c)
                {
                case '\'':
                case '\\':
                    break;
                case 'a':
                    c = 7;
                    break;
                case 'b':
                    c = 8;
                    break;
                case 'f':
                    c = 12;
                    break;
                case 'n':
                    c = 10;
                    break;
                case 'r':
                    c = 13;
                    break;
                case 't':
                    c = 9;
                    break;
                case 'v':
                    c = 11;
                    break;
                default:
                    ThrowIfFalse(false);
                }
            }
            text.push_back(c);
        }
    }

    // A function's result is read as the inside of a double-quoted string.
    unsigned char* ResultString(const std::string& result)
    {
        // With the two quotes added, the text stays within 255 characters.
        ThrowIfFalse(result.size() < 254);
        const std::string quoted = '"' + result + '"';
        // The reader is pointed at a local string for the time of ReadQuoted. Both pointers must
        // be put back on success and on failure alike, or they would dangle once `quoted` is gone.
        const char* savedPosition = m_r.position;
        const char* savedEnd = m_r.end;
        m_r.position = quoted.data();
        m_r.end = quoted.data() + quoted.size();
        std::string text;
        try
        {
            text = ReadQuoted('"');
        }
        catch (...)
        {
            m_r.position = savedPosition;
            m_r.end = savedEnd;
            throw;
        }
        m_r.position = savedPosition;
        m_r.end = savedEnd;
        return NewString(text);
    }

    // Changes the token itself into a string token, so the links leading to it stay valid.
    void EvaluateFunction(LayoutToken& token)
    {
        std::string result;
        switch (token.value)
        {
        case kLayoutFunctionGetString:
        {
            // The arguments are the next sibling, not a child: getString (128, 3) is a function
            // token followed by a list holding the resource ID and the string's index.
            LayoutToken* arguments = ThrowIfNull(token.next);
            ThrowIfFalse(arguments->kind == kLayoutList);
            const LayoutToken* id = ThrowIfNull(arguments->List());
            const LayoutToken* index = ThrowIfNull(id->next);
            ThrowIfFalse(id->kind == kLayoutInteger && index->kind == kLayoutInteger);
            Str255 text{};
            {
                CViewResourceScope resources;
                GetIndString(text, static_cast<SInt16>(id->Integer()), static_cast<SInt16>(index->Integer()));
            }
            result = FromPascal(text);
            // Unlinks the argument list, so that the function and its arguments count as one
            // element for whoever reads the list.
            token.next = arguments->next;
            break;
        }
        case kLayoutFunctionShortVersion:
        case kLayoutFunctionLongVersion:
            result = VersionText(token.value == kLayoutFunctionLongVersion);
            break;
        default:
            ThrowIfFalse(false);
        }
        token.kind = kLayoutString;
        token.value = reinterpret_cast<std::intptr_t>(ResultString(result));
    }

    // The short version is the Pascal string at offset 6 of 'vers' 1, the long one follows it.
    static std::string VersionText(bool longVersion)
    {
        CViewResourceScope resources;
        Handle vers = Get1Resource(FourCC("vers"), 1);
        if (vers == nullptr)
        {
            return {};
        }
        const auto size = static_cast<std::size_t>(GetHandleSize(vers));
        const auto* bytes = reinterpret_cast<const unsigned char*>(*vers);
        std::size_t at = 6;
        // Both the length byte and the text it announces must lie inside the resource; otherwise
        // the version is empty.
        if (size <= at || at + 1 + bytes[at] > size)
        {
            return {};
        }
        if (longVersion)
        {
            // Steps over the short string: with a length of 5 at offset 6, the long string's
            // length byte is at 6 + 1 + 5 = 12.
            at += 1 + bytes[at];
            if (size <= at || at + 1 + bytes[at] > size)
            {
                return {};
            }
        }
        return std::string(reinterpret_cast<const char*>(bytes + at + 1), bytes[at]);
    }

    LayoutReader& m_r;
};

} // namespace

void RegisterViewClass(const char* name, LayoutViewCreator creator)
{
    DefineLayoutKeyword(name, kLayoutViewClass, reinterpret_cast<std::intptr_t>(creator));
}

void RegisterViewClass(const unsigned char* pascalName, LayoutViewCreator creator)
{
    RegisterViewClass(FromPascal(pascalName).c_str(), creator);
}

// A repeated name replaces the earlier entry, and a null name is ignored. The table keeps its own
// copy of the name.
void DefineLayoutKeyword(const char* name, SInt16 kind, std::intptr_t value)
{
    if (name != nullptr)
    {
        KeywordTable()[name] = {kind, value};
    }
}

void DefineLayoutKeyword(const unsigned char* pascalName, SInt16 kind, std::intptr_t value)
{
    DefineLayoutKeyword(FromPascal(pascalName).c_str(), kind, value);
}

// The first call fills the table. When the name is unknown, `token` is left untouched.
bool LookupLayoutKeyword(const std::string& name, LayoutToken& token)
{
    const auto& table = Keywords();
    const auto found = table.find(name);
    if (found == table.end())
    {
        return false;
    }
    token.kind = found->second.kind;
    token.value = found->second.value;
    return true;
}

bool LookupLayoutKeyword(const unsigned char* pascalName, LayoutToken& token)
{
    return LookupLayoutKeyword(FromPascal(pascalName), token);
}

bool ReadLayoutDescription(LayoutReader& reader)
{
    reader.current = nullptr;
    // Reuses the arena from the start, which overwrites the tokens and strings of the previous
    // read.
    reader.arenaNext = 0;
    if (reader.item == nullptr)
    {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(reader.item + 14);
    reader.position = text;
    reader.end = text + reader.item[13];
    try
    {
        TokenReader tokens(reader);
        LayoutToken* first = tokens.ReadAll();
        tokens.Evaluate(first);
        const LayoutToken* marker = first;
        const LayoutToken* viewClass = marker != nullptr ? marker->next : nullptr;
        const LayoutToken* lists = viewClass != nullptr ? viewClass->next : nullptr;
        if (marker == nullptr || marker->kind != kLayoutMarker || viewClass->kind != kLayoutViewClass ||
            lists == nullptr || lists->kind != kLayoutList || lists->next != nullptr ||
            lists->List() == nullptr)
        {
            return false;
        }
        // Each element must be a list, because TakeLayoutArguments takes the value of an element
        // as a list pointer without looking at its kind.
        for (const LayoutToken* list = lists->List(); list != nullptr; list = list->next)
        {
            if (list->kind != kLayoutList)
            {
                return false;
            }
        }
        reader.current = first;
        return true;
    }
    catch (const CDAEError&)
    {
        reader.current = nullptr;
        return false;
    }
}

// Before the first call the cursor must be moved from the marker to the first inner list. Null
// stands for an empty list here, so callers that need arguments have to check for it.
const LayoutToken* TakeLayoutArguments(LayoutReader& reader)
{
    const LayoutToken* list = ThrowIfNull(reader.current);
    reader.current = list->next;
    return list->List();
}
