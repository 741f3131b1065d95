#pragma once

namespace HostTest
{
// The rate and block size the offline host's tests render at.
inline constexpr double kRate = 48000.0;
inline constexpr int kBlock = 256;
} // namespace HostTest
