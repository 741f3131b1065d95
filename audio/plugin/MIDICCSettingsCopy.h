#pragma once

// Copies MIDI CC assignments between two lists of settings, element by element up to the shorter
// list; the lists keep their sizes. Each target setting notifies its own changed event for the
// fields that change.
//
// Threads: as the settings' setters: off the audio thread.

#include "core/VectorInterfaces.h"

namespace Velto::Audio::Plugin
{

class IMIDICCSetting;

// Type, channel, MIDI enabled, automation enabled, number, curve, maximum and minimum.
void CopyMIDICCSettings(const Containers::IConstVector<IMIDICCSetting>& source,
                        Containers::IVector<IMIDICCSetting>& target);

} // namespace Velto::Audio::Plugin
