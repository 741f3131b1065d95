#pragma once

// Finding and opening Audio Units. A component bundle declares its units in its info
// dictionary's "AudioComponents" array, or, in older bundles, in 'thng' resources; the system's
// component registry knows the units that are installed, and opens them by identifier.
//
// Threads: the control thread.

#include "audio/auhost/AUIdentifier.h"
#include "audio/plugin/AudioPlugin.h"
#include "core/CharString.h"
#include "core/DynamicVector.h"

namespace Velto::Audio::AUHost
{

// One unit of a component bundle: its identifier and the name to show.
struct AUComponentListEntry
{
    CAUIdentifier id;
    Core::CCharString name;
};

using AUComponentList = Core::TDynamicVector<AUComponentListEntry>;

// The folder the Audio Unit file dialog shows first.
const char* GetDefaultAUPluginsFolder();

// The kinds of unit a slot can host: effects, music effects, MIDI processors, instruments,
// generators and panners.
bool IsHostableAudioUnitType(std::uint32_t type);

// The installed units that the bundle at the path (UTF-8) declares, in the bundle's order, each
// with the identifier of the installed component. Empty for a null or empty path, a path that is
// no bundle, or a bundle that declares no hostable unit the registry knows.
AUComponentList ListAudioUnitsInBundle(const char* path);

// A new plug-in of the installed component with exactly this identifier, owned by the caller;
// null when there is none, when it does not open, and always for the identifier 0, 0, 0.
Plugin::IAudioPlugin* OpenAudioUnit(const CAUIdentifier& id);

// A component's name split as "Manufacturer: Name". For a listing (`forListing`) only the name
// matters: the text after the first ':' without leading blanks. Otherwise a ':' that is the first
// character does not split, and the manufacturer loses its trailing blanks. Without a split the
// whole text is the name and the manufacturer is empty.
void SplitComponentName(const char* text, bool forListing, Core::CCharString& name,
                        Core::CCharString& manufacturer);

} // namespace Velto::Audio::AUHost
