#pragma once

// The keys of an Audio Unit's state record, in the order the adapter writes them. A record kept
// for a unit that is not installed is written back in the same order.

namespace Velto::Audio::AUHost
{

inline constexpr const char* kKeyVersion = "version";
inline constexpr const char* kKeyBypassed = "bypassed";
inline constexpr const char* kKeyType = "auId.type";
inline constexpr const char* kKeySubType = "auId.subType";
inline constexpr const char* kKeyManufacturer = "auId.manufacturer";
inline constexpr const char* kKeyChunk = "chunk";

inline constexpr const char* kStateKeys[] = {kKeyVersion, kKeyBypassed,     kKeyType,
                                             kKeySubType, kKeyManufacturer, kKeyChunk};

} // namespace Velto::Audio::AUHost
