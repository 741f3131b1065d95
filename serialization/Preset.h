#pragma once

// One preset of any kind, as the preset lists and menus show it: a preset file, a filter's
// built-in preset, or a hosted plug-in's preset.
//
// Threads: the thread that applies presets (the GUI, or the host's preset calls).

namespace Velto::Audio::Plugin
{

class IPreset
{
public:
    // The name shown in preset lists; never null.
    virtual const char* GetName() const = 0;
    // Applies the preset; false when it could not be applied, and then nothing changed.
    virtual bool Load() = 0;
    virtual ~IPreset() = default;
};

} // namespace Velto::Audio::Plugin
