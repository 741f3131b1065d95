/*
 * Loads skin models from files and lets them go, running each step on the shared message-loop
 * thread while the caller waits. SetConnections drives it: it copies the connections, then fills
 * the global, shared and instance slots in that order, because the instance load is handed the
 * other two models. Shared and global models sit in one process-wide table keyed by file path and
 * counted by their holders, while the instance model belongs to a single core. The slots are
 * atomics written on the loop, so other threads can test them without a trip there.
 */
#include "audio/plugin/AudioPluginModel.h"

#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/GlobalModelAutoLoadSaveUtility.h"
#include "audio/plugin/SkinModel.h"
#include "core/CharStringHash.h"
#include "core/EventProvider.h"
#include "core/File.h"
#include "core/MessageLog.h"
#include "core/Path.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "serialization/MemDataObject.h"

#include <boost/unordered_map.hpp>

#include <cstdint>
#include <utility>

namespace Velto::Audio::Plugin
{

namespace
{

using Core::CCharString;

// One row of the table: the model, how many cores hold it, and who wants to know about changes of
// that number. Row and model are made together by the first holder and deleted together by
// ReleaseEntry.
struct CModelEntry
{
    Core::CEventProvider provider; // notified on every acquire and release
    ISkinModel* model = nullptr;   // owned
    std::int32_t useCount = 0;
    CGlobalModelAutoLoadSaveUtility* saver = nullptr; // owned by the model; global models only
};

using ModelTable = boost::unordered_map<CCharString, CModelEntry*, CoreUtilities::CCharStringHash,
                                        CoreUtilities::CCharStringEquals>;

// The shared and global models of the process, by file path. Loop thread only. Never destroyed:
// at exit only models still held would remain, and those belong to their holders.
ModelTable& Models()
{
    static ModelTable* table = []
    {
        auto* made = new ModelTable(17);
        made->max_load_factor(1.0f);
        return made;
    }();
    return *table;
}

// Decreases the count; the last release deletes the model (and with it its saver) and the entry.
void ReleaseEntry(CModelEntry* entry)
{
    // The count drops before the notification, so listeners run when the new value is in place,
    // and the entry still exists while they do.
    --entry->useCount;
    entry->provider.Notify();
    if (entry->useCount <= 0)
    {
        delete entry->model;
        delete entry;
    }
}

// Wraps a callable as a command without copying it. It holds a reference, so the command must not
// outlive the call that made it; RunOnLoop meets this by waiting for the command.
template <class F> class TCallCommand final : public Core::ICommand
{
public:
    explicit TCallCommand(F& function) : m_function(function) {}
    void Execute() override { m_function(); }

private:
    F& m_function;
};

bool HasErrors(const CoreUtilities::CMemMessageLog& log)
{
    return log.GetMessageCount(Core::kSeverityError) > 0;
}

// A file name made of the model's key: separators would lead out of the preferences folder.
CCharString SafeFileName(const char* key)
{
    // Works on a copy of the key. "a/b" becomes "a_b", and a key that is just "." or ".." becomes
    // "_".
    CCharString name(key);
    for (int i = 0; i < name.GetLength(); ++i)
    {
        char* c = name.GetCharAt(i);
        if (*c == '/' || *c == '\\')
            *c = '_';
    }
    if (name == "." || name == "..")
        name = "_";
    return name;
}

bool IsLoadable(const CCharString& file)
{
    return !file.IsEmpty() && System::FileExists(file.GetString());
}

} // namespace

CAudioPluginModel::CAudioPluginModel(ISkinModelLoader* loader) : m_loader(loader) {}

// The unloading has to happen in this body: the relays to detach and the loop to run on are
// members, which are destroyed after it.
CAudioPluginModel::~CAudioPluginModel()
{
    // The global model goes too: kept after its holder, its timers would outlive the loop.
    if (m_model.load() != nullptr || m_sharedModel.load() != nullptr || m_globalModel.load() != nullptr)
        SetConnections(nullptr);
}

template <class F> bool CAudioPluginModel::RunOnLoop(F&& function) const
{
    // Getting the instance is what starts the loop when this holder has none yet. The const
    // queries and FlushGlobalModel therefore test IsAcquired first, so that merely asking does not
    // start a thread.
    System::CMessageLoopThread* loop = m_loop.GetInstance();
    if (loop == nullptr)
        return false;
    TCallCommand<std::remove_reference_t<F>> command(function);
    return loop->InvokeSync(&command, false);
}

ISkinModelLoader* CAudioPluginModel::GetLoader() const
{
    return m_loader != nullptr ? m_loader : GetSkinModelLoader();
}

bool CAudioPluginModel::IsEnabled() const
{
    // A holder that never loaded a model has none to ask.
    if (!m_loop.IsAcquired())
        return true;
    // This answer stands when there is no instance model or the loop cannot run the command.
    bool enabled = true;
    RunOnLoop(
        [&]
        {
            // The slot is read inside the command, not before it: models are deleted on this same
            // thread, so the pointer cannot go stale between the read and the call.
            if (ISkinModel* model = m_model.load(std::memory_order_acquire))
                enabled = model->IsEnabled();
        });
    return enabled;
}

void CAudioPluginModel::SetEnabled(bool enabled)
{
    if (!m_loop.IsAcquired())
        return;
    RunOnLoop(
        [&]
        {
            // Without an instance model the value is dropped; it is not kept for a model loaded
            // later.
            if (ISkinModel* model = m_model.load(std::memory_order_acquire))
                model->SetEnabled(enabled);
        });
}

bool CAudioPluginModel::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    if (!m_loop.IsAcquired())
        return true;
    RunOnLoop(
        [&]
        {
            ISkinModel* model = m_model.load(std::memory_order_acquire);
            if (model == nullptr)
                return;
            // DeSerializeFrom builds the same key from the same rule. Change both together, or
            // saved states will no longer find their model.
            const char* name = model->GetName();
            stream.WriteObject(name != nullptr && name[0] != '\0' ? name : "model", *model);
        });
    return true;
}

bool CAudioPluginModel::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    if (!m_loop.IsAcquired())
        return true;
    RunOnLoop(
        [&]
        {
            ISkinModel* model = m_model.load(std::memory_order_acquire);
            if (model == nullptr)
                return;
            const char* name = model->GetName();
            // On a full stream a failed read means reading from an empty object instead, so no
            // values of the previous state survive. On an incremental stream the model keeps what
            // it has.
            if (!stream.ReadObject(name != nullptr && name[0] != '\0' ? name : "model", *model) &&
                !stream.IsIncremental())
            {
                Serialization::CMemDataObject empty;
                model->DeSerializeFrom(empty);
            }
        });
    return true;
}

void CAudioPluginModel::GetModelFile(CCharString& out) const
{
    const IAudioPluginDataPath* path = m_connections.GetDataPath();
    out = path != nullptr ? path->GetModelFilePath() : "";
}

void CAudioPluginModel::GetSharedModelFile(CCharString& out) const
{
    const IAudioPluginDataPath* path = m_connections.GetDataPath();
    out = path != nullptr ? path->GetSharedModelFilePath() : "";
}

void CAudioPluginModel::GetGlobalModelFile(CCharString& out) const
{
    const IAudioPluginDataPath* path = m_connections.GetDataPath();
    out = path != nullptr ? path->GetGlobalModelFilePath() : "";
}

void CAudioPluginModel::SetConnections(const IPluginGUIConnections* connections)
{
    // This comes first because the file getters and the loads below read the copy. Unloading does
    // not need it: it finds its table row by the path remembered at load time.
    if (connections != nullptr)
        m_connections.CopyFrom(*connections);
    else
        m_connections.Clear();

    if (connections == nullptr)
    {
        // The instance model goes first, since it was loaded with pointers to the shared and
        // global models.
        if (m_model.load() != nullptr)
            RunOnLoop([&] { UnloadInstanceModel(); });
        if (m_sharedModel.load() != nullptr)
            RunOnLoop([&] { UnloadCountedModel(m_sharedModelFile, m_sharedModel, false); });
        if (m_globalModel.load() != nullptr)
            RunOnLoop([&] { UnloadCountedModel(m_globalModelFile, m_globalModel, true); });
        return;
    }

    CCharString file;
    // A held global or shared model is kept across reconnections. An empty slot, also one left by
    // a failed load, is tried again on each connection.
    if (m_globalModel.load() == nullptr)
    {
        GetGlobalModelFile(file);
        if (IsLoadable(file))
            RunOnLoop([&] { m_globalModel.store(LoadCountedModel(file.GetString(), true)); });
    }
    if (m_sharedModel.load() == nullptr)
    {
        GetSharedModelFile(file);
        if (IsLoadable(file))
            RunOnLoop([&] { m_sharedModel.store(LoadCountedModel(file.GetString(), false)); });
    }
    // The old instance model goes before the new file is looked at, so a connection without a
    // loadable file leaves the core with none.
    if (m_model.load() != nullptr)
        RunOnLoop([&] { UnloadInstanceModel(); });
    GetModelFile(file);
    if (IsLoadable(file))
        RunOnLoop([&] { LoadInstanceModel(file.GetString()); });
}

void CAudioPluginModel::FlushGlobalModel()
{
    if (!m_loop.IsAcquired())
        return;
    RunOnLoop(
        [&]
        {
            // The saver is kept in the table row, so each core holding the global model can flush
            // it, not just the one whose load created it. It is null when no preferences folder
            // was known at that load.
            auto found = Models().find(m_globalModelFile);
            if (found != Models().end() && found->second->saver != nullptr)
                found->second->saver->Flush();
        });
}

void CAudioPluginModel::LoadInstanceModel(const char* file)
{
    ISkinModelLoader* loader = GetLoader();
    System::CMessageLoopThread* loop = m_loop.GetInstance();
    if (loader == nullptr || loop == nullptr)
        return;
    ISkinModel* model = loader->CreateModel(loop->GetTimerSerializer(), *loop);
    if (model == nullptr)
        return;
    m_model.store(model);
    m_modelFile = file;

    // The log lives on this stack frame, so the model must be detached from it before any return.
    // One logged error fails the load even if the loader answers true.
    CoreUtilities::CMemMessageLog log;
    model->SetMessageLog(&log);
    const bool loaded =
        loader->LoadPluginModel(file, *model, m_connections, log, &m_stateChangedRelay, &m_stateModifiedRelay,
                                m_sharedModel.load(), m_globalModel.load());
    loop->GetTimerSerializer().ResetCounters();
    model->SetMessageLog(nullptr);
    if (!loaded || HasErrors(log))
    {
        m_model.store(nullptr);
        m_modelFile = "";
        delete model;
        return;
    }
    // Added after the failure check, so the early return has none of these to remove.
    // UnloadInstanceModel mirrors the three calls; a listener added here must be detached there.
    model->GetStateChangedEvent().AddListener(m_stateChangedRelay);
    model->GetStateModifiedEvent().AddListener(m_stateModifiedRelay);
    model->GetEventProvider().AddListener(m_enabledRelay);
}

void CAudioPluginModel::UnloadInstanceModel()
{
    // Emptying the slot first makes the getters answer null before the model is deleted.
    ISkinModel* model = m_model.exchange(nullptr);
    if (model != nullptr)
    {
        model->GetStateChangedEvent().DetachListener(&m_stateChangedRelay);
        model->GetStateModifiedEvent().DetachListener(&m_stateModifiedRelay);
        model->GetEventProvider().DetachListener(&m_enabledRelay);
        delete model;
    }
    m_modelFile = "";
}

// Answers the model for a path, loading it for the first holder only. With two cores on one file,
// the first load sets the count to 1 and the second raises it to 2 and gets the same pointer; the
// first unload leaves 1, the second deletes the model. The path member remembers the key for the
// unload and is reset on failure.
ISkinModel* CAudioPluginModel::LoadCountedModel(const char* file, bool global)
{
    CCharString& path = global ? m_globalModelFile : m_sharedModelFile;
    path = file;
    ModelTable& table = Models();
    ISkinModel* model = nullptr;
    bool loadedNow = false;
    auto found = table.find(path);
    if (found != table.end())
    {
        CModelEntry* entry = found->second;
        ++entry->useCount;
        entry->provider.Notify();
        model = entry->model;
    }
    else
    {
        ISkinModelLoader* loader = GetLoader();
        System::CMessageLoopThread* loop = m_loop.GetInstance();
        if (loader == nullptr || loop == nullptr)
        {
            path = "";
            return nullptr;
        }
        model = loader->CreateModel(loop->GetTimerSerializer(), *loop);
        if (model == nullptr)
        {
            path = "";
            return nullptr;
        }
        auto* entry = new CModelEntry();
        entry->model = model;
        entry->useCount = 1;
        CoreUtilities::CMemMessageLog log;
        model->SetMessageLog(&log);
        const bool loaded = loader->LoadModelFile(file, *model, log);
        loop->GetTimerSerializer().ResetCounters();
        model->SetMessageLog(nullptr);
        if (!loaded || HasErrors(log))
        {
            // The entry is not in the table yet and its count is 1, so this one release takes it
            // to 0 and deletes model and entry, with no row to erase.
            ReleaseEntry(entry);
            path = "";
            return nullptr;
        }
        // Only a successfully loaded model gets a row, so the next holder tries a failed file
        // afresh.
        table.emplace(path, entry);
        loadedNow = true;
    }

    // Each holder of a shared model attaches its own relays, whether it loaded the model or found
    // it. Changes of the global model are not relayed; instead the core that loaded it sets up its
    // saver, once.
    if (!global)
    {
        model->GetStateChangedEvent().AddListener(m_stateChangedRelay);
        model->GetStateModifiedEvent().AddListener(m_stateModifiedRelay);
    }
    else if (loadedNow)
    {
        const IAudioPluginDataPath* dataPath = m_connections.GetDataPath();
        const CCharString folder(dataPath != nullptr ? dataPath->GetPreferencesFolder() : "");
        if (!folder.IsEmpty())
        {
            System::CreateFolder(folder.GetString());
            CCharString key(model->GetName());
            if (key.IsEmpty())
                key.Adopt(System::CPath(file).GetFileName());
            CCharString name = SafeFileName(key.GetString());
            name.Append(".xml");
            System::CPath stateFile(folder);
            stateFile.Append(name.GetString());
            auto* saver =
                new CGlobalModelAutoLoadSaveUtility(*model, stateFile.GetString(), m_loop.GetInstance());
            // The model takes over the saver and destroys it with itself, so the pointer stored in
            // the row is borrowed and must not be deleted separately.
            model->AdoptDestroy(new CoreUtilities::TDestroyAdapter<CGlobalModelAutoLoadSaveUtility>(saver));
            table.find(path)->second->saver = saver;
        }
    }
    return model;
}

void CAudioPluginModel::UnloadCountedModel(CCharString& file, std::atomic<ISkinModel*>& slot, bool global)
{
    ISkinModel* model = slot.exchange(nullptr);
    if (model != nullptr && !global)
    {
        model->GetStateChangedEvent().DetachListener(&m_stateChangedRelay);
        model->GetStateModifiedEvent().DetachListener(&m_stateModifiedRelay);
    }
    ModelTable& table = Models();
    auto found = table.find(file);
    if (found != table.end())
    {
        CModelEntry* entry = found->second;
        // Flushed at each release, not just the last, and before the count drops, because
        // ReleaseEntry may delete the saver along with the model.
        if (entry->saver != nullptr)
            entry->saver->Flush();
        // A count of 1 means the release below reaches 0 and deletes the entry, so its row must go
        // first or the table would keep a dangling pointer. Erasing invalidates the iterator,
        // which is why the entry was copied out of it.
        if (entry->useCount == 1)
            table.erase(found);
        ReleaseEntry(entry);
    }
    file = "";
}

} // namespace Velto::Audio::Plugin
