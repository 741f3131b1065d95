#pragma once

// The plug-in's user interface: one skin shown in the host's view. The plug-in core owns it,
// connects it to its objects through a GUI connections record (the GUI keeps its own copy), and
// writes and reads its state as "GUI"; the host's view opens, sizes and closes it.
//
// Which skin: the preset's own skin file, or the global skin of the default settings while the
// use-global flag is set. A skin that fails to load falls back, with a message for each failure,
// to a file the user chooses, then to the global skin (only when the preset's own skin failed),
// then to the factory default skin.
//
// The GUI lock guards the skin choice, the flags and the skin widget against the host's threads
// (state save and restore). It is never held while an alert or a file dialog waits for the user,
// so a host thread saving state never waits on the user: the fallbacks decide under the lock and
// ask the user after releasing it.
//
// Threads: Open, Close, Show, SetBounds, the skin's actions, timers and posted commands run on the
// GUI thread (the thread of the container widget's invoker). SerializeTo, DeSerializeFrom,
// BeginStateLoad and EndStateLoad may come from any thread: they take the GUI lock and post every
// piece of work on the skin, and every notification of the GUI's events, to the GUI thread.

#include "appengine/ui/GUISkinWidget.h"
#include "audio/plugin/CustomPluginGUI.h"
#include "audio/plugin/GUIConnections.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "datamodel/ModelState.h"
#include "gui/IsolationWidget.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velto::AppEngine
{
class ICustomActionFactory;
}

namespace Velto::Audio::Plugin
{

class CAudioPluginSkinGUI : public virtual ICustomPluginGUI
{
public:
    // The texts of the skin fallbacks, as the user reads them.
    static constexpr const char* kChooseSkinMessage = "Could not load skin. Please choose a valid skin file or cancel.";
    static constexpr const char* kLoadingGlobalSkinMessage = "Loading global skin.";
    static constexpr const char* kGlobalSkinFailedMessage =
        "Could not load global skin. Loading factory default skin instead.";
    static constexpr const char* kDefaultSkinFailedMessage =
        "Could not load factory default skin. Please reinstall the software.";
    // The prefixes that stand for the two skin folders in a stored skin path.
    static constexpr const char* kFactorySkinsMacro = "%FACTORY_SKINS_PATH%/";
    static constexpr const char* kUserSkinsMacro = "%USER_SKINS_PATH%/";

    CAudioPluginSkinGUI();
    ~CAudioPluginSkinGUI() override;
    CAudioPluginSkinGUI(const CAudioPluginSkinGUI&) = delete;
    CAudioPluginSkinGUI& operator=(const CAudioPluginSkinGUI&) = delete;

    // ICustomPluginGUI. Connect: GUI thread; null disconnects.
    void Connect(const IPluginGUIConnections* connections) override;
    Core::IEventProvider& GetStateChangeEvent() override { return m_stateChanged; }
    // Any thread: around every state load of the core.
    void BeginStateLoad() override;
    void EndStateLoad() override;
    // GUI thread. False for a null host widget; true otherwise, also when every skin failed.
    bool Open(GUI::IWidget* hostWidget) override;
    void Close() override;
    void Show(bool visible) override;
    Core::C2DSize GetSize() const override;
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }
    double GetOpacity() const override;
    Core::IEventProvider& GetOpacityChangedEvent() override;

    // The "GUI" record. Any thread; false when the record could not be written or read whole.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // GUI thread. Left, top, right, bottom.
    void SetBounds(const Core::C2DRectangle& rectangle);
    void Refresh();
    const char* GetText() const { return ""; }
    NSView* GetNativeHandle() const { return m_container.GetNativeHandle(); }

    bool RegisterCustomActionFactory(const char* name, AppEngine::ICustomActionFactory* factory, bool owned);
    // Kept for every later load; a name given twice keeps its last value.
    void SetSkinVariable(const char* name, const char* value);
    // The skin of the preset; loaded at the next Open.
    void SetSkinFile(const char* path);
    void SetPollValues(bool poll) { m_pollValues = poll; }

    // GUI thread, without the GUI lock held by the caller: the lock is released around the messages.
    bool LoadSkinWithFallbacks();
    bool LoadSkin();
    bool ChooseSkinFile();

    // The record, written and read at once (the caller holds the GUI lock or is the GUI thread).
    bool WriteState(Serialization::IWriteDataStream& stream) const;
    bool ReadState(const Serialization::IReadDataStream& stream);
    // The first keys of the record; true when the shown skin must be reloaded.
    bool ReadSkinChoice(const Serialization::IReadDataStream& stream);

    // The menus, dialogs and preset commands are not in this GUI yet: they tell the user so.
    void DisplayAbout();
    void OpenMenu();
    void OpenPresetsMenu();
    void OpenManual();
    void OpenWebsite();
    void OpenSkinsWebPage();
    void OpenLegalInformation();

    // Where a skin path is stored: the folder prefixes become the macros, a path in neither folder
    // stays absolute. Without a data path, relative to the plug-in's data folder when inside it.
    std::string MakePortableSkinPath(const char* path) const;
    std::string ResolvePortableSkinPath(const char* stored) const;

    bool GetUseGlobalSkin() const { return m_useGlobalSkin; }
    const char* GetSkinFile() const { return m_skinFile.GetString(); }
    bool IsPresetModified() const { return m_presetModified.load(); }
    Core::IEventProvider& GetPresetModifiedChangedEvent() { return m_presetModifiedChanged; }
    const IPluginGUIConnections& GetConnections() const { return m_connections; }
    AppEngine::CGUISkinWidget& GetSkinWidget() { return m_skin; }
    // Elements of that name become widgets of the application's factory in every skin this GUI
    // loads from now on; GUI thread.
    void RegisterCustomWidgetFactory(const char* elementName, const AppEngine::ICustomWidgetFactory* factory,
                                     bool owned)
    {
        m_skin.GetLoader().RegisterCustomWidgetFactory(elementName, factory, owned);
    }
    GUI::CIsolationWidget& GetContainer() { return m_container; }
    Core::ILock& GetLock() { return m_lock; }

    // What a foreign thread read, applied later on the GUI thread.
    struct CTempState
    {
        bool skinChanged = false;
        bool incremental = false;
        AppEngine::CModelState modelState;
    };

private:
    void SetPresetModified(bool modified);
    void DisconnectCurrent();
    void ApplySkinVariables();
    // The skin file path of the global settings (empty without default settings).
    std::string GlobalSkinFile() const;
    std::string DefaultSkinFile() const;
    std::string DataFolder() const { return m_dataFolder.GetString() != nullptr ? m_dataFolder.GetString() : ""; }
    bool OnGUIThread();
    void PostToGUI(Core::ICommand* command);
    // Work for the GUI thread that does nothing once this GUI has gone.
    void PostGuarded(std::function<void()> work);
    void NotifyOnGUIThread(Core::CEventProvider& event);

    void OnSkinResized();
    void OnResizeCommand();
    void OnSkinStateChanged();
    void OnPluginModelChanged();
    void OnPluginValueEdited();
    void OnMIDIInputDefaultOff();
    void OnMIDIOutputDefaultOff();
    void OnIdle();
    void DisableModel();
    void EnableModel();
    void ApplyTempState(CTempState* state);
    void Wake() {}

    mutable System::CCriticalSection m_lock;
    bool m_useGlobalSkin = true;
    Core::CCharString m_skinFile;
    Core::CCharString m_dataFolder;
    Core::CEventProvider m_sizeChanged;
    Core::CEventProvider m_stateChanged;
    Core::CEventProvider m_presetModifiedChanged;
    Core::TCommand<CAudioPluginSkinGUI> m_resizeListener{this, &CAudioPluginSkinGUI::OnSkinResized};
    Core::TCommand<CAudioPluginSkinGUI> m_resizeCommand{this, &CAudioPluginSkinGUI::OnResizeCommand};
    Core::TCommand<CAudioPluginSkinGUI> m_skinStateListener{this, &CAudioPluginSkinGUI::OnSkinStateChanged};
    Core::TCommand<CAudioPluginSkinGUI> m_wakeCommand{this, &CAudioPluginSkinGUI::Wake};
    Core::TCommand<CAudioPluginSkinGUI> m_pluginModelListener{this, &CAudioPluginSkinGUI::OnPluginModelChanged};
    Core::TCommand<CAudioPluginSkinGUI> m_valueEditedListener{this, &CAudioPluginSkinGUI::OnPluginValueEdited};
    Core::TCommand<CAudioPluginSkinGUI> m_midiInputDefaultOff{this, &CAudioPluginSkinGUI::OnMIDIInputDefaultOff};
    Core::TCommand<CAudioPluginSkinGUI> m_midiOutputDefaultOff{this, &CAudioPluginSkinGUI::OnMIDIOutputDefaultOff};
    Core::TCommand<CAudioPluginSkinGUI> m_idleCommand{this, &CAudioPluginSkinGUI::OnIdle};
    // Set on the GUI thread; a queued resize command (GUI thread only).
    bool m_resizePending = false;
    AppEngine::CGUISkinWidget m_skin;
    GUI::CIsolationWidget m_container;
    CGUIConnections m_connections;
    bool m_connected = false;
    bool m_idleRunning = false;
    // Read by host threads under the lock, written under it.
    std::atomic<bool> m_presetModified{false};
    // Proxy updates switched off by a host thread until the GUI thread disables the model.
    std::atomic<bool> m_proxyUpdatesOff{false};
    std::vector<std::pair<std::string, std::string>> m_skinVariables;
    bool m_pollValues = false;
    // Live while posted commands may still reach this GUI; revoked by the destructor.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace Velto::Audio::Plugin
