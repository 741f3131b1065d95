#include "scripting/containers/ScriptStringType.h"

#include "scripting/containers/ScriptArray.h"
#include "scripting/budgets/ScriptMemory.h"
#include "scripting/budgets/ScriptNativeCalls.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string.h>
#include <string>
#include <string_view>
#include <vector>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

// Named, not anonymous: the constants' table of the factory below is made of these strings.
namespace ScriptStrings
{

// The characters of the scripts' strings are taken through this allocator, which charges the
// memory budget of the engine at work on the thread (ScriptMemory.h) and refuses, while a script
// runs, what does not fit; the operations below catch the refusal and end the script with its
// message. Without state, the allocator leaves the string's layout that of std::string, which the
// application's functions and AngelScript's add-ons take the scripts' strings for; it takes and
// gives its memory as std::allocator does, so a string made by either is freed by the other.
// Being this file's own type, its members are compiled here only: nothing of another file's
// checks runs on the strings AngelScript keeps at addresses aligned to 4 bytes.
template <class T> struct CBudgetedAllocator
{
    using value_type = T;

    CBudgetedAllocator() = default;
    template <class U> CBudgetedAllocator(const CBudgetedAllocator<U>&) {}

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (CScriptMemoryBudget* budget = CScriptMemoryScope::Current())
        {
            if (!IsScriptRunning())
                budget->Charge(bytes);
            else if (!budget->TryCharge(bytes))
                throw std::bad_alloc();
        }
        return static_cast<T*>(::operator new(bytes));
    }

    void deallocate(T* block, std::size_t count)
    {
        if (CScriptMemoryBudget* budget = CScriptMemoryScope::Current())
            budget->Give(count * sizeof(T));
        ::operator delete(block);
    }

    template <class U> bool operator==(const CBudgetedAllocator<U>&) const { return true; }
};

using string = std::basic_string<char, std::char_traits<char>, CBudgetedAllocator<char>>;
static_assert(sizeof(string) == sizeof(std::string) && alignof(string) == alignof(std::string),
              "the scripts' strings are taken for std::string by the application");

} // namespace ScriptStrings

using ScriptStrings::string;

class CScriptStringFactory final : public asIStringFactory
{
public:
    // Constants belong to the engine's code, not to what its scripts hold: never charged.
    const void* GetStringConstant(const char* data, asUINT length) override
    {
        const CScriptMemoryScope uncharged(nullptr);
        auto [entry, added] = m_constants.try_emplace(string(data, length), 0);
        ++entry->second;
        return &entry->first;
    }

    int ReleaseStringConstant(const void* text) override
    {
        const CScriptMemoryScope uncharged(nullptr);
        if (text == nullptr)
            return asERROR;
        auto found = m_constants.find(*static_cast<const string*>(text));
        if (found == m_constants.end())
            return asERROR;
        if (--found->second == 0)
            m_constants.erase(found);
        return asSUCCESS;
    }

    int GetRawStringData(const void* text, char* data, asUINT* length) const override
    {
        if (text == nullptr)
            return asERROR;
        const auto& value = *static_cast<const string*>(text);
        if (length != nullptr)
            *length = static_cast<asUINT>(value.size());
        if (data != nullptr)
            std::memcpy(data, value.data(), value.size());
        return asSUCCESS;
    }

    ~CScriptStringFactory() override
    {
        const CScriptMemoryScope uncharged(nullptr);
        m_constants.clear();
    }

private:
    std::map<string, int> m_constants; // text, references
};

CScriptStringFactory* CreateScriptStringFactory()
{
    return new CScriptStringFactory();
}

void DeleteScriptStringFactory(CScriptStringFactory* factory)
{
    delete factory;
}

namespace
{

void SetScriptException(const char* text)
{
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(text);
}

// Runs an operation that may take memory: a refusal of the budget (or a failure of the system's
// memory) ends the script with the budget's message instead of leaving the operation by an
// exception.
template <class Operation> bool Guarded(Operation&& operation)
{
    try
    {
        operation();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        SetScriptException(kMemoryBudgetException);
    }
    catch (const std::length_error&)
    {
        SetScriptException(kMemoryBudgetException);
    }
    return false;
}

// Counts a native's work on that many bytes against the run's time budget; false once the run
// ended on it (the native returns at once).
bool ChargeBytes(std::size_t bytes)
{
    return ChargeNativeWork(bytes / 8 + 1);
}

// The first place at or after `from` where the needle starts, in time linear in both (glibc's
// memmem is a two-way search), or npos.
std::size_t FindForward(std::string_view text, std::string_view needle, std::size_t from)
{
    if (from > text.size() || needle.size() > text.size() - from)
        return string::npos;
    if (needle.empty())
        return from;
    ChargeBytes(text.size() - from + needle.size());
    const void* at = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : string::npos;
}

// The last place at or before `last` where the needle starts, or npos: a short needle is compared
// at every place (a few bytes each), a long one found by a forward search over both reversed.
std::size_t FindBackward(std::string_view text, std::string_view needle, std::size_t last)
{
    if (needle.size() > text.size())
        return string::npos;
    const std::size_t latest = std::min(last, text.size() - needle.size());
    if (needle.empty())
        return latest;
    constexpr std::size_t kShortNeedle = 32;
    if (needle.size() <= kShortNeedle)
    {
        ChargeBytes((latest + 1) * needle.size());
        for (std::size_t at = latest + 1; at-- > 0;)
            if (text[at] == needle[0] && std::memcmp(text.data() + at, needle.data(), needle.size()) == 0)
                return at;
        return string::npos;
    }
    const std::size_t end = latest + needle.size();
    std::string reversedText(text.rbegin() + static_cast<std::ptrdiff_t>(text.size() - end), text.rend());
    std::string reversedNeedle(needle.rbegin(), needle.rend());
    const std::size_t found = FindForward(reversedText, reversedNeedle, 0);
    return found == string::npos ? string::npos : end - found - needle.size();
}

// The bytes of a set, for the searches of any byte of a set: a table read once per byte of text.
struct SByteSet
{
    explicit SByteSet(std::string_view set)
    {
        for (const char c : set)
            member[static_cast<unsigned char>(c)] = true;
        ChargeBytes(set.size());
    }
    bool member[256] = {};
};

// The first place at or after `from` whose byte is (or is not) in the set.
std::size_t FindOf(std::string_view text, std::string_view set, std::size_t from, bool in)
{
    const SByteSet bytes(set);
    if (from >= text.size())
        return string::npos;
    ChargeBytes(text.size() - from);
    for (std::size_t at = from; at < text.size(); ++at)
        if (bytes.member[static_cast<unsigned char>(text[at])] == in)
            return at;
    return string::npos;
}

// The last place at or before `last` whose byte is (or is not) in the set.
std::size_t FindLastOfSet(std::string_view text, std::string_view set, std::size_t last, bool in)
{
    const SByteSet bytes(set);
    if (text.empty())
        return string::npos;
    const std::size_t latest = std::min(last, text.size() - 1);
    ChargeBytes(latest + 1);
    for (std::size_t at = latest + 1; at-- > 0;)
        if (bytes.member[static_cast<unsigned char>(text[at])] == in)
            return at;
    return string::npos;
}

// ---------------------------------------------------------------------------------------------
// Behaviours and methods

void Construct(string* self)
{
    new (self) string();
}

void CopyConstruct(const string& other, string* self)
{
    new (self) string();
    Guarded([&] { *self = other; });
    ChargeBytes(other.size());
}

void Destruct(string* self)
{
    self->~string();
}

string& Assign(const string& other, string& self)
{
    Guarded([&] { self = other; });
    ChargeBytes(other.size());
    return self;
}

string& AddAssign(const string& other, string& self)
{
    Guarded([&] { self += other; });
    ChargeBytes(other.size());
    return self;
}

string Add(const string& other, const string& self)
{
    string result;
    Guarded([&] {
        result.reserve(self.size() + other.size());
        result.append(self).append(other);
    });
    ChargeBytes(result.size());
    return result;
}

bool Equals(const string& other, const string& self)
{
    ChargeBytes(std::min(self.size(), other.size()));
    return self == other;
}

int Compare(const string& other, const string& self)
{
    ChargeBytes(std::min(self.size(), other.size()));
    const int cmp = self.compare(other);
    return cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
}

asUINT Length(const string& self)
{
    return static_cast<asUINT>(self.size());
}

void Resize(asUINT size, string& self)
{
    Guarded([&] { self.resize(size); });
    ChargeBytes(size);
}

bool IsEmpty(const string& self)
{
    return self.empty();
}

char* CharAt(asUINT index, string& self)
{
    if (index >= self.size())
    {
        SetScriptException("Out of range");
        return nullptr;
    }
    return &self[index];
}

// Numbers as text: the stream formats of the standard add-on, in the classic locale.
template <class T> string NumberText(T value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    const std::string text = stream.str();
    return string(text.data(), text.size());
}

string BoolText(bool value)
{
    return value ? "true" : "false";
}

template <class T, string (*Text)(T)> string& AssignValue(T value, string& self)
{
    return Assign(Text(value), self);
}

template <class T, string (*Text)(T)> string& AddAssignValue(T value, string& self)
{
    return AddAssign(Text(value), self);
}

template <class T, string (*Text)(T)> string AddValue(T value, const string& self)
{
    return Add(Text(value), self);
}

template <class T, string (*Text)(T)> string AddValueRight(T value, const string& self)
{
    return Add(self, Text(value));
}

string Substring(asUINT start, int count, const string& self)
{
    string result;
    if (start >= self.size() || count == 0)
        return result;
    const std::size_t length = count < 0 ? string::npos : static_cast<std::size_t>(count);
    Guarded([&] { result.assign(self, start, length); });
    ChargeBytes(result.size());
    return result;
}

// The searches answer an int, -1 for none, as the add-on's do; a negative start of the backward
// ones means from the end.
int FindFirst(const string& sub, asUINT start, const string& self)
{
    return static_cast<int>(FindForward(self, sub, start));
}

int FindFirstOf(const string& sub, asUINT start, const string& self)
{
    return static_cast<int>(FindOf(self, sub, start, true));
}

int FindFirstNotOf(const string& sub, asUINT start, const string& self)
{
    return static_cast<int>(FindOf(self, sub, start, false));
}

int FindLast(const string& sub, int start, const string& self)
{
    return static_cast<int>(FindBackward(self, sub, static_cast<std::size_t>(start)));
}

int FindLastOf(const string& sub, int start, const string& self)
{
    return static_cast<int>(FindLastOfSet(self, sub, static_cast<std::size_t>(start), true));
}

int FindLastNotOf(const string& sub, int start, const string& self)
{
    return static_cast<int>(FindLastOfSet(self, sub, static_cast<std::size_t>(start), false));
}

void Insert(asUINT position, const string& other, string& self)
{
    if (position > self.size())
    {
        SetScriptException("Out of range");
        return;
    }
    Guarded([&] { self.insert(position, other); });
    ChargeBytes(self.size());
}

void Erase(asUINT position, int count, string& self)
{
    if (position > self.size())
    {
        SetScriptException("Out of range");
        return;
    }
    self.erase(position, count < 0 ? string::npos : static_cast<std::size_t>(count));
    ChargeBytes(self.size() - position);
}

CScriptArrayObject* Split(const string& delimiter, const string& self)
{
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr)
        return nullptr;
    asITypeInfo* type = context->GetEngine()->GetTypeInfoByDecl("array<string>");
    CScriptArrayObject* parts = CScriptArrayObject::Create(type);
    if (parts == nullptr)
        return nullptr;
    const std::string_view text(self.data(), self.size());
    const std::string_view separator(delimiter.data(), delimiter.size());
    // The parts are counted first, so that the array is made at its length in one go (one element
    // at a time would copy it at every step); an empty delimiter would find itself everywhere: the
    // text stays whole.
    asUINT count = 1;
    if (!separator.empty())
    {
        for (std::size_t at = FindForward(text, separator, 0); at != string::npos;
             at = FindForward(text, separator, at + separator.size()))
        {
            ++count;
            if (count == 0xFFFFFFFFu || !ChargeBytes(separator.size()))
                return parts;
        }
    }
    // Making the elements may fail for the budget: it has set the script's exception then.
    if (!parts->Resize(count))
        return parts;
    std::size_t from = 0;
    for (asUINT i = 0; i < count; ++i)
    {
        const std::size_t at = i + 1 < count ? FindForward(text, separator, from) : text.size();
        const std::string_view part = text.substr(from, at - from);
        if (!Guarded([&] { static_cast<string*>(parts->At(i))->assign(part.data(), part.size()); }) ||
            !ChargeBytes(part.size() + 32))
            break;
        from = at + separator.size();
    }
    return parts;
}

string Join(const CScriptArrayObject& parts, const string& delimiter)
{
    string result;
    Guarded([&] {
        const asUINT count = parts.GetSize();
        std::size_t size = 0;
        for (asUINT i = 0; i < count; ++i)
            size += static_cast<const string*>(parts.At(i))->size() + (i > 0 ? delimiter.size() : 0);
        result.reserve(size);
        for (asUINT i = 0; i < count; ++i)
        {
            if (i > 0)
                result += delimiter;
            result += *static_cast<const string*>(parts.At(i));
        }
        ChargeBytes(size + std::size_t{count} * 32);
    });
    return result;
}

// ---------------------------------------------------------------------------------------------
// Formatting and parsing, as the standard add-on does them but without the process locale

struct SFormatOptions
{
    bool left = false;
    bool zeros = false;
    bool plus = false;
    bool space = false;
    bool hexSmall = false;
    bool hexLarge = false;
    bool exponentSmall = false;
    bool exponentLarge = false;

    explicit SFormatOptions(const string& options)
        : left(options.find('l') != string::npos), zeros(options.find('0') != string::npos),
          plus(options.find('+') != string::npos), space(options.find(' ') != string::npos),
          hexSmall(options.find('h') != string::npos), hexLarge(options.find('H') != string::npos),
          exponentSmall(options.find('e') != string::npos), exponentLarge(options.find('E') != string::npos)
    {
    }
};

// The digits with the sign and the padding the options ask for, at least `width` characters.
string Pad(std::string_view digits, bool negative, const SFormatOptions& options, asUINT width, bool mayPadZeros)
{
    const char* sign = negative ? "-" : options.plus ? "+" : options.space ? " " : "";
    const std::size_t signLength = std::strlen(sign);
    const std::size_t length = signLength + digits.size();
    const std::size_t total = std::max<std::size_t>(length, width);
    string out;
    Guarded([&] {
        out.reserve(total);
        const std::size_t fill = total - length;
        if (options.left)
            out.append(sign).append(digits.data(), digits.size()).append(fill, ' ');
        else if (options.zeros && mayPadZeros)
            out.append(sign).append(fill, '0').append(digits.data(), digits.size());
        else
            out.append(fill, ' ').append(sign).append(digits.data(), digits.size());
    });
    ChargeBytes(out.size());
    return out;
}

string FormatInteger(std::uint64_t magnitude, bool negative, const string& optionText, asUINT width)
{
    const SFormatOptions options(optionText);
    char digits[32];
    const int base = options.hexSmall || options.hexLarge ? 16 : 10;
    const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), magnitude, base);
    if (options.hexLarge && !options.hexSmall)
        std::transform(digits, end, digits, [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    // Hexadecimal shows the bits of the number, as printf's %llx does.
    return Pad(std::string_view(digits, static_cast<std::size_t>(end - digits)), negative && base == 10, options, width,
               true);
}

string FormatInt(asINT64 value, const string& options, asUINT width)
{
    const bool hex = options.find('h') != string::npos || options.find('H') != string::npos;
    const auto bits = static_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = hex || value >= 0 ? bits : ~bits + 1;
    return FormatInteger(magnitude, value < 0, options, width);
}

string FormatUInt(asQWORD value, const string& options, asUINT width)
{
    return FormatInteger(value, false, options, width);
}

constexpr asUINT kMaxFractionDigits = 1100;

string FormatFloat(double value, const string& optionText, asUINT width, asUINT precision)
{
    const SFormatOptions options(optionText);
    const std::chars_format format =
        options.exponentSmall || options.exponentLarge ? std::chars_format::scientific : std::chars_format::fixed;
    const double magnitude = std::signbit(value) ? -value : value;
    // Beyond 1,100 digits after the point a double has nothing left to show (a larger precision is
    // taken as 1,100); the longest fixed text of a double has 309 digits before the point.
    const int digitsAfter = static_cast<int>(std::min<asUINT>(precision, kMaxFractionDigits));
    std::string digits(static_cast<std::size_t>(digitsAfter) + 330, '\0');
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude, format, digitsAfter);
    digits.resize(error == std::errc() ? static_cast<std::size_t>(end - digits.data()) : 0);
    if (options.exponentLarge && !options.exponentSmall)
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return Pad(digits, std::signbit(value) && !std::isnan(value), options, width, std::isfinite(value));
}

std::uint64_t ParseDigits(const char*& at, const char* end, asUINT base)
{
    const char* const start = at;
    std::uint64_t result = 0;
    for (; at < end; ++at)
    {
        const char c = *at;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        // Wraps around like the add-on's arithmetic, without overflowing a signed number.
        result = result * base + static_cast<std::uint64_t>(digit);
    }
    ChargeBytes(static_cast<std::size_t>(at - start));
    return result;
}

asINT64 ParseInt(const string& text, asUINT base, asUINT* byteCount)
{
    if (base != 10 && base != 16)
    {
        if (byteCount != nullptr)
            *byteCount = 0;
        return 0;
    }
    const char* at = text.data();
    const char* end = at + text.size();
    bool negative = false;
    if (at < end && (*at == '-' || *at == '+'))
        negative = *at++ == '-';
    std::uint64_t value = ParseDigits(at, end, base);
    if (negative)
        value = ~value + 1;
    if (byteCount != nullptr)
        *byteCount = static_cast<asUINT>(at - text.data());
    return static_cast<asINT64>(value);
}

asQWORD ParseUInt(const string& text, asUINT base, asUINT* byteCount)
{
    if (base != 10 && base != 16)
    {
        if (byteCount != nullptr)
            *byteCount = 0;
        return 0;
    }
    const char* at = text.data();
    const std::uint64_t value = ParseDigits(at, text.data() + text.size(), base);
    if (byteCount != nullptr)
        *byteCount = static_cast<asUINT>(at - text.data());
    return value;
}

double ParseFloat(const string& text, asUINT* byteCount)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* at = begin;
    if (at < end && *at == '+')
        ++at;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(at, end, value, std::chars_format::general);
    ChargeBytes(static_cast<std::size_t>(stop - at));
    const bool read = error == std::errc() || error == std::errc::result_out_of_range;
    if (byteCount != nullptr)
        *byteCount = read ? static_cast<asUINT>(stop - begin) : 0;
    return read ? value : 0.0;
}

} // namespace

bool SetScriptStringText(void* text, std::string_view value)
{
    return text != nullptr && Guarded([&] { static_cast<string*>(text)->assign(value.data(), value.size()); });
}

bool RegisterScriptString(asIScriptEngine* engine, CScriptStringFactory& constants)
{
    const auto ok = [](int r) { return r >= 0; };
    bool r = ok(engine->RegisterObjectType("string", sizeof(string), asOBJ_VALUE | asGetTypeTraits<string>()));
    r = r && ok(engine->RegisterStringFactory("string", &constants));
    const auto behaviour = [&](asEBehaviours kind, const char* declaration, const asSFuncPtr& function) {
        r = r && ok(engine->RegisterObjectBehaviour("string", kind, declaration, function, asCALL_CDECL_OBJLAST));
    };
    const auto method = [&](const char* declaration, const asSFuncPtr& function) {
        r = r && ok(engine->RegisterObjectMethod("string", declaration, function, asCALL_CDECL_OBJLAST));
    };
    const auto global = [&](const char* declaration, const asSFuncPtr& function) {
        r = r && ok(engine->RegisterGlobalFunction(declaration, function, asCALL_CDECL));
    };
    behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Construct));
    behaviour(asBEHAVE_CONSTRUCT, "void f(const string &in)", asFUNCTION(CopyConstruct));
    behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Destruct));
    method("string &opAssign(const string &in)", asFUNCTION(Assign));
    method("string &opAddAssign(const string &in)", asFUNCTION(AddAssign));
    method("bool opEquals(const string &in) const", asFUNCTION(Equals));
    method("int opCmp(const string &in) const", asFUNCTION(Compare));
    method("string opAdd(const string &in) const", asFUNCTION(Add));
    method("uint length() const", asFUNCTION(Length));
    method("void resize(uint)", asFUNCTION(Resize));
    method("bool isEmpty() const", asFUNCTION(IsEmpty));
    method("uint8 &opIndex(uint)", asFUNCTION(CharAt));
    method("const uint8 &opIndex(uint) const", asFUNCTION(CharAt));

    method("string &opAssign(double)", asFUNCTION((AssignValue<double, NumberText<double>>)));
    method("string &opAddAssign(double)", asFUNCTION((AddAssignValue<double, NumberText<double>>)));
    method("string opAdd(double) const", asFUNCTION((AddValue<double, NumberText<double>>)));
    method("string opAdd_r(double) const", asFUNCTION((AddValueRight<double, NumberText<double>>)));
    method("string &opAssign(float)", asFUNCTION((AssignValue<float, NumberText<float>>)));
    method("string &opAddAssign(float)", asFUNCTION((AddAssignValue<float, NumberText<float>>)));
    method("string opAdd(float) const", asFUNCTION((AddValue<float, NumberText<float>>)));
    method("string opAdd_r(float) const", asFUNCTION((AddValueRight<float, NumberText<float>>)));
    method("string &opAssign(int64)", asFUNCTION((AssignValue<asINT64, NumberText<asINT64>>)));
    method("string &opAddAssign(int64)", asFUNCTION((AddAssignValue<asINT64, NumberText<asINT64>>)));
    method("string opAdd(int64) const", asFUNCTION((AddValue<asINT64, NumberText<asINT64>>)));
    method("string opAdd_r(int64) const", asFUNCTION((AddValueRight<asINT64, NumberText<asINT64>>)));
    method("string &opAssign(uint64)", asFUNCTION((AssignValue<asQWORD, NumberText<asQWORD>>)));
    method("string &opAddAssign(uint64)", asFUNCTION((AddAssignValue<asQWORD, NumberText<asQWORD>>)));
    method("string opAdd(uint64) const", asFUNCTION((AddValue<asQWORD, NumberText<asQWORD>>)));
    method("string opAdd_r(uint64) const", asFUNCTION((AddValueRight<asQWORD, NumberText<asQWORD>>)));
    method("string &opAssign(bool)", asFUNCTION((AssignValue<bool, BoolText>)));
    method("string &opAddAssign(bool)", asFUNCTION((AddAssignValue<bool, BoolText>)));
    method("string opAdd(bool) const", asFUNCTION((AddValue<bool, BoolText>)));
    method("string opAdd_r(bool) const", asFUNCTION((AddValueRight<bool, BoolText>)));

    method("string substr(uint start = 0, int count = -1) const", asFUNCTION(Substring));
    method("int findFirst(const string &in, uint start = 0) const", asFUNCTION(FindFirst));
    method("int findFirstOf(const string &in, uint start = 0) const", asFUNCTION(FindFirstOf));
    method("int findFirstNotOf(const string &in, uint start = 0) const", asFUNCTION(FindFirstNotOf));
    method("int findLast(const string &in, int start = -1) const", asFUNCTION(FindLast));
    method("int findLastOf(const string &in, int start = -1) const", asFUNCTION(FindLastOf));
    method("int findLastNotOf(const string &in, int start = -1) const", asFUNCTION(FindLastNotOf));
    method("void insert(uint pos, const string &in other)", asFUNCTION(Insert));
    method("void erase(uint pos, int count = -1)", asFUNCTION(Erase));
    method("array<string>@ split(const string &in) const", asFUNCTION(Split));

    global("string formatInt(int64 val, const string &in options = \"\", uint width = 0)", asFUNCTION(FormatInt));
    global("string formatUInt(uint64 val, const string &in options = \"\", uint width = 0)", asFUNCTION(FormatUInt));
    global("string formatFloat(double val, const string &in options = \"\", uint width = 0, uint precision = 0)",
           asFUNCTION(FormatFloat));
    global("int64 parseInt(const string &in, uint base = 10, uint &out byteCount = 0)", asFUNCTION(ParseInt));
    global("uint64 parseUInt(const string &in, uint base = 10, uint &out byteCount = 0)", asFUNCTION(ParseUInt));
    global("double parseFloat(const string &in, uint &out byteCount = 0)", asFUNCTION(ParseFloat));
    global("string join(const array<string> &in, const string &in)", asFUNCTION(Join));
    return r;
}

} // namespace Velto::AngelScriptEngine
