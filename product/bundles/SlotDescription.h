#pragma once

// What a slot of a plug-in core holds, for the bundle's slot exports (a core made for a host of
// the framework's interfaces, or the core of a Pro Tools insert). Private to the bundle.

namespace Velto::Audio::Plugin
{
class CAudioPluginInternalsBase;
class IAudioPlugin;
} // namespace Velto::Audio::Plugin

namespace PluginsFilters
{

// 1 a running plug-in, 0 a reference whose plug-in is missing, -1 nothing (or no such slot).
// `name` (capacity bytes, terminated) receives the plug-in's name, followed by why it is missing.
// `hosted` (may be null) receives the running plug-in, borrowed: the slot's value keeps it until
// the core's state changes. Main thread.
int DescribeCoreSlot(Velto::Audio::Plugin::CAudioPluginInternalsBase& core, int slot, char* name,
                     int capacity, Velto::Audio::Plugin::IAudioPlugin** hosted);

// The blocks for which slot `slot` of the core's chain was muted for NaN or infinity of its own
// making; -1 when the core holds no chain or there is no such slot. Any thread.
long long CountCoreSlotMutes(Velto::Audio::Plugin::CAudioPluginInternalsBase& core, int slot);

} // namespace PluginsFilters
