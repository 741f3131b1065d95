#pragma once

// What the format kinds of the hosted plug-in value do alike, written once.
//
// TPluginPropertyValueKind (every kind): answering its own class id, copying itself (Clone, and
// ReadCopy for a value the audio side may be running), equality by what the kind names, and the
// state it keeps for a plug-in that does not run, with the entries of its record that the kind does
// not read (what another version wrote beside the reference), given back while the plug-in is
// missing.
//
// TPathPluginPropertyValue (the kinds that name a plug-in by a path and an id: VST 2 and VST 3):
// loading, installing a plug-in into the value with the kept state going over to it, and reading
// what follows a record's reference: its state and name, with the damaged and foreign states kept
// as they came. A plug-in that refuses the state it is given runs on with its own values and
// keeps the refused record itself (the format's adapter writes it back until the plug-in
// changes); the refusal is reported. Each kind says how it loads, which id a loaded plug-in has,
// and how it stores its reference.

#include "audio/plugin/AudioPlugin.h"
#include "audio/pluginhost/AudioPluginPropertyValue.h"
#include "audio/pluginhost/PluginPath.h"
#include "core/CharString.h"
#include "core/ObjectsFactory.h"
#include "core/TypeInfo.h"
#include "serialization/MemDataObject.h"
#include "serialization/RecordKeyCopier.h"
#include "serialization/XmlRecordImage.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace Velto::System
{
class CPath;
}

// Registers a kind to be made by its class id, seen as either interface a reader may ask for.
#define VELTO_REGISTER_PLUGIN_PROPERTY_VALUE(Kind)                                                           \
    VELTO_REGISTER_FACTORY(Kind, ::Velto::DataModel::Objects::IDynamicPropertyValue)                         \
    VELTO_REGISTER_FACTORY(Kind, ::Velto::Audio::PluginHost::IAudioPluginPropertyValue)

namespace Velto::Audio::PluginHost
{

// The folders that stand for `folder` (a Mac plug-in folder) on this system, normalised, without
// trailing slashes, in search order.
std::vector<std::string> MapPluginFolders(const char* folder);
// The stored form of a plug-in path, once made relative where it can be: without its extension,
// with forward slashes.
Core::CCharString MakeStoredPluginPath(const System::CPath& path);
// The last component of `path` without its extension.
Core::CCharString GetPluginFileTitle(const char* path);

template <class Derived, class SavedState>
class TPluginPropertyValueKind : public CAudioPluginPropertyValue
{
public:
    ~TPluginPropertyValueKind() override = default;
    TPluginPropertyValueKind& operator=(const TPluginPropertyValueKind&) = delete;

    // Itself for its own class id, then as the base.
    const void* GetInterface(const char* id) const override
    {
        return const_cast<TPluginPropertyValueKind*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        if (id != nullptr && std::strcmp(id, Runtime::TTypeInfo<Derived>::TypeId) == 0)
            return static_cast<void*>(static_cast<Derived*>(this));
        return CAudioPluginPropertyValue::GetInterface(id);
    }
    DataModel::Objects::IDynamicPropertyValue* Clone() const override
    {
        return new (std::nothrow) Derived(static_cast<const Derived&>(*this));
    }
    // The base's rule, then the same kind naming the same plug-in.
    bool IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const override
    {
        if (!CAudioPluginPropertyValue::IsEqual(other))
            return false;
        const auto* value =
            static_cast<const Derived*>(other.GetInterface(Runtime::TTypeInfo<Derived>::TypeId));
        return value != nullptr && NamesSamePlugin(*value);
    }
    const char* GetTypeId() const override { return Runtime::TTypeInfo<Derived>::TypeId; }

    // A copy of this value with the record read into it (null when out of memory); `complete`
    // receives what DeSerializeFrom answered. This value is left as it is.
    Derived* ReadCopy(const Serialization::IReadDataStream& stream, bool& complete) const
    {
        complete = false;
        auto* copy = new (std::nothrow) Derived(static_cast<const Derived&>(*this));
        if (copy != nullptr)
            complete = copy->DeSerializeFrom(stream);
        return copy;
    }

    const SavedState* GetSavedState() const { return m_savedState.get(); }

protected:
    TPluginPropertyValueKind() = default;
    // The saved state is copied, not shared: each copy reads and writes its own.
    TPluginPropertyValueKind(const TPluginPropertyValueKind& other)
        : IDynamicObject(), ISerialize(), IDeSerialize(), ISerializable(), ITypeSerializable(),
          IDynamicPropertyValue(), IAudioInit(), IPreferencesConnect(), IMetadataConnect(),
          IAudioPluginPropertyValue(), CAudioPluginPropertyValue(other), m_otherEntries(other.m_otherEntries),
          m_otherMapEntries(other.m_otherMapEntries)
    {
        if (other.m_savedState != nullptr)
            m_savedState.reset(new (std::nothrow) SavedState(*other.m_savedState));
    }

    // True when `other` names the same plug-in (what identifies it, not its name).
    virtual bool NamesSamePlugin(const Derived& other) const = 0;
    // True for a key of the kind's record that the kind reads or writes itself. Every "plugin..."
    // key is the reference, the name or a state child (a state stored under another plug-in's key
    // is the record's problem, not an entry to keep).
    virtual bool IsRecordKey(const std::string& key) const
    {
        return key == "ioMap" || key == "type" || key == "savedState" || key.rfind("plugin", 0) == 0;
    }

    // Keeps the entries of a record being read that IsRecordKey does not name, values and child
    // objects, and those of its "ioMap" that the map does not read: a complete record replaces
    // those kept, an incremental one changes those it holds.
    void KeepOtherEntries(const Serialization::IReadDataStream& stream)
    {
        if (!stream.IsIncremental())
            m_otherEntries.Clear();
        Serialization::CRecordKeyCopier::CopyKeys(stream, m_otherEntries,
                                                  [this](const std::string& key) { return !IsRecordKey(key); });
        CMapExtras extras(m_otherMapEntries);
        if (!stream.ReadObject("ioMap", extras) && !stream.IsIncremental())
            m_otherMapEntries.Clear();
    }
    // The slot's I/O map as the record writes it ("ioMap"): the map's own entries, then, while the
    // plug-in is missing, those of the record's map that it does not read.
    class CMapRecord final : public Serialization::ISerialize
    {
    public:
        CMapRecord(const DSP::CProcessorIOMap& map, const Serialization::CMemDataObject* extras)
            : m_map(map), m_extras(extras)
        {
        }
        bool SerializeTo(Serialization::IWriteDataStream& stream) const override
        {
            bool ok = m_map.SerializeTo(stream);
            if (m_extras != nullptr && HoldsAny(*m_extras))
                ok = Serialization::CRecordKeyCopier::WriteOrdered(*m_extras, stream,
                                                                   [](const std::string&) { return 0; }) &&
                     ok;
            return ok;
        }

    private:
        const DSP::CProcessorIOMap& m_map;
        const Serialization::CMemDataObject* m_extras;
    };
    CMapRecord MapRecord() const
    {
        const bool missing = this->GetPlugin() == nullptr && m_savedState != nullptr;
        return CMapRecord(this->GetIOMap(), missing ? &m_otherMapEntries : nullptr);
    }
    // Writes the kept entries back after the record's own, while the plug-in is missing (a running
    // plug-in's record is this version's own). True when every write was taken.
    bool WriteOtherEntries(Serialization::IWriteDataStream& stream) const
    {
        if (this->GetPlugin() != nullptr || m_savedState == nullptr || !HoldsAny(m_otherEntries))
            return true;
        return Serialization::CRecordKeyCopier::WriteOrdered(m_otherEntries, stream,
                                                             [](const std::string&) { return 0; });
    }

    // Whether kept entries hold anything to write back: entries, or only the comments,
    // instructions and text of the element they were read from (its image).
    static bool HoldsAny(const Serialization::CMemDataObject& kept)
    {
        return kept.GetCount() > 0 || (kept.GetXmlImage() != nullptr && !kept.GetXmlImage()->IsEmpty());
    }

    // The state kept while no plug-in runs: the one the plug-in last had, or the one a record held.
    std::unique_ptr<SavedState> m_savedState;
    // The entries of the record last read that the kind does not read (KeepOtherEntries).
    Serialization::CMemDataObject m_otherEntries;
    // The entries of that record's "ioMap" that the map does not read.
    Serialization::CMemDataObject m_otherMapEntries;

private:
    // Keeps the entries of a record's "ioMap" other than the map's own.
    class CMapExtras final : public Serialization::IDeSerialize
    {
    public:
        explicit CMapExtras(Serialization::CMemDataObject& kept) : m_kept(kept) {}
        bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
        {
            if (!stream.IsIncremental())
                m_kept.Clear();
            return Serialization::CRecordKeyCopier::CopyKeys(stream, m_kept,
                                                             [](const std::string& key)
                                                             {
                                                                 return key != "inputsCount" &&
                                                                        key != "outputsCount" &&
                                                                        key != "inputsMap" && key != "outputsMap";
                                                             });
        }

    private:
        Serialization::CMemDataObject& m_kept;
    };
};

template <class Derived, class SavedState, class Id>
class TPathPluginPropertyValue : public TPluginPropertyValueKind<Derived, SavedState>
{
public:
    // How an id is passed: by value when it is a number.
    using IdArg = std::conditional_t<std::is_scalar_v<Id>, Id, const Id&>;

    ~TPathPluginPropertyValue() override = default;

    // The loaded plug-in's name; else the stored name; else the file name without extension.
    Core::CCharString GetPluginName() const override;

    // True when a plug-in is held afterwards. A path that is not an acceptable plug-in file or
    // bundle is not loaded: the value then keeps the reference and a saved state. `notFound`, when
    // given, is the reason reported when nothing is at `path` (a reference looked for in several
    // folders says which).
    bool LoadPlugin(const char* path, IdArg id, const char* notFound = nullptr);
    // Loads the same plug-in (same id) from another path; false leaves the value unchanged.
    bool ReloadFrom(const char* path);

    const Core::CCharString& GetPath() const { return m_path; }

protected:
    TPathPluginPropertyValue() = default;
    TPathPluginPropertyValue(const TPathPluginPropertyValue& other) = default;

    // The bundle extension of the kind (".vst", ".vst3").
    virtual const char* GetBundleExtension() const = 0;
    // A new plug-in loaded from `path` for `id`, owned by the caller; null, with the loader's
    // reason in `why`, when none loads.
    virtual Plugin::IAudioPlugin* LoadFrom(const char* path, IdArg id, Core::CCharString& why) const = 0;
    // The id a plug-in loaded for `requested` has (a shell's effect may have its own).
    virtual Id GetLoadedId(Plugin::IAudioPlugin& plugin, IdArg requested) const = 0;
    // True when a plug-in loaded for relocation is the plug-in this value names.
    virtual bool IsNamedPlugin(Plugin::IAudioPlugin& plugin) const = 0;
    // Why the running plug-in refused the state it was last given; "" when it took it.
    virtual std::string GetStateRefusal() const = 0;
    // The key of the state child for the reference held.
    virtual std::string GetStateKey() const = 0;

    // "path" besides the keys every kind reads.
    bool IsRecordKey(const std::string& key) const override
    {
        return key == "path" || TPluginPropertyValueKind<Derived, SavedState>::IsRecordKey(key);
    }

    bool NamesSamePlugin(const Derived& other) const override
    {
        const TPathPluginPropertyValue& value = other;
        return std::strcmp(m_path.GetString(), value.m_path.GetString()) == 0 && m_id == value.m_id;
    }

    // Takes a loaded plug-in (null: loading failed) for `path` and `id` (for a plug-in, the id it
    // has, as GetLoadedId answers it). Without one the value keeps a saved state, filled from the
    // plug-in that goes when it has the same id. With one, the plug-in takes the kept state (a
    // refusal is reported).
    void InstallPlugin(Plugin::IAudioPlugin* plugin, const char* path, IdArg id);

    // What follows a record's reference, once any load is done: the record's map (`map`, set up
    // for the plug-in now held), the state and the name. A state that does not decode is kept as
    // it came and the slot reported missing; one the plug-in refuses is reported; one stored for
    // another plug-in is the record's problem. `whole` says whether the reference was read whole; the answer,
    // whether the whole record was (a record read in part is reported).
    bool ReadRecordState(const Serialization::IReadDataStream& stream, const DSP::CProcessorIOMap& map, bool whole);

    // "path" as written: while no plug-in runs, the text the path was read from (the stored form of
    // another machine's path is not this machine's: a Windows path would lose its backslashes, a
    // module folder's own name its extension), else `stored`, the stored form of the path.
    Core::CCharString PathText(const Core::CCharString& stored) const
    {
        if (this->GetPlugin() == nullptr && !m_readPathText.IsEmpty() &&
            std::strcmp(m_readPath.GetString(), m_path.GetString()) == 0)
            return m_readPathText;
        return stored;
    }
    // After a record's "path" was read (and any load done): the text, and the path it named now.
    void KeepReadPath(const Core::CCharString& text)
    {
        m_readPathText = text;
        m_readPath = m_path;
    }

    Core::CCharString m_path;
    Core::CCharString m_pluginName;
    Id m_id{};

private:
    // The "path" text last read and the path it named.
    Core::CCharString m_readPathText;
    Core::CCharString m_readPath;
};

template <class Derived, class SavedState, class Id>
Core::CCharString TPathPluginPropertyValue<Derived, SavedState, Id>::GetPluginName() const
{
    if (this->GetPlugin() != nullptr)
        return CAudioPluginPropertyValue::GetProductName(this->GetPlugin()->Get());
    if (!m_pluginName.IsEmpty())
        return m_pluginName;
    return GetPluginFileTitle(m_path.GetString());
}

template <class Derived, class SavedState, class Id>
bool TPathPluginPropertyValue<Derived, SavedState, Id>::LoadPlugin(const char* path, IdArg requested,
                                                                    const char* notFound)
{
    Id id = requested;
    Plugin::IAudioPlugin* plugin = nullptr;
    // Why the plug-in is missing: the path's problem, else the loader's own reason.
    Core::CCharString why;
    const EPluginPathProblem problem = CheckPluginPath(path, GetBundleExtension());
    if (problem == EPluginPathProblem::kNoSuchFile && notFound != nullptr)
        why = Core::CCharString(notFound);
    else if (problem != EPluginPathProblem::kNone)
        why = Core::CCharString(DescribePluginPathProblem(problem));
    else
        plugin = LoadFrom(path, id, why);
    if (plugin != nullptr)
    {
        id = GetLoadedId(*plugin, id);
        // Another plug-in's settings do not go over to this one.
        if (id != m_id)
            this->m_savedState.reset();
    }
    if (id != m_id)
        m_pluginName = Core::CCharString();
    InstallPlugin(plugin, path, id);
    if (plugin == nullptr)
        this->SetMissing(path, why.GetString());
    return this->GetPlugin() != nullptr;
}

template <class Derived, class SavedState, class Id>
bool TPathPluginPropertyValue<Derived, SavedState, Id>::ReloadFrom(const char* path)
{
    if (!PluginHost::IsAcceptablePluginPath(path, GetBundleExtension()))
        return false;
    Core::CCharString why;
    Plugin::IAudioPlugin* plugin = LoadFrom(path, m_id, why);
    if (plugin == nullptr)
        return false;
    if (!IsNamedPlugin(*plugin))
    {
        delete plugin;
        return false;
    }
    InstallPlugin(plugin, path, m_id);
    return this->GetPlugin() != nullptr;
}

template <class Derived, class SavedState, class Id>
void TPathPluginPropertyValue<Derived, SavedState, Id>::InstallPlugin(Plugin::IAudioPlugin* plugin, const char* path,
                                                                      IdArg id)
{
    if (plugin == nullptr)
    {
        if (this->m_savedState == nullptr)
            this->m_savedState.reset(new (std::nothrow) SavedState());
        if (this->m_savedState != nullptr && this->GetPlugin() != nullptr && id == m_id)
        {
            // Keep the settings of the plug-in that goes away.
            Serialization::CMemDataObject record;
            if (this->GetPlugin()->Get().SerializeTo(record))
                this->m_savedState->DeSerializeFrom(record);
        }
    }
    m_path = Core::CCharString(path);
    m_id = id;
    if (plugin == nullptr)
    {
        CAudioPluginPropertyValue::InstallPlugin(nullptr);
        return;
    }
    m_pluginName = CAudioPluginPropertyValue::GetProductName(*plugin);
    CAudioPluginPropertyValue::InstallPlugin(plugin);
    if (this->m_savedState != nullptr)
    {
        Serialization::CMemDataObject record;
        if (this->m_savedState->SerializeTo(record))
            plugin->DeSerializeFrom(record);
        const std::string refusal = GetStateRefusal();
        if (!refusal.empty())
            this->ReportRefusedState(refusal.c_str());
        this->m_savedState.reset();
    }
}

template <class Derived, class SavedState, class Id>
bool TPathPluginPropertyValue<Derived, SavedState, Id>::ReadRecordState(const Serialization::IReadDataStream& stream,
                                                                        const DSP::CProcessorIOMap& map, bool whole)
{
    const bool incremental = stream.IsIncremental();
    // Set after any load, so that a newly installed plug-in is set up for the record's map.
    this->SetIOMap(map);

    const std::string key = GetStateKey();
    // A state the plug-in cannot take at all is kept for it, as for a missing plug-in, so that it
    // is written back as it came.
    if (this->GetPlugin() != nullptr && !incremental && CAudioPluginPropertyValue::HasDamagedChunk(stream, key.c_str()))
    {
        const Core::CCharString path = m_path;
        InstallPlugin(nullptr, path.GetString(), m_id);
        this->SetMissing(path.GetString(), "its saved state does not decode");
    }
    // A state stored for another plug-in is no state of this one: the record cannot be used as it
    // stands, and whoever reads a whole state keeps it (and reports it) instead. An undo step
    // that brings such a state brings a kept record back, which only the whole state can give.
    const std::string foreign = CAudioPluginPropertyValue::FindForeignState(stream, key.c_str());
    this->SetRecordProblem(foreign.empty() ? std::string() : "its state is stored under " + foreign + ", not " + key);
    const bool stateRead = this->ReadStateAndName(stream, key.c_str(), this->m_savedState.get(), m_pluginName);
    // The running plug-in was handed a state only when the record says it holds one.
    bool stateHanded = false;
    const std::string refusal =
        !incremental && stream.ReadBool("savedState", stateHanded) && stateHanded ? GetStateRefusal() : std::string();
    if (!refusal.empty())
        this->ReportRefusedState(refusal.c_str());
    else
        whole = stateRead && whole;
    if (!whole && !incremental && foreign.empty())
        CAudioPluginPropertyValue::ReportPartialRecord(m_path.GetString());
    return whole;
}

} // namespace Velto::Audio::PluginHost
