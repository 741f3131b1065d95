/*
 * Gives objects their type ids, compares and hashes them by content, and builds strings that may
 * contain NULs. Comparison and hashing both switch on the id from CFGetTypeID. CFEqual starts an
 * empty set of compared pairs and hands it to Equal, which recurses through MembersEqual for the
 * contents of arrays and dictionaries, passing the same set down. CFHash has to follow Equal:
 * whatever compares equal there must hash alike, so a change to one needs a look at the other.
 */
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/corefoundation/CFPropertyListRuntime.h"
#include "platform/corefoundation/CFNumber.h"

namespace
{

enum : CFTypeID
{
    kStringType = 7,
    kDictionaryType = 18,
    kArrayType = 19,
    kDataType = 20,
    kBooleanType = 21,
    kNumberType = 22,
    kURLType = 29,
    kOtherType = 1
};

// Two integers are compared exactly, since as doubles large neighbours such as 9007199254740992
// and 9007199254740993 would become the same. Once a real is involved, both sides are compared as
// doubles, so 3 equals 3.0.
bool NumbersEqual(const CFNumberObject& a, const CFNumberObject& b)
{
    if (!a.isFloat && !b.isFloat)
    {
        return a.integer == b.integer;
    }
    const double x = a.isFloat ? a.real : static_cast<double>(a.integer);
    const double y = b.isFloat ? b.real : static_cast<double>(b.integer);
    return x == y;
}

// Two containers compared once per comparison. Reads of a list whose containers share
// sub-containers meet the same pair of containers again and again: comparing each pair once keeps
// the cost linear in the containers instead of exponential in the depth. A pair met again while it
// is still being compared counts as equal, so containers that hold themselves end the walk; any
// difference is found where it is, and a single difference ends the whole comparison.
struct PairHash
{
    std::size_t operator()(const std::pair<CFTypeRef, CFTypeRef>& pair) const
    {
        const std::size_t a = std::hash<CFTypeRef>()(pair.first);
        return a ^ (std::hash<CFTypeRef>()(pair.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};
using ComparedPairs = std::unordered_set<std::pair<CFTypeRef, CFTypeRef>, PairHash>;

// Declared ahead because MembersEqual and Equal call each other.
bool Equal(CFTypeRef first, CFTypeRef second, ComparedPairs& compared);

// Members of two collections: through the collection's own callback, which for the values of
// property lists is CFEqual and then shares the pairs already compared.
template <typename EqualCallBack>
bool MembersEqual(EqualCallBack equal, const void* a, const void* b, ComparedPairs& compared)
{
    // Identical pointers match even without a callback, and two null members match here although
    // Equal refuses nulls.
    if (a == b)
    {
        return true;
    }
    // A collection without an equality callback compares its members by identity, and the pointers
    // already differ.
    if (equal == nullptr)
    {
        return false;
    }
    // Calling CFEqual through the pointer would start a new, empty set at every level, and
    // containers that hold themselves would then recurse without end.
    if (equal == CFEqual)
    {
        return Equal(a, b, compared);
    }
    return equal(a, b) != 0;
}

} // namespace

extern "C"
{

    CFTypeID CFGetTypeID(CFTypeRef object)
    {
        using CFStandIn::As;
        if (object == nullptr)
        {
            return 0;
        }
        if (As<CFStringObject>(object) != nullptr)
        {
            return kStringType;
        }
        if (As<CFDictionaryObject>(object) != nullptr)
        {
            return kDictionaryType;
        }
        if (As<CFArrayObject>(object) != nullptr)
        {
            return kArrayType;
        }
        if (As<CFDataObject>(object) != nullptr)
        {
            return kDataType;
        }
        if (As<CFBooleanObject>(object) != nullptr)
        {
            return kBooleanType;
        }
        if (As<CFNumberObject>(object) != nullptr)
        {
            return kNumberType;
        }
        if (As<CFURLObject>(object) != nullptr)
        {
            return kURLType;
        }
        return kOtherType;
    }

    CFTypeID CFStringGetTypeID(void) { return kStringType; }
    CFTypeID CFDictionaryGetTypeID(void) { return kDictionaryType; }
    CFTypeID CFArrayGetTypeID(void) { return kArrayType; }
    CFTypeID CFDataGetTypeID(void) { return kDataType; }
    CFTypeID CFBooleanGetTypeID(void) { return kBooleanType; }
    CFTypeID CFNumberGetTypeID(void) { return kNumberType; }
    CFTypeID CFURLGetTypeID(void) { return kURLType; }

    Boolean CFEqual(CFTypeRef first, CFTypeRef second)
    {
        // The set lives for one top-level comparison, so no result outlasts a later change to a
        // container.
        ComparedPairs compared;
        return Equal(first, second, compared);
    }

    // Arrays and dictionaries hash to their number of members. That stays consistent with Equal
    // whatever callbacks they carry, and it ends for containers that hold themselves; the price is
    // that all arrays of the same size collide.
    CFHashCode CFHash(CFTypeRef object)
    {
        using CFStandIn::As;
        if (object == nullptr)
        {
            return 0;
        }
        switch (CFGetTypeID(object))
        {
        case kStringType:
            return std::hash<std::string>()(As<CFStringObject>(object)->utf8);
        case kNumberType:
        {
            // Integers and reals that CFEqual finds equal meet at the same double.
            const auto* number = As<CFNumberObject>(object);
            const double value = number->isFloat ? number->real : static_cast<double>(number->integer);
            // 0.0 and -0.0 compare equal but differ in their bits, so both are given the hash 0.
            return value == 0.0 ? 0 : std::hash<double>()(value);
        }
        case kBooleanType:
            return As<CFBooleanObject>(object)->value ? 1 : 2;
        case kDataType:
        {
            const auto& bytes = As<CFDataObject>(object)->data;
            return std::hash<std::string_view>()(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        case kURLType:
            return std::hash<std::string>()(As<CFURLObject>(object)->path);
        case kArrayType:
            return As<CFArrayObject>(object)->values.size();
        case kDictionaryType:
            return As<CFDictionaryObject>(object)->pairs.size();
        default:
            // Equal treats objects of other types as equal only to themselves, so the address is a
            // fitting hash.
            return std::hash<CFTypeRef>()(object);
        }
    }

} // extern "C"

namespace
{

bool Equal(CFTypeRef first, CFTypeRef second, ComparedPairs& compared)
{
    using CFStandIn::As;
    if (first == nullptr || second == nullptr)
    {
        return false;
    }
    // Identity comes before content: a number holding NaN equals itself here, though NumbersEqual
    // would say no.
    if (first == second)
    {
        return true;
    }
    const CFTypeID type = CFGetTypeID(first);
    if (type != CFGetTypeID(second))
    {
        return false;
    }
    switch (type)
    {
    case kStringType:
        return As<CFStringObject>(first)->utf8 == As<CFStringObject>(second)->utf8;
    case kNumberType:
        return NumbersEqual(*As<CFNumberObject>(first), *As<CFNumberObject>(second));
    case kBooleanType:
        return As<CFBooleanObject>(first)->value == As<CFBooleanObject>(second)->value;
    case kDataType:
        return As<CFDataObject>(first)->data == As<CFDataObject>(second)->data;
    case kURLType:
        return As<CFURLObject>(first)->path == As<CFURLObject>(second)->path;
    case kArrayType:
    {
        const auto& a = As<CFArrayObject>(first)->values;
        const auto& b = As<CFArrayObject>(second)->values;
        if (a.size() != b.size())
        {
            return false;
        }
        // The pair is entered before its members are visited, which is what stops a cycle. Take
        // two separate lists nested 30 deep, each level holding the same child twice: about 30
        // pairs are walked instead of some 2^30.
        if (!compared.emplace(first, second).second)
        {
            return true;
        }
        // The first array's callback decides for both; the second one's is not consulted.
        const CFArrayEqualCallBack equal = As<CFArrayObject>(first)->callBacks.equal;
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            if (!MembersEqual(equal, a[i], b[i], compared))
            {
                return false;
            }
        }
        return true;
    }
    case kDictionaryType:
    {
        const auto* a = As<CFDictionaryObject>(first);
        const auto* b = As<CFDictionaryObject>(second);
        if (a->pairs.size() != b->pairs.size())
        {
            return false;
        }
        if (!compared.emplace(first, second).second)
        {
            return true;
        }
        for (const auto& [key, value] : a->pairs)
        {
            // Find answers the number of pairs when the key is absent. As the sizes are equal and
            // keys are distinct within a dictionary, finding each key of `a` in `b` is enough, and
            // no second pass from `b` is needed. The order of the pairs does not matter.
            const std::size_t at = b->Find(key);
            if (at == b->pairs.size())
            {
                return false;
            }
            if (!MembersEqual(a->valueCallBacks.equal, value, b->pairs[at].second, compared))
            {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

namespace CFStandIn
{

// Makes a string from a counted run of bytes, keeping NULs inside it; null when a piece between
// NULs is not valid UTF-8. Cutting at NULs cannot split a valid character, since no multi-byte
// sequence contains a zero byte. The caller owns the result.
CFStringRef MakeString(const char* bytes, std::size_t length)
{
    // CFStringCreateWithCString validates UTF-8 but stops at a NUL; check the bytes piecewise.
    std::size_t start = 0;
    // `<=` lets an empty text, or the empty piece after a final NUL, pass through once. For the
    // three bytes a, NUL, b the pieces are [0,1) and [2,3); then `start` is 4 and the loop ends.
    while (start <= length)
    {
        const void* nul = std::memchr(bytes + start, '\0', length - start);
        const std::size_t end = nul == nullptr ? length : static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
        std::string piece(bytes + start, end - start);
        CFStringRef check = CFStringCreateWithCString(nullptr, piece.c_str(), kCFStringEncodingUTF8);
        if (check == nullptr)
        {
            return nullptr;
        }
        CFRelease(check);
        start = end + 1;
    }
    // Built directly from the counted bytes, because CFStringCreateWithCString would cut the text
    // at its first NUL.
    return new CFStringObject(bytes, length);
}

} // namespace CFStandIn
