#pragma once

// The token that tells the host an instance's plug-in window changed size, so that the host sizes
// its own plug-in window to the view rectangle again.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/carbon/MacTypes.h"

namespace VeltoExt::RTASPlugin
{

inline constexpr std::size_t kHostWindowSizeTokenSize = 38;

using CHostWindowSizeToken = std::array<std::uint8_t, kHostWindowSizeTokenSize>;

// The instance's host reference, 'SETV', 'WNRS', 'DGDN', 'Proc', the reference again, two zero
// words, four reserved bytes (left zero) and the record size at byte 36; numbers in host order.
CHostWindowSizeToken MakeHostWindowSizeChangedToken(SInt32 hostReference);

// Posts the token through the DAE's token service; the host's answer, unchanged.
SInt32 PostHostWindowSizeChanged(SInt32 hostReference);

} // namespace VeltoExt::RTASPlugin
