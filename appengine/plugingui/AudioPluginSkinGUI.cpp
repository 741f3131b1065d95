/*
 * Runs the skin window of a plug-in: it ties the skin to the plug-in's model, history, presets and
 * settings, and loads, shows, parks and releases it. Connect comes before Open, since loading
 * draws on the connections for the skin path, the variables and the published objects. Open
 * creates the container in the host's widget and goes through LoadSkinWithFallbacks to LoadSkin,
 * which builds the skin; Close parks a loaded skin for the next Open or releases it. m_lock guards
 * the skin and the connections during these steps but is let go before the user is asked anything.
 * Work for the GUI thread is posted through PostGuarded, whose commands check m_alive before they
 * touch this object.
 */
#include "appengine/plugingui/AudioPluginSkinGUI.h"

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/AppScriptEngine.h"
#include "appengine/model/PluginModelLoader.h"
#include "appengine/model/SkinLoading.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "audio/midi/ConstMIDICCMessageTimerProxy.h"
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "audio/plugin/AudioPluginModel.h"
#include "audio/plugin/DataFolders.h"
#include "audio/plugin/MIDIController.h"
#include "audio/plugin/PresetsManager.h"
#include "core/File.h"
#include "core/Path.h"
#include "core/ScriptRun.h"
#include "datamodel/Action.h"
#include "gui/NativeHandles.h"
#include "gui/mac/FileDialog.h"
#include "scripting/glrender/GLRenderClient.h"
#include "serialization/IncrementalHistoryManager.h"

#include <functional>

namespace Velto::Audio::Plugin
{

namespace
{

// Work posted to the GUI thread; it does nothing once the GUI that posted it has gone. It never
// runs inside a skin's script or action that a modal run let the loop turn in (a menu, a preset,
// another skin would pull the skin from under it): it is posted again once that has returned.
class CGuardedCommand final : public Core::ICommand
{
public:
    using Repost = std::function<void(std::function<void()>)>;
    // The flag is shared rather than borrowed, because the command can outlive the GUI. The work
    // and the repost callable may hold a bare pointer to the GUI, so neither may be called before
    // the flag has been read.
    CGuardedCommand(std::shared_ptr<std::atomic<bool>> alive, std::function<void()> work, Repost repost)
        : m_alive(std::move(alive)), m_work(std::move(work)), m_repost(std::move(repost))
    {
    }
    void Execute() override
    {
        if (!m_alive->load())
            return;
        if (Core::IsScriptRunning())
        {
            // The flag is tested again inside the callback, since the GUI may go away while the
            // script is still running. The copies are needed because this command need not exist
            // any more by then.
            Core::AfterSkinWork(
                [alive = m_alive, work = m_work, repost = m_repost]
                {
                    if (alive->load())
                        repost(work);
                });
            return;
        }
        m_work();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_alive;
    std::function<void()> m_work;
    Repost m_repost;
};

// Takes over a text the callee allocated with new[] and frees it; null gives an empty string. The
// pointer must not be used afterwards.
std::string TakeText(char* text)
{
    std::string out = text != nullptr ? text : "";
    delete[] text;
    return out;
}

} // namespace

CAudioPluginSkinGUI::CAudioPluginSkinGUI()
{
    char* folder = nullptr;
    GetPluginDataFolder(folder);
    m_dataFolder = TakeText(folder).c_str();
    m_skin.GetStateChangedEvent().AddListener(m_skinStateListener);
    MakeGUIActions();
    // A skin that names no right-click action opens the main menu on a right click.
    m_skin.SetDefaultRightClickAction(GetGUIAction("OpenMenu"));
}

CAudioPluginSkinGUI::~CAudioPluginSkinGUI()
{
    // Cleared before anything is torn down, so that work already posted finds the flag down and
    // leaves the members alone.
    m_alive->store(false);
    m_skin.GetStateChangedEvent().DetachListener(&m_skinStateListener);
    // Detached before the skin is destroyed, so that a size change on the way down cannot post
    // another resize.
    m_skin.GetSizeChangedEvent().DetachListener(&m_resizeListener);
    if (m_skin.IsCreated())
        m_skin.Destroy();
    if (m_container.IsCreated())
        m_container.Destroy();
    // Takes the listeners off the plug-in's model, presets and history, which may live longer than
    // this object, and stops the timers.
    Connect(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Threads

bool CAudioPluginSkinGUI::OnGUIThread()
{
    // Without a created skin there is no thread to compare with and the answer is true, so callers
    // then do their work at once on the thread they are on.
    return !m_skin.IsCreated() || m_skin.GetThreadInvoker().IsInvokerThread();
}

void CAudioPluginSkinGUI::PostToGUI(Core::ICommand* command)
{
    m_container.GetThreadInvoker().InvokeAsync(command, true);
}

// The repost callable leads back here, so work that meets a running script again is wrapped and
// put off again, as often as needed.
void CAudioPluginSkinGUI::PostGuarded(std::function<void()> work)
{
    PostToGUI(new CGuardedCommand(m_alive, std::move(work), [this](std::function<void()> again)
                                  { PostGuarded(std::move(again)); }));
}

// The event is captured by reference and must be a member of this GUI: the guard covers the
// lifetime of this object, not that of an event held elsewhere.
void CAudioPluginSkinGUI::NotifyOnGUIThread(Core::CEventProvider& event)
{
    if (OnGUIThread())
    {
        event.Notify();
        return;
    }
    PostGuarded([&event] { event.Notify(); });
}

// ---------------------------------------------------------------------------------------------
// Connections

void CAudioPluginSkinGUI::DisconnectCurrent()
{
    // Reads the old objects from m_connections, so it must run before Connect overwrites or clears
    // them. Each part copes with an absent object, and the two running flags keep a timer that was
    // never started from being removed.
    if (IAudioPluginModel* model = m_connections.GetPluginModel())
    {
        model->GetStateChangedEvent().DetachListener(&m_pluginModelListener);
        model->GetStateModifiedEvent().DetachListener(&m_valueEditedListener);
    }
    if (m_skin.IsCreated())
        m_skin.Destroy();
    if (m_container.IsCreated())
        m_container.Destroy();
    if (m_idleRunning)
    {
        m_container.GetTimerProvider().RemoveTimer(&m_idleCommand, false);
        m_idleRunning = false;
    }
    if (IPresetsManager* presets = m_connections.GetPresetsManager())
        presets->GetPresetsChangedEvent().DetachListener(&m_presetsChangedListener);
    if (m_presetPollRunning)
    {
        m_container.GetTimerProvider().RemoveTimer(&m_presetPollCommand, false);
        m_presetPollRunning = false;
    }
    if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
    {
        history->GetUndoStateChangedEvent().DetachListener(&m_historyListener);
        history->GetRedoStateChangedEvent().DetachListener(&m_historyListener);
    }
    m_controlSetupActions.clear();
    // Built in Connect on the MIDI controller's message and the container's timers, so it must not
    // outlast the connection.
    m_lastCC.reset();
}

// Replaces the whole set of connections; null only disconnects. A first connect has nothing to
// undo and skips DisconnectCurrent, while a later one destroys the open skin and container, so the
// window has to be opened again.
void CAudioPluginSkinGUI::Connect(const IPluginGUIConnections* connections)
{
    Core::CAutoLock lock(m_lock);
    if (m_connected || connections == nullptr)
        DisconnectCurrent();
    // The connections are copied into a member, so the code below and all later calls read
    // m_connections and not the argument.
    if (connections != nullptr)
        m_connections.CopyFrom(*connections);
    else
        m_connections.Clear();
    m_connected = connections != nullptr;
    // Set on a disconnect too, so that the skin does not keep the history manager of the former
    // connection.
    m_skin.SetHistoryManager(m_connections.GetUndoHistory());
    if (connections != nullptr)
    {
        if (IAudioPluginModel* model = m_connections.GetPluginModel())
        {
            model->GetStateChangedEvent().AddListener(m_pluginModelListener);
            model->GetStateModifiedEvent().AddListener(m_valueEditedListener);
        }
        if (m_connections.GetGUIServiceCommand() != nullptr)
        {
            m_container.GetTimerProvider().AddTimer(100, &m_idleCommand);
            m_idleRunning = true;
        }
        if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
        {
            history->GetUndoStateChangedEvent().AddListener(m_historyListener);
            history->GetRedoStateChangedEvent().AddListener(m_historyListener);
            // The listeners hear of changes from now on, so the state the history already has is
            // taken over once by hand.
            UpdateHistoryActions();
        }
        if (IMIDIController* controller = m_connections.GetMIDIController())
            m_lastCC = std::make_unique<CConstMIDICCMessageTimerProxy>(controller->GetLastCCMessage(),
                                                                       m_container.GetTimerProvider());
        if (IPresetsManager* presets = m_connections.GetPresetsManager())
        {
            presets->GetPresetsChangedEvent().AddListener(m_presetsChangedListener);
            m_container.GetTimerProvider().AddTimer(50, &m_presetPollCommand);
            m_presetPollRunning = true;
            // Brings the preset display up to date at once instead of waiting for the first change
            // or timer tick.
            UpdateCurrentPreset();
        }
    }
    // Without default settings the path already held stays, for instance one given through
    // SetSkinFile.
    if (m_connections.GetDefaultSettings() != nullptr)
        m_skinFile = GlobalSkinFile().c_str();
    // The skin loads once the window opens: what its scripts and its 3D views need may start now.
    if (AppEngine::IAppScriptEngineFactory* scripts = AppEngine::CSkinModelFactory::GetApplicationScriptEngineFactory();
        scripts != nullptr && !m_skinFile.IsEmpty())
        scripts->SkinMayLoad(m_skinFile.GetString());
    if (!m_skinFile.IsEmpty())
        GLStream::CGLRenderClient::StartSoonForSkin(m_skinFile.GetString());
}

void CAudioPluginSkinGUI::OnIdle()
{
    if (Core::ICommand* command = m_connections.GetGUIServiceCommand())
        command->Execute();
}

// Gives an empty string when there are no default settings, which callers must tell apart from a
// real path.
std::string CAudioPluginSkinGUI::GlobalSkinFile() const
{
    IAudioPluginDefaultSettings* settings = m_connections.GetDefaultSettings();
    if (settings == nullptr)
        return std::string();
    char* path = nullptr;
    settings->GetSkinFile(path);
    return TakeText(path);
}

std::string CAudioPluginSkinGUI::DefaultSkinFile() const
{
    IAudioPluginDefaultSettings* settings = m_connections.GetDefaultSettings();
    if (settings == nullptr)
        return std::string();
    char* path = nullptr;
    settings->GetDefaultSkinFile(path);
    return TakeText(path);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool CAudioPluginSkinGUI::Open(GUI::IWidget* hostWidget)
{
    // A call without a host widget opens nothing: it wakes a skin that already exists and answers
    // false.
    if (hostWidget == nullptr)
    {
        if (m_skin.IsCreated())
            m_skin.GetThreadInvoker().InvokeAsync(&m_wakeCommand, false);
        return false;
    }
    {
        Core::CAutoLock lock(m_lock);
        if (m_closed.IsParked())
        {
            // Asked before Unpark, while the parked state is still there to be judged. A current
            // skin only needs its proxies refreshed, for values may have moved while it was
            // closed; an outdated one is released, and the code below builds it anew.
            const bool current = m_closed.IsCurrent();
            m_closed.Unpark(m_skin);
            if (current)
                m_skin.GetSkinData().GetSkinModel().UpdateProxyValues();
            else
                ReleaseSkin();
        }
        // Holds after a successful unpark and also when the host opens a window that is already
        // open. The skin is moved to the new host widget and keeps its state, with no load.
        if (m_container.IsCreated() && m_skin.IsCreated())
        {
            m_container.SetParent(*hostWidget);
            m_container.SetSize(m_skin.GetSize());
            m_skin.SetSkinOpacity(m_skin.GetSkinOpacity());
            m_skin.GetThreadInvoker().InvokeAsync(&m_wakeCommand, false);
            return true;
        }
        m_container.SetPosition(Core::C2DPoint(0, 0));
        m_container.SetVisible(false);
        m_container.Create(*hostWidget);
        // Detaching first keeps the listener registered once, even if an earlier open left it in
        // place.
        m_skin.GetSizeChangedEvent().DetachListener(&m_resizeListener);
        m_skin.GetSizeChangedEvent().AddListener(m_resizeListener);
    }
    // Called without the lock, because it may show alerts and a file dialog. Its answer is not
    // used: Open returns true for a host widget whether or not a skin was loaded.
    LoadSkinWithFallbacks();
    Core::CAutoLock lock(m_lock);
    m_container.SetSize(m_skin.GetSize());
    m_container.BringToFront();
    // The state the window opens with becomes the history's current snapshot, the base against
    // which later steps are taken.
    if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
        history->UpdateCurrentState();
    if (m_skin.IsCreated())
        m_skin.GetThreadInvoker().InvokeAsync(&m_wakeCommand, false);
    return true;
}

// Closing twice is harmless, since a parked skin returns at once. Park is tried only for a skin
// that is created and fully loaded; if it refuses, the skin is released like any other.
void CAudioPluginSkinGUI::Close()
{
    Core::CAutoLock lock(m_lock);
    // Building the skin is most of an open: a loaded one waits for the next.
    if (m_closed.IsParked() ||
        (m_container.IsCreated() && m_skin.IsCreated() && m_skin.IsLoaded() && m_closed.Park(m_container, m_skin)))
        return;
    ReleaseSkin();
}

// Expects the skin to be unparked, as Open makes sure before calling it. The size listener goes
// first, so that destroying the skin posts no resize.
void CAudioPluginSkinGUI::ReleaseSkin()
{
    m_skin.GetSizeChangedEvent().DetachListener(&m_resizeListener);
    if (m_skin.IsCreated())
        m_skin.Destroy();
    if (m_container.IsCreated())
        m_container.Destroy();
    // A flag left set would make OnSkinResized ignore every size change of the next skin.
    m_resizePending = false;
    m_controlSetupActions.clear();
}

void CAudioPluginSkinGUI::SetVisible(bool visible)
{
    if (m_skin.IsShown() != visible)
        m_container.SetVisible(visible);
}

void CAudioPluginSkinGUI::SetBounds(const Core::C2DRectangle& rectangle)
{
    const Core::C2DSize size(rectangle.GetWidth(), rectangle.GetHeight());
    m_container.SetPosition(Core::C2DPoint(rectangle.GetX(), rectangle.GetY()));
    m_container.SetSize(size);
    m_skin.SetSize(size);
}

void CAudioPluginSkinGUI::Refresh()
{
    m_container.Invalidate();
}

Core::C2DSize CAudioPluginSkinGUI::GetSize() const
{
    return m_skin.GetSize();
}

double CAudioPluginSkinGUI::GetOpacity() const
{
    return m_skin.GetSkinOpacity();
}

Core::IEventProvider& CAudioPluginSkinGUI::GetOpacityChangedEvent()
{
    return m_skin.GetSkinOpacityChangedEvent();
}

// Gathers a burst of size changes into one command: if three events arrive before it runs, the
// first posts it and the other two return here. The flag takes the answer of InvokeAsync, so a
// refused post leaves the next event free to try again.
void CAudioPluginSkinGUI::OnSkinResized()
{
    if (!m_skin.IsCreated() || m_resizePending)
        return;
    m_resizePending = m_container.GetThreadInvoker().InvokeAsync(&m_resizeCommand, false);
}

void CAudioPluginSkinGUI::OnResizeCommand()
{
    // The size is read now and not when the command was posted, so the container gets the latest
    // one. The flag is cleared before the listeners are told, so that a resize they cause can be
    // posted.
    m_container.SetSize(m_skin.GetSize());
    m_resizePending = false;
    m_sizeChanged.Notify();
}

// ---------------------------------------------------------------------------------------------
// Loading a skin

bool CAudioPluginSkinGUI::LoadSkinWithFallbacks()
{
    // Tries the preset's own or the global skin, then one the user picks, then the global skin if
    // it was not the first tried, and at last the default skin. The lock is taken anew for each
    // attempt and is free whenever a message is up.
    bool loaded = false;
    {
        Core::CAutoLock lock(m_lock);
        // The global path is read again on each load, so a global skin changed in the settings
        // since Connect is picked up. A preset without a skin of its own is switched to the global
        // one for good.
        if (m_skinFile.IsEmpty() || m_useGlobalSkin)
        {
            if (m_connections.GetDefaultSettings() != nullptr)
                m_skinFile = GlobalSkinFile().c_str();
            m_useGlobalSkin = true;
        }
        loaded = LoadSkin();
    }
    if (loaded)
        return true;

    // From here on the user is asked, and no lock is held while the user answers.
    NSObject* const owner = nullptr; // alerts are application-modal here
    GUI::ShowErrorMessage(owner, kChooseSkinMessage, "Error");
    const bool chosen = ChooseSkinFile();
    loaded = chosen;
    if (!loaded)
    {
        bool tryGlobal = false;
        {
            Core::CAutoLock lock(m_lock);
            // If the global skin was the first attempt it has just failed, and the code goes
            // straight on to the default skin. A preset's own skin that failed leaves tryGlobal
            // true.
            tryGlobal = !m_useGlobalSkin;
            m_useGlobalSkin = true;
        }
        if (tryGlobal)
        {
            GUI::ShowInfoMessage(owner, kLoadingGlobalSkinMessage, "Information");
            {
                Core::CAutoLock lock(m_lock);
                if (m_connections.GetDefaultSettings() != nullptr)
                    m_skinFile = GlobalSkinFile().c_str();
                loaded = LoadSkin();
            }
            if (!loaded)
                GUI::ShowErrorMessage(owner, kGlobalSkinFailedMessage, "Error");
        }
    }
    if (!loaded)
    {
        {
            Core::CAutoLock lock(m_lock);
            if (m_connections.GetDefaultSettings() != nullptr)
                m_skinFile = DefaultSkinFile().c_str();
            loaded = LoadSkin();
        }
        if (!loaded)
            GUI::ShowErrorMessage(owner, kDefaultSkinFailedMessage, "Error");
    }

    // Only a skin the user chose becomes the global skin: a fallback taken once (the factory
    // default after a global skin that could not be read this time) must not replace the user's
    // choice for every later instance.
    bool saved = true;
    {
        Core::CAutoLock lock(m_lock);
        IAudioPluginDefaultSettings* settings = m_connections.GetDefaultSettings();
        // A successful choice skips the step that sets m_useGlobalSkin, so the flag still tells
        // what the user was choosing for. A skin picked for one preset therefore never reaches the
        // settings, and an unchanged path is not written again.
        if (loaded && chosen && m_useGlobalSkin && settings != nullptr && GlobalSkinFile() != GetSkinFile())
        {
            settings->SetSkinFile(GetSkinFile());
            saved = settings->Save();
        }
    }
    if (!saved)
        GUI::ShowErrorMessage(owner, kGlobalSettingsNotSavedMessage, "Error");
    return loaded;
}

bool CAudioPluginSkinGUI::ChooseSkinFile()
{
    // Asks until a chosen skin loads or the user cancels; only cancelling gives false. Path and
    // flag are copied under the lock because the dialog runs without it.
    std::string start;
    bool global = false;
    {
        Core::CAutoLock lock(m_lock);
        start = m_skinFile.GetString() != nullptr ? m_skinFile.GetString() : "";
        global = m_useGlobalSkin;
    }
    for (;;)
    {
        GUI::Dialogs::CFileOpenDialog dialog;
        dialog.SetTitle(global ? "Choose global skin" : "Choose skin for current preset");
        dialog.SetFileTypes("Skin Files (*.xml)", "*.xml");
        if (!start.empty() && System::FileExists(start.c_str()))
            dialog.SetDefaultFile(start.c_str());
        char* path = nullptr;
        if (!dialog.Show(nullptr, path))
            return false;
        {
            Core::CAutoLock lock(m_lock);
            m_skinFile = TakeText(path).c_str();
            // Loaded under the same lock that set m_skinFile, so no other thread can change the
            // path in between. The lock is free again before the error message appears.
            if (LoadSkin())
                return true;
        }
        GUI::ShowErrorMessage(nullptr, kChooseSkinMessage, "Error");
    }
}

// Hands the parser and the model factory what a skin refers to while it is read, so it must run
// before PreloadModel.
void CAudioPluginSkinGUI::ApplySkinVariables()
{
    AppEngine::CSkinUIElementsHandler& handler = m_skin.GetLoader().GetHandler();
    AppEngine::CSkinModelFactory& factory = handler.GetModelFactory();
    AppEngine::ExportPluginVariables(m_connections, factory);
    // The user's own folders of the product, where the skin's object files may also be kept.
    std::vector<std::string> dataFolders;
    if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
        for (const char* folder : {dataPath->GetUserPresetsFolder(), dataPath->GetUserDataFolder()})
            if (folder != nullptr && *folder != '\0')
                dataFolders.emplace_back(folder);
    handler.GetParser().SetUserDataFolders(dataFolders);
    // These come after the exported plug-in variables, so for a name in both, the value given
    // through SetSkinVariable is the last one set.
    for (const auto& [name, value] : m_skinVariables)
        factory.SetVariable(name.c_str(), value.c_str());
}

// Lists the data folder, then the factory and the user skin folders, leaving out empty ones. A
// PLUGIN_DATA_PATH given through SetSkinVariable takes the place of the data folder; a folder
// named twice is listed twice.
std::vector<std::string> CAudioPluginSkinGUI::GetProductSkinFolders() const
{
    std::string data = DataFolder();
    for (const auto& [name, value] : m_skinVariables)
        if (name == "PLUGIN_DATA_PATH")
            data = value;
    std::vector<std::string> folders;
    if (!data.empty())
        folders.push_back(data);
    if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
        for (const char* folder : {dataPath->GetFactorySkinsFolder(), dataPath->GetUserSkinsFolder()})
            if (folder != nullptr && *folder != '\0')
                folders.emplace_back(folder);
    return folders;
}

bool CAudioPluginSkinGUI::LoadSkin()
{
    // Several callers already hold this lock, so it must be one that the same thread can take
    // again.
    Core::CAutoLock lock(m_lock);
    // The old skin goes before the new one is tried, so a failed load leaves no skin at all rather
    // than the former one.
    if (m_skin.IsCreated())
        m_skin.Destroy();
    if (!m_container.IsCreated() || m_skinFile.IsEmpty())
        return false;
    ApplySkinVariables();
    // A copy, so that PreloadModel and Open get the same text even if m_skinFile is set while the
    // skin loads.
    const std::string path = m_skinFile.GetString();
    {
        // Where the skin may read while it loads: its own folder, the skin folders and the user's
        // data folders (object files).
        const AppEngine::CSkinParser& parser = m_skin.GetLoader().GetHandler().GetParser();
        std::vector<std::string> folders = parser.GetSkinFolders();
        folders.insert(folders.end(), parser.GetUserDataFolders().begin(), parser.GetUserDataFolders().end());
        // Needs the folders ApplySkinVariables has just given to the parser. Taken before the
        // first file is read, because a change made during the load could otherwise go unnoticed
        // when Open asks whether the parked skin is current.
        m_closed.StampBeforeLoad(path, folders);
    }
    // Loading has two halves: this one gives the filter that says which objects the skin wants,
    // and Open below builds the widgets. The objects must be published in between, so that the
    // skin finds them when it opens.
    AppEngine::ISkinModelExposure* filter = m_skin.PreloadModel(path.c_str());
    if (filter == nullptr)
        return false;
    // The actions held here belong to the former skin and must be gone before the new one's
    // objects are published.
    m_controlSetupActions.clear();
    AppEngine::ISkinModel& model = m_skin.GetSkinData().GetSkinModel();
    PublishGUIObjects(model, filter);
    AppEngine::PublishPluginObjects(m_connections, model, filter, &m_pluginModelListener, &m_valueEditedListener,
                                    &m_midiInputDefaultOff, &m_midiOutputDefaultOff, m_pollValues);
    if (IAudioPluginModel* pluginModel = m_connections.GetPluginModel())
    {
        // The plug-in's models live on the thread they were made on; the skin only shares the
        // objects of those that live on its own thread.
        for (ISkinModel* shared : {pluginModel->GetModel(), pluginModel->GetSharedModel(), pluginModel->GetGlobalModel()})
        {
            AppEngine::ISkinModel* other = AppEngine::GetSkinModel(shared);
            System::IThreadInvoker* invoker = other != nullptr ? other->GetThreadInvoker() : nullptr;
            // A model without an invoker is left out as well, since its thread cannot be told.
            if (invoker != nullptr && invoker->IsInvokerThread())
                AppEngine::ShareAllObjectsByReference(model, *other, filter);
        }
    }
    return m_skin.Open(m_container, path.c_str(), true);
}

bool CAudioPluginSkinGUI::RegisterCustomActionFactory(const char* name, AppEngine::ICustomActionFactory* factory,
                                                      bool owned)
{
    return m_skin.GetLoader().GetHandler().GetModelFactory().RegisterCustomActionFactory(name, factory, owned);
}

// Adds a variable or replaces its value, so each name occurs once and keeps its place. The factory
// is not touched here; the value takes effect with the next LoadSkin. A null name or value counts
// as empty.
void CAudioPluginSkinGUI::SetSkinVariable(const char* name, const char* value)
{
    const std::string key = name != nullptr ? name : "";
    const std::string text = value != nullptr ? value : "";
    for (auto& entry : m_skinVariables)
    {
        if (entry.first == key)
        {
            entry.second = text;
            return;
        }
    }
    m_skinVariables.emplace_back(key, text);
}

// Gives the preset a skin of its own. Nothing is loaded here; the path is used by the next load.
// Naming the skin already held changes nothing, not even the choice between global and own skin.
void CAudioPluginSkinGUI::SetSkinFile(const char* path)
{
    System::CPath normalized(path);
    normalized.Normalize();
    const std::string next = normalized.GetString() != nullptr ? normalized.GetString() : "";
    if (next == (m_skinFile.GetString() != nullptr ? m_skinFile.GetString() : ""))
        return;
    m_skinFile = path;
    // Left true, this would make the next LoadSkinWithFallbacks overwrite the path with the global
    // one.
    m_useGlobalSkin = false;
    SetPresetModified(true);
    if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
        history->RecordState();
}

void CAudioPluginSkinGUI::SetPresetModified(bool modified)
{
    // The exchange reads and sets the flag in one step, so when two threads set it together only
    // one sees the change. Setting true twice notifies once.
    if (m_presetModified.exchange(modified) != modified)
        NotifyOnGUIThread(m_presetModifiedChanged);
}

// ---------------------------------------------------------------------------------------------
// Listeners

void CAudioPluginSkinGUI::OnSkinStateChanged()
{
    // The skin widget tells of a finished gesture that changed a kept value.
    SetPresetModified(true);
    m_stateChanged.Notify();
}

// Only passes the change on, by way of the GUI thread, and leaves the modified flag alone: the
// plug-in's own state changes do not count as edits of the preset.
void CAudioPluginSkinGUI::OnPluginModelChanged()
{
    NotifyOnGUIThread(m_stateChanged);
}

void CAudioPluginSkinGUI::OnPluginValueEdited()
{
    // Only the user's gestures count; the plug-in's own moves and restores do not.
    if (!m_skin.GetSkinData().IsCapturing())
        return;
    SetPresetModified(true);
    m_skin.MarkPendingChange();
}

void CAudioPluginSkinGUI::OnMIDIInputDefaultOff()
{
    if (Core::TIValue<bool>* flag = m_connections.GetMIDIInputDefault())
        flag->SetValue(false);
}

void CAudioPluginSkinGUI::OnMIDIOutputDefaultOff()
{
    if (Core::TIValue<bool>* flag = m_connections.GetMIDIOutputDefault())
        flag->SetValue(false);
}

// ---------------------------------------------------------------------------------------------
// The restore bracket

void CAudioPluginSkinGUI::BeginStateRestore()
{
    // Keeps the skin from following the model while a state is being restored. On the GUI thread
    // the model is disabled at once; on another thread only the proxies are stopped now and the
    // rest is posted. Each call needs its EndStateRestore, and posted work must run in the order
    // it was posted, or the model could end up disabled.
    Core::CAutoLock lock(m_lock);
    if (OnGUIThread())
    {
        DisableModel();
        return;
    }
    // The proxies take their own locks, and the model's list of them changes only under the GUI
    // lock (a skin load), so switching them off from here is safe; the rest waits for the GUI.
    m_proxyUpdatesOff.store(true);
    m_skin.GetSkinData().GetSkinModel().EnableProxyUpdates(false);
    PostGuarded([this] { DisableModel(); });
}

void CAudioPluginSkinGUI::EndStateRestore()
{
    Core::CAutoLock lock(m_lock);
    // A state read from elsewhere than the history (the host's chunk, a program change) becomes a
    // step of its own once the window has it: without one, the next undo would apply the
    // difference between two older snapshots over the loaded state and leave a mix of both. A
    // closed window has no step to take; opening it makes its state the current snapshot.
    if (OnGUIThread())
    {
        EnableModel();
        Serialization::IHistoryManager* history = m_connections.GetUndoHistory();
        // A restore that comes from undo or redo is the history's own work and must not be
        // recorded as a new step, which is what IsRestoring keeps out.
        if (m_skin.IsCreated() && history != nullptr && !history->IsRestoring())
            PostGuarded([this] { RequestHistorySnapshot(); });
        return;
    }
    PostGuarded(
        [this]
        {
            // Enabled first, so that the snapshot is asked for with the model at work again.
            EnableModel();
            RequestHistorySnapshot();
        });
}

// The order matters: the model is switched off before proxy updates are allowed again. The other
// way round, proxies could push half-restored values into a model that is still enabled. When
// called directly on the GUI thread, the last two steps only confirm the usual state.
void CAudioPluginSkinGUI::DisableModel()
{
    Core::CAutoLock lock(m_lock);
    AppEngine::ISkinModel& model = m_skin.GetSkinData().GetSkinModel();
    model.SetEnabled(false);
    model.EnableProxyUpdates(true);
    m_proxyUpdatesOff.store(false);
}

// Only the model has to be switched on, since DisableModel has already let the proxies update
// again.
void CAudioPluginSkinGUI::EnableModel()
{
    Core::CAutoLock lock(m_lock);
    m_skin.GetSkinData().GetSkinModel().SetEnabled(true);
}

} // namespace Velto::Audio::Plugin
