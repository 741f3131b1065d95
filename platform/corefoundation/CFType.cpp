#include <cstring>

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
        using CFStandIn::As;
        if (first == nullptr || second == nullptr)
        {
            return false;
        }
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
            const CFArrayEqualCallBack equal = As<CFArrayObject>(first)->callBacks.equal;
            for (std::size_t i = 0; i < a.size(); ++i)
            {
                if (a[i] != b[i] && (equal == nullptr || !equal(a[i], b[i])))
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
            for (const auto& [key, value] : a->pairs)
            {
                const std::size_t at = b->Find(key);
                if (at == b->pairs.size())
                {
                    return false;
                }
                const void* other = b->pairs[at].second;
                if (other != value && (a->valueCallBacks.equal == nullptr || !a->valueCallBacks.equal(value, other)))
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

} // extern "C"

namespace CFStandIn
{

CFStringRef MakeString(const char* bytes, std::size_t length)
{
    // CFStringCreateWithCString validates UTF-8 but stops at a NUL; check the bytes piecewise.
    std::size_t start = 0;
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
    return new CFStringObject(bytes, length);
}

} // namespace CFStandIn
