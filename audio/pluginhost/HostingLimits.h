#pragma once

// The sizes the product's hosting tables are built for. Stored tables are read against them:
// nothing the product writes exceeds them, so a larger stored count is damaged or hostile input.

namespace Velto::Audio::PluginHost
{

// "Control 01" to "Control 40".
inline constexpr int kControlsCount = 40;
// Slots of the 8 x 8 grid (slot index = column x 8 + row).
inline constexpr int kPluginSlotsCount = 64;
// Port 0 is the host's MIDI, ports 1 to 16 internal buses.
inline constexpr int kMIDIPortsCount = 17;
// A connection's channel: 0 (all channels) or 1 to 16.
inline constexpr int kMIDIChannelChoices = 17;
// The most connections a stored routing table may hold.
inline constexpr int kMaxMIDIConnections = kMIDIPortsCount * kPluginSlotsCount * kMIDIChannelChoices;

} // namespace Velto::Audio::PluginHost
