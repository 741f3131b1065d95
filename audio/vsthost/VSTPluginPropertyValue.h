#pragma once

// The VST 2 kind of a slot's hosted plug-in value: it names the plug-in by the path of its file or
// bundle and by the effect's unique id (which also picks one effect of a shell), loads it, and
// writes and reads the reference with a path relative to the user's VST folder, so that documents
// survive moving between machines.
//
// A plug-in that cannot be found is kept as a reference plus its last saved state: writing the
// value again gives back the record it was read from, so nothing is lost where the plug-in is
// missing, not even the entries of the record this kind does not read (another version's
// attributes and child objects). Only an existing shared object (".so") or bundle folder (".vst") whose path holds no
// ".." is ever loaded; anything else read from a document counts as missing.
//
// Threads: the control thread. Values published to the audio side must not be read into in place
// (a changed path would free the plug-in the audio side still runs): ReadCopy reads a record into
// a new copy, which the caller publishes instead.

#include "audio/pluginhost/PluginPropertyValueKind.h"
#include "audio/vsthost/VSTStateData.h"
#include "core/CharString.h"
#include "core/CriticalSection.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/RefCountItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velto::System
{
class CPath;
}

namespace Velto::Audio::VSTHost
{

class CVSTPluginPropertyValue
    : public PluginHost::TPathPluginPropertyValue<CVSTPluginPropertyValue, CVSTStateData, std::int32_t>
{
public:
    using IPreferenceItem = Core::IRefCountItem<const DataModel::ICaptureString&>;

    // GetInterface (itself for its own class id, then as the base), Clone, IsEqual (the base's
    // rule, then the same kind with the same path, exact text, and id), GetPluginName, GetTypeId,
    // ReadCopy, LoadPlugin, ReloadFrom (the same effect, same unique id, from another path),
    // GetPath and GetSavedState come from TPathPluginPropertyValue.
    CVSTPluginPropertyValue();
    ~CVSTPluginPropertyValue() override;
    CVSTPluginPropertyValue& operator=(const CVSTPluginPropertyValue&) = delete;

    // Takes "vst_plugins_path" (or "vst_plugins_path_x86") once; later calls keep the first.
    void ConnectPreferences(Runtime::INamedObjectsFactory& preferences) override;
    void DisconnectPreferences() override;

    // The record: "ioMap", "type", "path", "pluginID", "savedState", "plugin<id>", "pluginName";
    // while the plug-in is missing, then the entries of the record last read that none of these
    // (nor any other "plugin..." key) names, by key. True when every write was taken.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Loads the plug-in again only when the path or id changed; otherwise hands the state to the
    // running plug-in. True when read whole, when the stream is incremental, and
    // whenever the record names a plug-in: one read in part still holds it (running with what
    // could be read, or kept while missing), and the failure goes to the hosting message log.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // The folders that stand for the user's VST folder (or the default one), normalised, in
    // search order: the Mac folder stands for the VST 2 folders of this system.
    std::vector<std::string> GetPluginsFolders() const;
    // The first of them that exists, else the first.
    Core::CCharString GetPluginsFolder() const;

    std::int32_t GetPluginId() const { return m_id; }

    // True for an existing regular file named *.so or an existing folder named *.vst, whose path
    // has no "." or ".." component.
    static bool IsAcceptablePluginPath(const char* path);
    // The stored form of a path: relative to `folder` when inside it, without extension.
    static Core::CCharString ToPortablePath(const char* path, const char* folder);
    // The same, relative to the first of `folders` that holds it.
    static Core::CCharString ToPortablePath(const char* path, const std::vector<std::string>& folders);
    // The absolute path of a stored form: inside `folder` when relative, with ".vst" appended, or
    // ".so" when only such a file exists.
    static Core::CCharString FromPortablePath(const char* text, const char* folder);
    // The plug-in file a stored path names in any form a document may give (PluginHost::
    // FindPluginFile: the stored form, a file name with its extension, an absolute path), a relative
    // one looked for in each of `folders` in order; one found nowhere is read as the stored form,
    // a relative one placed in `fallback`, and `notFound` receives why it is missing (the folders
    // looked in), else "".
    static Core::CCharString FromPortablePath(const char* text, const std::vector<std::string>& folders,
                                              const char* fallback);
    static Core::CCharString FromPortablePath(const char* text, const std::vector<std::string>& folders,
                                              const char* fallback, std::string& notFound);

protected:
    CVSTPluginPropertyValue(const CVSTPluginPropertyValue& other);

private:
    friend class PluginHost::TPluginPropertyValueKind<CVSTPluginPropertyValue, CVSTStateData>;

    const char* GetBundleExtension() const override { return ".vst"; }
    // Loads with the value's audio settings, so that an effect that builds its filters at
    // creation builds them for the real rate.
    Plugin::IAudioPlugin* LoadFrom(const char* path, std::int32_t pluginId, Core::CCharString& why) const override;
    // The effect's own unique id (a shell's effect has its own).
    std::int32_t GetLoadedId(Plugin::IAudioPlugin& plugin, std::int32_t requested) const override;
    // Only a VST 2 effect with the value's unique id.
    bool IsNamedPlugin(Plugin::IAudioPlugin& plugin) const override;
    std::string GetStateRefusal() const override { return std::string(); }
    // "plugin" and the id read as unsigned, in decimal.
    std::string GetStateKey() const override;
    // The user's VST folder, else the default one, as given (a Mac folder or one of this system).
    System::CPath GetPreferredFolder() const;

    IPreferenceItem* m_vstFolderPreference = nullptr; // one reference
    mutable System::CCriticalSection m_preferenceLock;
};

} // namespace Velto::Audio::VSTHost

VELTO_TYPE_INFO(Velto::Audio::VSTHost::CVSTPluginPropertyValue, "CVSTPluginPropertyValue",
                "{37B3E375-2258-4189-8507-350088B68F4C}")
