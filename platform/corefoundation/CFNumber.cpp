/*
 * Makes number objects from raw memory and reads them back as a requested type. CFNumberCreate
 * widens integers to 64 bits and reals to double, so the type named at creation is not kept.
 * CFNumberGetValue converts the other way, through StoreInteger for integer targets and in place
 * for reals, and its result tells whether the conversion was judged exact. The two shared boolean
 * objects also live here, behind kCFBooleanTrue and kCFBooleanFalse.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/corefoundation/CFNumber.h"
#include "platform/corefoundation/CFPropertyListRuntime.h"

namespace
{

CFBooleanObject g_true(true);
CFBooleanObject g_false(false);

template <typename T>
T Load(const void* p)
{
    T value;
    // Copying bytes lets the caller pass an unaligned pointer; sizeof(T) readable bytes must be
    // there.
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
void Store(void* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

// Integer target: exact when the value fits and has no fraction.
template <typename T>
bool StoreInteger(const CFNumberObject& n, void* out)
{
    if (!n.isFloat)
    {
        const std::int64_t v = n.integer;
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        {
            // Out of range clamps to the nearer limit: 300 read as an 8-bit integer stores 127,
            // -300 stores -128, and both return false.
            Store<T>(out, v < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max());
            return false;
        }
        Store<T>(out, static_cast<T>(v));
        return true;
    }
    const double r = n.real;
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    // One past the maximum is a power of two, so a double holds it exactly: 128 for 8 bits. The
    // 64-bit maximum itself would round up to 2^63, and a test against it would let 2^63 through
    // to an overflowing cast.
    const double highExclusive = std::ldexp(1.0, std::numeric_limits<T>::digits);
    // NaN fails both range comparisons, so it needs its own test; it stores 0.
    if (std::isnan(r) || r < low || r >= highExclusive)
    {
        Store<T>(out, std::isnan(r) ? T(0) : (r < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max()));
        return false;
    }
    // Truncation goes toward zero: 2.7 stores 2 and returns false, 2.0 stores 2 and returns true.
    const double t = std::trunc(r);
    Store<T>(out, static_cast<T>(t));
    return t == r;
}

} // namespace

extern "C"
{

    const CFBooleanRef kCFBooleanTrue = &g_true;
    const CFBooleanRef kCFBooleanFalse = &g_false;

    Boolean CFBooleanGetValue(CFBooleanRef boolean)
    {
        return boolean != nullptr && boolean->value;
    }

    CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
    {
        if (valuePtr == nullptr)
        {
            return nullptr;
        }
        switch (theType)
        {
        case kCFNumberSInt8Type:
        case kCFNumberCharType:
            // The cast picks the constructor: a narrower integer converts equally well to
            // std::int64_t and to double, so the call would be ambiguous without it.
            return new CFNumberObject(static_cast<std::int64_t>(Load<std::int8_t>(valuePtr)));
        case kCFNumberSInt16Type:
        case kCFNumberShortType:
            return new CFNumberObject(static_cast<std::int64_t>(Load<std::int16_t>(valuePtr)));
        case kCFNumberSInt32Type:
        case kCFNumberIntType:
            return new CFNumberObject(static_cast<std::int64_t>(Load<std::int32_t>(valuePtr)));
        case kCFNumberSInt64Type:
        case kCFNumberLongType:
        case kCFNumberLongLongType:
        case kCFNumberCFIndexType:
            return new CFNumberObject(Load<std::int64_t>(valuePtr));
        case kCFNumberFloat32Type:
        case kCFNumberFloatType:
            return new CFNumberObject(static_cast<double>(Load<float>(valuePtr)));
        case kCFNumberFloat64Type:
        case kCFNumberDoubleType:
            return new CFNumberObject(Load<double>(valuePtr));
        default:
            return nullptr;
        }
    }

    CFNumberType CFNumberGetType(CFNumberRef number)
    {
        return number->isFloat ? kCFNumberFloat64Type : kCFNumberSInt64Type;
    }

    Boolean CFNumberIsFloatType(CFNumberRef number)
    {
        return number->isFloat;
    }

    Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr)
    {
        if (number == nullptr || valuePtr == nullptr)
        {
            return false;
        }
        switch (theType)
        {
        case kCFNumberSInt8Type:
        case kCFNumberCharType:
            return StoreInteger<std::int8_t>(*number, valuePtr);
        case kCFNumberSInt16Type:
        case kCFNumberShortType:
            return StoreInteger<std::int16_t>(*number, valuePtr);
        case kCFNumberSInt32Type:
        case kCFNumberIntType:
            return StoreInteger<std::int32_t>(*number, valuePtr);
        case kCFNumberSInt64Type:
        case kCFNumberLongType:
        case kCFNumberLongLongType:
        case kCFNumberCFIndexType:
            return StoreInteger<std::int64_t>(*number, valuePtr);
        case kCFNumberFloat32Type:
        case kCFNumberFloatType:
        {
            const double v = number->isFloat ? number->real : static_cast<double>(number->integer);
            const float f = static_cast<float>(v);
            Store<float>(valuePtr, f);
            // Narrowing the double 0.1 to float changes it, so that returns false. NaN never
            // equals itself and is accepted separately.
            return static_cast<double>(f) == v || std::isnan(v);
        }
        case kCFNumberFloat64Type:
        case kCFNumberDoubleType:
        {
            const double v = number->isFloat ? number->real : static_cast<double>(number->integer);
            Store<double>(valuePtr, v);
            // Converting back exposes rounding: 2^53 + 1 becomes 2^53 as a double, so the
            // comparison fails.
            return number->isFloat || static_cast<std::int64_t>(v) == number->integer;
        }
        default:
            return false;
        }
    }

} // extern "C"
