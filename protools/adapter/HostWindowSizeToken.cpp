/*
 * Builds a fixed 38-byte record in a byte array and dispatches it to the host. The builder can be
 * called alone to get the bytes without sending anything.
 */
#include "protools/adapter/HostWindowSizeToken.h"

#include <cstring>

#include "protools/library/hostlibs/DAEEntries.h"

namespace VeltoExt::RTASPlugin
{

namespace
{

template <typename T> void Store(CHostWindowSizeToken& token, std::size_t at, T value)
{
    // Copied bytewise because a byte array promises no alignment for T; the caller keeps at +
    // sizeof(T) within the token.
    std::memcpy(token.data() + at, &value, sizeof value);
}

} // namespace

CHostWindowSizeToken MakeHostWindowSizeChangedToken(SInt32 hostReference)
{
    // The reserved bytes 32..35 are zero rather than whatever the stack held: they reach the host.
    CHostWindowSizeToken token{};
    Store<SInt32>(token, 0, hostReference);
    Store<OSType>(token, 4, FourCC("SETV"));
    Store<OSType>(token, 8, FourCC("WNRS"));
    Store<OSType>(token, 12, FourCC("DGDN"));
    Store<OSType>(token, 16, FourCC("Proc"));
    Store<SInt32>(token, 20, hostReference);
    Store<SInt32>(token, 24, 0);
    Store<SInt32>(token, 28, 0);
    // A 16-bit field: it fills bytes 36 and 37, the last two.
    Store<SInt16>(token, 36, static_cast<SInt16>(kHostWindowSizeTokenSize));
    return token;
}

SInt32 PostHostWindowSizeChanged(SInt32 hostReference)
{
    CHostWindowSizeToken token = MakeHostWindowSizeChangedToken(hostReference);
    return FicSDSDispatchToken(token.data());
}

} // namespace VeltoExt::RTASPlugin
