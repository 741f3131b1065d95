#pragma once

// The VST 3 kind of a slot's hosted plug-in value: it names the plug-in by the path of its module
// and by the 16-byte class id of the audio class inside it, loads it, and writes and reads the
// reference with a path relative to the VST 3 folder, so that documents survive moving between
// machines. The folder is the Mac's "/Library/Audio/Plug-Ins/VST3"; on this system it stands for
// the folders System::MapSystemFolder gives (/usr/lib/vst3, /usr/local/lib/vst3, ~/.vst3): paths
// inside any of them are written relative, and a relative path is looked for in each in turn (one
// found nowhere is kept in the first, and its missing reason names them all).
//
// A plug-in that cannot be found is kept as a reference plus its last saved state: writing the
// value again gives back the record it was read from, the entries this kind does not read (another
// version's attributes and child objects) included. A plug-in that refuses the state the record
// holds for it runs with its own values, and the refusal is reported; its adapter writes the
// record back as it came until the plug-in is changed. Only an existing module folder (".vst3")
// or shared object (".so") whose path holds no "." or ".." component is ever loaded; anything
// else read from a document counts as missing.
//
// Threads: the control thread. Values published to the audio side must not be read into in place
// (a changed path would free the plug-in the audio side still runs): ReadCopy reads a record into
// a new copy, which the caller publishes instead.

#include "audio/pluginhost/PluginPropertyValueKind.h"
#include "audio/vst3host/VST3StateData.h"
#include "core/CharString.h"
#include "platform/vst3/FUID.h"

#include <string>

namespace Velto::Audio::VST3Host
{

class CVST3PluginPropertyValue
    : public PluginHost::TPathPluginPropertyValue<CVST3PluginPropertyValue, CVST3StateData, Steinberg::FUID>
{
public:
    // GetInterface (itself for its own class id, then as the base), Clone, IsEqual (the base's
    // rule, then the same kind with the same class id and path, exact text), GetPluginName,
    // GetTypeId, ReadCopy, LoadPlugin, ReloadFrom (the same class from another module path),
    // GetPath and GetSavedState come from TPathPluginPropertyValue.
    CVST3PluginPropertyValue();
    ~CVST3PluginPropertyValue() override;
    CVST3PluginPropertyValue& operator=(const CVST3PluginPropertyValue&) = delete;

    // No preference: the VST 3 folder is fixed.
    void ConnectPreferences(Runtime::INamedObjectsFactory&) override {}
    void DisconnectPreferences() override {}

    // The record: "ioMap", "type", "path", "pluginID" (32 hex digits), "savedState",
    // "plugin<32 hex digits>", "pluginName"; while the plug-in is missing, then the entries of the
    // record last read that none of these (nor any other "plugin..." key) names, by key. True when
    // every write was taken.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Loads the plug-in again only when the path or class id changed; otherwise hands the state to
    // the running plug-in. True when read whole, when the stream is incremental, and
    // whenever the record names a plug-in: one read in part still holds it (running with what
    // could be read, or kept while missing), and the failure goes to the hosting message log.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    const Steinberg::FUID& GetClassId() const { return m_id; }

    // True for an existing folder named *.vst3 or regular file named *.so whose path has no "." or
    // ".." component.
    static bool IsAcceptablePluginPath(const char* path);
    // The stored form of a path: relative to the VST 3 folder (or one that stands for it) when
    // inside it, without extension.
    static Core::CCharString ToPortablePath(const char* path);
    // The plug-in a stored path names in any form a document may give (PluginHost::FindPluginFile:
    // the stored form, a module folder or file named with its extension, an absolute path), a
    // relative one looked for in each folder standing for the VST 3 folder. One found nowhere is
    // read as the stored form with ".vst3" appended, a relative one placed in the first of those
    // folders. `notFound` receives why a relative one found nowhere is missing (the folders looked
    // in), else "".
    static Core::CCharString FromPortablePath(const char* text);
    static Core::CCharString FromPortablePath(const char* text, std::string& notFound);

protected:
    CVST3PluginPropertyValue(const CVST3PluginPropertyValue& other) = default;

private:
    friend class PluginHost::TPluginPropertyValueKind<CVST3PluginPropertyValue, CVST3StateData>;

    const char* GetBundleExtension() const override { return ".vst3"; }
    Plugin::IAudioPlugin* LoadFrom(const char* path, const Steinberg::FUID& classId,
                                   Core::CCharString& why) const override;
    // The class id is the one asked for: a module makes no other class for it.
    Steinberg::FUID GetLoadedId(Plugin::IAudioPlugin&, const Steinberg::FUID& requested) const override
    {
        return requested;
    }
    bool IsNamedPlugin(Plugin::IAudioPlugin&) const override { return true; }
    std::string GetStateRefusal() const override;
    // "plugin" and the "pluginID" text.
    std::string GetStateKey() const override { return "plugin" + IdText(); }
    // "pluginID" as written: the kept text of a record whose id did not read, else the class id.
    std::string IdText() const;

    // A record's "pluginID" that is no class id, kept to be written back while no plug-in runs.
    bool m_idUnreadable = false;
    Core::CCharString m_unreadableId;
};

} // namespace Velto::Audio::VST3Host

VELTO_TYPE_INFO(Velto::Audio::VST3Host::CVST3PluginPropertyValue, "CVST3PluginPropertyValue",
                "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}")
