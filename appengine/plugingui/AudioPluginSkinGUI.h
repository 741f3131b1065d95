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
// Threads: Open, Close, SetVisible, SetBounds, the skin's actions, timers and posted commands run on the
// GUI thread (the thread of the container widget's invoker). SerializeTo, DeSerializeFrom,
// BeginStateRestore and EndStateRestore may come from any thread: they take the GUI lock and post every
// piece of work on the skin, and every notification of the GUI's events, to the GUI thread.

#include "appengine/plugingui/ClosedSkin.h"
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

namespace Velto::GUI
{
class IMenu;
}

namespace Velto::DataModel
{
class CAction;
}

namespace Velto::Containers
{
template <class T> class IFolder;
}

namespace Velto::Serialization
{
class CMemDataObject;
}

class SkinFile;

namespace Velto::Audio::Plugin
{

class IPreset;
class CConstMIDICCMessageTimerProxy;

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
    static constexpr const char* kGlobalSettingsNotSavedMessage = "Could not save the global settings.";
    // The prefixes that stand for the two skin folders in a stored skin path.
    static constexpr const char* kFactorySkinsMacro = "%FACTORY_SKINS_PATH%/";
    static constexpr const char* kUserSkinsMacro = "%USER_SKINS_PATH%/";

    // The MIDI menu of one control (its own header).
    class CMIDIAutomSetupCommand;

    CAudioPluginSkinGUI();
    ~CAudioPluginSkinGUI() override;
    CAudioPluginSkinGUI(const CAudioPluginSkinGUI&) = delete;
    CAudioPluginSkinGUI& operator=(const CAudioPluginSkinGUI&) = delete;

    // ICustomPluginGUI. Connect: GUI thread; null disconnects.
    void Connect(const IPluginGUIConnections* connections) override;
    Core::IEventProvider& GetStateChangeEvent() override { return m_stateChanged; }
    // Any thread: around every state load of the core.
    void BeginStateRestore() override;
    void EndStateRestore() override;
    // GUI thread. False for a null host widget; true otherwise, also when every skin failed.
    bool Open(GUI::IWidget* hostWidget) override;
    void Close() override;
    void SetVisible(bool visible) override;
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
    // What the skin's own actions run when they changed the plug-in's state (marks the preset
    // modified and tells the core); GUI thread.
    Core::ICommand& GetChangeCommand() { return m_controlSetupChanged; }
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

    // GUI thread: the about box, the menus and the pages opened with the desktop's opener.
    void DisplayAbout();
    // The text of the plain about message (also shown when the about skin cannot be).
    std::string MakeAboutText() const;
    std::string MakeAboutTitle() const;
    virtual void OpenMenu();
    virtual void OpenPresetsMenu();
    void OpenManual();
    void OpenWebsite();
    void OpenSkinsWebPage();
    void OpenLegalInformation();
    // The maker's pages.
    static constexpr const char* kWebsiteAddress = "https://www.tarnwick-audio.com/?plugin";
    static constexpr const char* kSkinsWebAddress = "https://www.tarnwick-audio.com/Skins/?plugin";

    // The settings windows (GUI thread, modal). The preset's settings edit copies that Ok applies
    // and Cancel drops; `tab` shows that tab (1 "Control Input", 2 "Control Output"), -1 the one
    // chosen last. The global settings are stored in the default settings and saved on Ok. Each
    // form reopens on the tab it was closed on. Without a MIDI controller (and, for the global
    // form, default settings) nothing opens.
    void ShowPresetSettings(int tab = -1);
    void ShowGlobalSettings();

    // The skin choice of the "Preset Skin" sub-menu.
    void ChooseSkinFromMenu(const char* path);
    void LoadSkinFromFile();
    void UseGlobalSkin();
    void SaveAsGlobalSkin();
    // Skin entries of a scanned folder tree: sub-folders first (as sub-menus), then the files.
    int AddSkinEntries(GUI::IMenu& menu, const Containers::IFolder<SkinFile>& tree);

    // Preset commands (GUI thread). The modified flag is cleared only by a load or save that
    // succeeded, so a failed one leaves the user's unsaved edits marked.
    void LoadPreset();
    void SaveCurrentPreset();
    void SavePreset();
    void SaveAsDefaultPreset();
    void ClearDefaultPreset();
    void NextPreset();
    void PreviousPreset();
    void CopyPreset();
    void PastePreset();
    bool CanPastePreset() const;
    void ResetPresetMIDISettings();
    // Follows the presets manager: current file (none for a factory preset) and name.
    void UpdateCurrentPreset();
    std::string GetPresetClipboardFormat() const;
    const std::string& GetCurrentPresetName() const { return m_currentPresetName; }
    const std::string& GetCurrentPresetFilePath() const { return m_currentPresetFile; }
    // "Save" may overwrite the current file: saving is allowed and the preset has a user file.
    bool CanSaveCurrentPreset() const;
    Core::IEventProvider& GetPresetNameChangedEvent() { return m_presetNameChanged; }

    // The presets menu: factory and user presets by folder, numbered by bank and program while
    // program changes are on, the program change channel and the preset commands.
    void BuildPresetsMenu(GUI::IMenu& menu);
    void LoadPresetFromMenu(IPreset* preset);
    void SetProgramChangeChannel(int channel);

    // Where a skin path is stored: the folder prefixes become the macros, a path in neither folder
    // stays absolute. Without a data path, relative to the plug-in's data folder when inside it.
    std::string MakePortableSkinPath(const char* path) const;
    std::string ResolvePortableSkinPath(const char* stored) const;

    // The GUI's own action published under the identifier (null when there is none).
    DataModel::CAction* GetGUIAction(const char* id) const;
    // The GUI-side copy of the last CC message (null without a MIDI controller).
    CConstMIDICCMessageTimerProxy* GetLastCCMessageCopy() const { return m_lastCC.get(); }

    bool GetUseGlobalSkin() const { return m_useGlobalSkin; }
    const char* GetSkinFile() const { return m_skinFile.GetString(); }
    bool IsPresetModified() const { return m_presetModified.load(); }
    Core::IEventProvider& GetPresetModifiedChangedEvent() { return m_presetModifiedChanged; }
    const IPluginGUIConnections& GetConnections() const { return m_connections; }
    AppEngine::CGUISkinWidget& GetSkinWidget() { return m_skin; }
    // The folders that hold the product's own skins: its factory data folder as its skins see it
    // ($PLUGIN_DATA_PATH$, with its editors and about box) and, once connected, the factory and
    // user skin folders; GUI thread.
    std::vector<std::string> GetProductSkinFolders() const;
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
    int AddPresetFolderMenu(GUI::IMenu& menu, const Containers::IFolder<int>& folder, Containers::IVector<IPreset>& list,
                            int bank, int program);
    int AddPresetFolderContents(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                                Containers::IVector<IPreset>& list, int& bank, int program, bool topLevel);
    void RequestHistorySnapshot();
    void MakeGUIActions();
    // The GUI's actions, the control setup actions and "current_preset.*" into a new skin model.
    void PublishGUIObjects(AppEngine::ISkinModel& model, const AppEngine::ISkinModelExposure* filter);
    void UpdateHistoryActions();
    void OnControlSetupChanged();
    double GetPresetModifiedValue() const { return m_presetModified.load() ? 1.0 : 0.0; }
    const char* GetCurrentPresetNameText() const { return m_currentPresetName.c_str(); }
    // Any thread: the presets manager changed; the next poll tick on the GUI thread follows it.
    void OnPresetsChanged();
    void OnPresetPoll();
    void ShowMessage(const char* text, const char* title, bool error);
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
    // Posted after every Open only so that the skin's run loop wakes up; it has nothing to do itself.
    void Wake() {}
    // Under the lock: the skin and its container go.
    void ReleaseSkin();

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
    // The current preset as the GUI last saw it (GUI thread). Before the skin: its model reads them.
    std::string m_currentPresetName;
    std::string m_currentPresetFile;
    Core::CEventProvider m_presetNameChanged;
    // The copy of the last CC message outlives the control setup actions that read it, and the
    // actions outlive the skin whose model borrows them (members go in reverse order).
    std::unique_ptr<CConstMIDICCMessageTimerProxy> m_lastCC;
    std::vector<std::unique_ptr<DataModel::CAction>> m_controlSetupActions;
    std::vector<std::pair<std::string, std::unique_ptr<DataModel::CAction>>> m_guiActions;
    Core::TCommand<CAudioPluginSkinGUI> m_historyListener{this, &CAudioPluginSkinGUI::UpdateHistoryActions};
    Core::TCommand<CAudioPluginSkinGUI> m_controlSetupChanged{this, &CAudioPluginSkinGUI::OnControlSetupChanged};
    AppEngine::CGUISkinWidget m_skin;
    GUI::CIsolationWidget m_container;
    // The loaded skin while the window is closed (under the lock).
    CClosedSkin m_closed;
    CGUIConnections m_connections;
    bool m_connected = false;
    bool m_idleRunning = false;
    // Read by host threads under the lock, written under it.
    std::atomic<bool> m_presetModified{false};
    // Proxy updates switched off by a host thread until the GUI thread disables the model.
    std::atomic<bool> m_proxyUpdatesOff{false};
    std::vector<std::pair<std::string, std::string>> m_skinVariables;
    // Set by whichever thread changed the presets, taken by the GUI thread's poll.
    std::atomic<bool> m_presetsChanged{false};
    bool m_presetPollRunning = false;
    Core::TCommand<CAudioPluginSkinGUI> m_presetsChangedListener{this, &CAudioPluginSkinGUI::OnPresetsChanged};
    Core::TCommand<CAudioPluginSkinGUI> m_presetPollCommand{this, &CAudioPluginSkinGUI::OnPresetPoll};
    bool m_pollValues = false;
    // What each settings form wrote of itself when it last closed (its tab); made at first use.
    std::shared_ptr<Serialization::CMemDataObject> m_presetSettingsState;
    std::shared_ptr<Serialization::CMemDataObject> m_globalSettingsState;
    // From a control's MIDI menu: posted, so the menu (whose action a new skin deletes) has
    // finished before the form can reload the skin.
    void ShowInputControlsSettings() { PostGuarded([this] { ShowPresetSettings(1); }); }
    void ShowOutputControlsSettings() { PostGuarded([this] { ShowPresetSettings(2); }); }
    Core::TCommand<CAudioPluginSkinGUI> m_inputControlsSettings{this, &CAudioPluginSkinGUI::ShowInputControlsSettings};
    Core::TCommand<CAudioPluginSkinGUI> m_outputControlsSettings{this,
                                                                 &CAudioPluginSkinGUI::ShowOutputControlsSettings};
    // Live while posted commands may still reach this GUI; revoked by the destructor.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace Velto::Audio::Plugin
