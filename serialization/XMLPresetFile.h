#pragma once

// A preset file: an XML document whose root element "Preset" holds the whole plug-in state in the
// attribute layout, the same document as the host's state chunk. The preset's name is the file
// name without its folder and extension ("Warm.Pad.preset" is the preset "Warm.Pad"); only names
// ending exactly in ".preset" are preset files.
//
// Reading refuses a document of another kind (another root element, or no integer "version" on the
// root) instead of applying it: applied as a full state, such a document would reset every value to
// its default. Writing goes through a temporary file in the same folder and a rename, so a failed
// save leaves the old file.
//
// Threads: the thread that applies presets; the presets manager serialises selection and paths.

#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/Path.h"
#include "serialization/Preset.h"

#include <cstdint>

namespace Velto::Audio::Plugin
{

// What a preset file needs from the presets manager that lists it (the plug-in core).
class IPresetFileOwner
{
public:
    // Reads the plug-in state from the preset file (CXMLPresetFile::ReadFile); false, with nothing
    // changed, when the file cannot be applied.
    virtual bool LoadPreset(const char* path) = 0;
    // Makes the preset with this global index the current one (index, name, bank).
    virtual void SetCurrentPreset(int index) = 0;
    virtual ~IPresetFileOwner() = default;
};

class CXMLPresetFile : public virtual IPreset
{
public:
    static constexpr const char* kExtension = ".preset";
    static constexpr const char* kRootName = "Preset";
    static constexpr const char* kVersionKey = "version";

    // Empty path and name, index -1, no owner.
    CXMLPresetFile() = default;
    CXMLPresetFile(const CXMLPresetFile& other) = default;
    CXMLPresetFile& operator=(const CXMLPresetFile& other) = default;
    ~CXMLPresetFile() override = default;

    // The owner is borrowed.
    void SetOwner(IPresetFileOwner* owner) { m_owner = owner; }
    // Stores the global index and the path; the name becomes the file name without extension.
    void SetFile(int index, const char* path);

    const char* GetName() const override { return m_name.GetString(); }
    // Lets the owner read the file, and only when that succeeded makes this the current preset, so
    // a failed load leaves the current preset as it was. False without an owner or a path.
    bool Load() override;

    int GetIndex() const { return m_index; }
    const char* GetPath() const { return m_path.GetString(); }
    IPresetFileOwner* GetOwner() const { return m_owner; }

    // True when the name's extension (from its last '.') is ".preset", letter case included.
    static bool IsPresetFileName(const char* fileName);
    // Writes a preset file holding the state; a null state writes an empty root. False when the
    // state could not be written (the file is then not touched) or the file could not be saved.
    static bool WriteFile(const char* path, const Serialization::ISerialize* state);
    // Reads a preset file into the state. False, with the state untouched, when the file cannot be
    // read or parsed, its root element is not "Preset", or the root holds no integer "version".
    // Once the state has read the document the answer is true.
    static bool ReadFile(const char* path, Serialization::IDeSerialize& state);

private:
    System::CPath m_path;
    Core::CCharString m_name;
    int m_index = -1;
    IPresetFileOwner* m_owner = nullptr; // borrowed
};

} // namespace Velto::Audio::Plugin
