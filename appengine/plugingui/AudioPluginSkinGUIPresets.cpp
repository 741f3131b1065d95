// The preset commands of the skin GUI and its presets menu.

#include "appengine/plugingui/AudioPluginSkinGUI.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "audio/plugin/MIDIController.h"
#include "audio/plugin/PackageInfo.h"
#include "audio/plugin/PresetsManager.h"
#include "core/Clipboard.h"
#include "core/Path.h"
#include "datamodel/Action.h"
#include "gui/NativeHandles.h"
#include "gui/mac/FileDialog.h"
#include "gui/mac/Menu.h"
#include "serialization/IncrementalHistoryManager.h"
#include "serialization/ObjectClipboard.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace Velto::Audio::Plugin
{

namespace
{

// Carries out the preset commands of the skin GUI and builds the popup menu that offers them. A
// command fetches its manager or state from m_connections and does nothing when that is missing.
// After a successful load, step or "Save As", it clears the modified flag and then asks for a
// history snapshot. Changes of the current preset arrive through an atomic flag, which
// OnPresetPoll consumes to refresh the cached file and name. Commands that depend on that cache
// poll first, so they act on the preset loaded now.
constexpr const char* kLoadPresetError = "Could not load preset file. Invalid preset file.";
constexpr const char* kSavePresetError = "Could not save preset file.";
constexpr const char* kCopyPresetError = "Failed to copy preset to clipboard.";
constexpr const char* kPastePresetError = "Could not paste preset from clipboard.";
// MIDI program numbers run from 0 to 127, so presets counted beyond this stay in the menu but get
// no number.
constexpr int kLastProgram = 127;

// Takes over a buffer allocated with new[] and frees it after copying, so the caller must not use
// or delete the pointer again. Null gives an empty string, which callers treat as "no text".
std::string TakeOwnedText(char* text)
{
    std::string out = text != nullptr ? text : "";
    delete[] text;
    return out;
}

// A menu entry's work: menus are rebuilt at every opening, so a closure is all an entry needs.
class CMenuCommand final : public Core::ICommand
{
public:
    explicit CMenuCommand(std::function<void()> work) : m_work(std::move(work)) {}
    void Execute() override { m_work(); }

private:
    std::function<void()> m_work;
};

// An owned action captioned `caption` that runs the work.
DataModel::CAction* MakeMenuAction(const std::string& caption, std::function<void()> work, bool enabled = true)
{
    // The action takes ownership of the command, and the command holds the closure, so whatever
    // the closure captures by pointer has to live as long as the action can still be run.
    auto* action = new DataModel::CAction(new CMenuCommand(std::move(work)), Core::kOwned);
    action->GetActionInfo().SetName(caption.c_str());
    action->SetEnabled(enabled);
    return action;
}

// The file name a preset's name proposes: the name comes with the state (a session, a preset
// from anywhere) and names one file in the folder, never a path that leads out of it.
std::string PresetFileName(const std::string& name)
{
    // Each slash becomes a dash: "Bass/Lead" proposes "Bass-Lead", and "../Lead" becomes
    // "..-Lead", an ordinary file name. The names "." and ".." hold no slash and would survive the
    // replacement, so they are caught separately together with the empty name.
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '-');
    if (file.empty() || file == "." || file == "..")
        return "Preset File";
    return file;
}

// Bank numbers have at least three digits; the text grows with larger numbers.
std::string BankPrefix(int bank)
{
    // Bank 0 gives "000 - " and bank 1000 gives "1000 - ". The longest int with its sign and the
    // suffix needs 15 bytes with the terminator, so nothing is cut off.
    char text[32];
    std::snprintf(text, sizeof text, "%.3d - ", bank);
    return text;
}

// Bank 1 with program 7 gives "001/007 - ". Two ints of full length with the separators still fit
// the buffer.
std::string ProgramPrefix(int bank, int program)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.3d/%.3d - ", bank, program);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

void CAudioPluginSkinGUI::ShowMessage(const char* text, const char* title, bool error)
{
    NSObject* const owner = nullptr; // alerts are application-modal here
    if (error)
        GUI::ShowErrorMessage(owner, text, title);
    else
        GUI::ShowInfoMessage(owner, text, title);
}

// Does nothing without a history or while one is restoring: a state recorded in the middle of an
// undo or redo would enter the history as a new step. Callers make their changes first and call
// this last, so that the snapshot holds the result.
void CAudioPluginSkinGUI::RequestHistorySnapshot()
{
    Serialization::IHistoryManager* history = m_connections.GetUndoHistory();
    if (history != nullptr && !history->IsRestoring())
        history->RecordState();
}

// Builds the name that ties clipboard data to this plug-in. Copying, pasting and the test for
// pasting must all take it from here, or they would no longer find each other's data. Package
// information wins over product information; with neither, the plain prefix is used.
std::string CAudioPluginSkinGUI::GetPresetClipboardFormat() const
{
    std::string format = "Preset_";
    if (const IPackageInfo* package = m_connections.GetPackageInfo())
        return format + package->GetVendorName() + "_" + package->GetPackageName() + "_" + package->GetVariantName();
    if (const DSP::IConstFilterProductInfo* product = m_connections.GetProductInfo())
    {
        // Adding a null pointer to a std::string is undefined, so missing names count as empty. A
        // product without a vendor and with the short name "EQ" gives "Preset__EQ_".
        const char* vendor = product->GetVendor();
        const char* shortName = product->GetShortName();
        return format + (vendor != nullptr ? vendor : "") + "_" + (shortName != nullptr ? shortName : "") + "_";
    }
    return format;
}

// The file is empty for a factory preset or a state that came from no file, so this is false even
// when the plug-in can serialize. UpdateCurrentPreset maintains the file, so a caller that needs
// the latest answer polls first.
bool CAudioPluginSkinGUI::CanSaveCurrentPreset() const
{
    return m_connections.GetOptions().serializeState && !m_currentPresetFile.empty();
}

// ---------------------------------------------------------------------------------------------
// Preset commands

void CAudioPluginSkinGUI::LoadPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (presets == nullptr)
        return;
    // Brings m_currentPresetFile up to date, because the dialog opens at that file.
    OnPresetPoll();
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetTitle("Load Preset");
    if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
    {
        // The dialog starts at the preset's own file if it has one, otherwise at a neutral name in
        // the user presets folder. Without a data path it gets no starting point from here.
        if (!m_currentPresetFile.empty())
            dialog.SetDefaultFile(m_currentPresetFile.c_str());
        else
        {
            System::CPath proposal(dataPath->GetUserPresetsFolder());
            proposal.Append("Preset File");
            dialog.SetDefaultFile(proposal.GetString());
        }
    }
    dialog.SetFileTypes("Presets Files (*.preset)", "*.preset");
    char* chosen = nullptr;
    // A cancelled dialog leaves the state, the modified flag and the history as they were.
    if (!dialog.Show(nullptr, chosen))
        return;
    const std::string path = TakeOwnedText(chosen);
    if (!presets->LoadPreset(path.c_str()))
    {
        // The state did not change: what the user edited is still unsaved.
        ShowMessage(kLoadPresetError, "Load Preset Error", true);
        return;
    }
    // Reached only after a successful load, when the state matches the file again. The snapshot
    // then makes the load a step that can be undone.
    SetPresetModified(false);
    RequestHistorySnapshot();
}

void CAudioPluginSkinGUI::SaveCurrentPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (presets == nullptr)
        return;
    // A preset loaded since the last poll (by the host, a program change, a state restored) is
    // the one saved: the file of the preset before would otherwise get the new settings.
    OnPresetPoll();
    // A preset without a file of its own is left alone without a message. The menu entry and the
    // published action are disabled through CanSaveCurrentPreset in that case, but this test also
    // covers a call that arrives after the preset has changed.
    if (m_currentPresetFile.empty())
        return;
    // Writes straight over the known file without asking, which is why the poll has to come before
    // it.
    if (!presets->SavePreset(m_currentPresetFile.c_str()))
    {
        ShowMessage(kSavePresetError, "Save Preset Error", true);
        return;
    }
    SetPresetModified(false);
}

void CAudioPluginSkinGUI::SavePreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (presets == nullptr)
        return;
    // Both the file and the name used for the proposal below come from the cache that this
    // refreshes.
    OnPresetPoll();
    GUI::Dialogs::CFileSaveDialog dialog;
    dialog.SetTitle("Save Preset As");
    if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
    {
        if (!m_currentPresetFile.empty())
            dialog.SetDefaultFile(m_currentPresetFile.c_str());
        else
        {
            System::CPath proposal(dataPath->GetUserPresetsFolder());
            // The preset name goes through PresetFileName before it is appended, so a preset
            // called "Warm/Pad" proposes "Warm-Pad" directly in the user presets folder and not
            // "Pad" in a folder "Warm".
            proposal.Append(PresetFileName(m_currentPresetName).c_str());
            dialog.SetDefaultFile(proposal.GetString());
        }
    }
    dialog.SetFileTypes("Presets Files (*.preset)", "*.preset");
    dialog.SetDefaultExtension("preset");
    char* chosen = nullptr;
    if (!dialog.Show(nullptr, chosen))
        return;
    const std::string path = TakeOwnedText(chosen);
    // The modified flag is cleared only once the file is written; after a failure the edits still
    // count as unsaved.
    if (!presets->SavePreset(path.c_str()))
    {
        ShowMessage(kSavePresetError, "Save Preset Error", true);
        return;
    }
    SetPresetModified(false);
    RequestHistorySnapshot();
}

void CAudioPluginSkinGUI::SaveAsDefaultPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (presets == nullptr)
        return;
    // The presets manager decides where the default goes, so no dialog or path is involved and
    // m_currentPresetFile stays as it is.
    if (!presets->SaveDefaultPreset())
    {
        ShowMessage(kSavePresetError, "Save Preset Error", true);
        return;
    }
    SetPresetModified(false);
    RequestHistorySnapshot();
}

// Only the stored default is deleted. The current state does not change, so neither the modified
// flag nor the history is touched.
void CAudioPluginSkinGUI::ClearDefaultPreset()
{
    if (IPresetsManager* presets = m_connections.GetPresetsManager())
        presets->DeleteDefaultPreset();
}

void CAudioPluginSkinGUI::NextPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (presets == nullptr)
        return;
    // The presets manager alone knows the order of presets and what happens at the ends of the
    // list; this method only does the bookkeeping after the step.
    presets->NextPreset();
    SetPresetModified(false);
    RequestHistorySnapshot();
}

void CAudioPluginSkinGUI::PreviousPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (presets == nullptr)
        return;
    presets->PreviousPreset();
    SetPresetModified(false);
    RequestHistorySnapshot();
}

// Copies the live state, including edits that were never saved, and not the preset file. It
// therefore needs no presets manager.
void CAudioPluginSkinGUI::CopyPreset()
{
    Serialization::ISerializable* state = m_connections.GetState();
    if (state == nullptr)
        return;
    const std::string format = GetPresetClipboardFormat();
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    // Empties the clipboard first, so that content of other formats does not stay beside the new
    // preset.
    clipboard.Clear();
    if (!clipboard.Copy(*state, format.c_str(), nullptr))
        ShowMessage(kCopyPresetError, "Copy Preset Error", true);
}

void CAudioPluginSkinGUI::PastePreset()
{
    Serialization::ISerializable* state = m_connections.GetState();
    if (state == nullptr)
        return;
    // Has to be the same text that CopyPreset used, so data is looked up under this plug-in's own
    // format.
    const std::string format = GetPresetClipboardFormat();
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    if (!clipboard.Paste(*state, format.c_str(), nullptr))
        ShowMessage(kPastePresetError, "Paste Preset Error", true);
    RequestHistorySnapshot();
}

// Answers without touching the state. BuildPresetsMenu asks once per opening to enable "Paste", so
// the entry reflects the clipboard at that moment.
bool CAudioPluginSkinGUI::CanPastePreset() const
{
    Serialization::ISerializable* state = m_connections.GetState();
    if (state == nullptr)
        return false;
    const std::string format = GetPresetClipboardFormat();
    Serialization::CObjectClipboard clipboard(System::GetSystemClipboard());
    return clipboard.CanPaste(format.c_str(), nullptr);
}

void CAudioPluginSkinGUI::ResetPresetMIDISettings()
{
    IAudioPluginDefaultSettings* settings = m_connections.GetDefaultSettings();
    IMIDIController* controller = m_connections.GetMIDIController();
    Core::TIValue<bool>* inputDefault = m_connections.GetMIDIInputDefault();
    Core::TIValue<bool>* outputDefault = m_connections.GetMIDIOutputDefault();
    // All four are checked before the first write, so the assignments and the two flags change
    // together or not at all.
    if (settings == nullptr || controller == nullptr || inputDefault == nullptr || outputDefault == nullptr)
        return;
    // The default settings write into the controller's own lists, so the assignments take effect
    // in place. The flags set afterwards mark the preset as following the global assignments.
    settings->GetInputCCSettings(controller->GetInputCCSettings());
    settings->GetOutputCCSettings(controller->GetOutputCCSettings());
    inputDefault->SetValue(true);
    outputDefault->SetValue(true);
    RequestHistorySnapshot();
}

// Only raises the flag and leaves all menu, action and name updates to the next poll. Several
// changes between two polls therefore cost a single update.
void CAudioPluginSkinGUI::OnPresetsChanged()
{
    m_presetsChanged.store(true);
}

void CAudioPluginSkinGUI::OnPresetPoll()
{
    // Reading and clearing are one atomic step, before the update. A change reported while
    // UpdateCurrentPreset runs raises the flag again and is handled by the next poll; clearing it
    // afterwards would lose that change.
    if (m_presetsChanged.exchange(false))
        UpdateCurrentPreset();
}

void CAudioPluginSkinGUI::UpdateCurrentPreset()
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (presets == nullptr)
        return;
    // Cleared first, so every path that does not set it again (no file, no data path, a factory
    // preset) leaves "Save" unavailable.
    m_currentPresetFile.clear();
    const std::string file = TakeOwnedText(presets->GetCurrentPresetFilePath());
    if (!file.empty())
    {
        if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
        {
            // A factory preset has no file of its own here, so "Save" never overwrites one.
            System::CPath relative(file.c_str());
            const char* factory = dataPath->GetFactoryPresetsFolder();
            // A path that can be made relative to the factory folder lies inside it. The
            // conversion works on the copy in `relative`, so `file` keeps the full path for
            // saving. An unset factory folder counts as "not inside".
            const bool inFactory = factory != nullptr && *factory != '\0' && relative.MakeRelative(factory);
            if (!inFactory)
                m_currentPresetFile = file;
        }
    }
    // Must come after the file is settled, because CanSaveCurrentPreset reads it. The lookup gives
    // null if the action has not been made.
    if (DataModel::CAction* save = GetGUIAction("SaveCurrentPreset"))
        save->SetEnabled(CanSaveCurrentPreset());
    const std::string name = TakeOwnedText(presets->GetCurrentPresetName());
    if (name != m_currentPresetName)
    {
        // Stored before the notification, because listeners read the name back from this object.
        // Two presets of the same name cause no notification, though their files above may differ.
        m_currentPresetName = name;
        m_presetNameChanged.Notify();
    }
}

// ---------------------------------------------------------------------------------------------
// The presets menu

void CAudioPluginSkinGUI::LoadPresetFromMenu(IPreset* preset)
{
    // The pointer was captured when the menu was built and points into the presets manager's list,
    // so it is good only while that list keeps the preset.
    if (preset == nullptr)
        return;
    if (!preset->Load())
    {
        ShowMessage(kLoadPresetError, "Load Preset Error", true);
        return;
    }
    SetPresetModified(false);
    RequestHistorySnapshot();
}

// Takes -1 for disabled, 0 for all channels and 1 to 16 for a single one. If saving fails, the new
// channel is not taken back; the user is told that it was not stored.
void CAudioPluginSkinGUI::SetProgramChangeChannel(int channel)
{
    IAudioPluginDefaultSettings* settings = m_connections.GetDefaultSettings();
    if (settings == nullptr)
        return;
    settings->SetProgramChangeChannel(channel);
    if (!settings->Save())
        ShowMessage(kGlobalSettingsNotSavedMessage, "Error", true);
}

int CAudioPluginSkinGUI::AddPresetFolderMenu(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                                             Containers::IVector<IPreset>& list, int bank, int program)
{
    std::string text = folder.GetName() != nullptr ? folder.GetName() : "";
    // A bank of -1 means that numbering is off. Otherwise bank 2 and a folder "Pads" give "002 -
    // Pads".
    if (bank != -1)
        text = BankPrefix(bank) + text;
    auto* subMenu = new GUI::CMenu(text.c_str());
    menu.AddSubMenu(subMenu, true);
    if (folder.GetSubFolders().GetCount() == 0 && folder.GetItems().GetCount() == 0)
    {
        // An empty folder shows a disabled placeholder and returns 0, so it uses up no program
        // numbers in the caller.
        subMenu->EnableItem(subMenu->AddItem("(None)", ""), false);
        return 0;
    }
    return AddPresetFolderContents(*subMenu, folder, list, bank, program, false);
}

// Lists sub folders first and then the folder's own presets, numbering as it goes. In bank 1, a
// sub folder with three presets takes 001/000 to 001/002, and two presets beside it take 001/003
// and 001/004. The bank is a reference, but only the top level advances it.
int CAudioPluginSkinGUI::AddPresetFolderContents(GUI::IMenu& menu, const Containers::IFolder<int>& folder,
                                                 Containers::IVector<IPreset>& list, int& bank, int program,
                                                 bool topLevel)
{
    const bool numbered = bank != -1;
    const auto& subFolders = folder.GetSubFolders();
    for (int i = 0; i < subFolders.GetCount(); ++i)
    {
        const int added = AddPresetFolderMenu(menu, subFolders.GetAt(i), list, bank, program);
        // At the top level each sub folder is a bank of its own and starts again at program 0.
        // Further down, folders share their parent's bank, so the count runs on. With user banks
        // from 1 and two top folders, loose presets land in bank 3.
        if (topLevel && numbered)
            ++bank;
        else
            program += added;
    }
    int entries = 0;
    const auto& items = folder.GetItems();
    for (int i = 0; i < items.GetCount(); ++i)
    {
        const int index = items.GetValue(i);
        // The tree stores positions in the flat list. One that does not fit the list is skipped
        // without taking a number, so the presets after it close the gap.
        if (index < 0 || index >= list.GetCount())
            continue;
        IPreset* preset = &list.GetAt(index);
        std::string text = preset->GetName();
        // With 130 presets in one bank, the first 128 show 000 to 127 and the last two only their
        // names; they can still be loaded from the menu.
        if (numbered && program <= kLastProgram)
            text = ProgramPrefix(bank, program) + text;
        menu.AddItem(MakeMenuAction(text, [this, preset] { LoadPresetFromMenu(preset); }), true, "");
        ++program;
        ++entries;
    }
    return entries;
}

void CAudioPluginSkinGUI::BuildPresetsMenu(GUI::IMenu& menu)
{
    IPresetsManager* presets = m_connections.GetPresetsManager();
    if (presets == nullptr)
        return;
    // "Save" is offered for the preset loaded now, not for the one the last poll saw.
    OnPresetPoll();
    IAudioPluginDefaultSettings* settings = m_connections.GetDefaultSettings();
    // Numbers are shown only while program changes are received: a channel of 0 or more, with -1
    // standing for disabled.
    const bool numbered = settings != nullptr && settings->GetProgramChangeChannel() >= 0;
    if (presets->GetPresets().GetCount() == 0 && presets->GetUserPresets().GetCount() == 0)
        menu.EnableItem(menu.AddItem("(None)", ""), false);
    // Factory presets form bank 0 in a single sub menu, and user banks start at 1.
    const int firstBank = numbered ? 0 : -1;
    if (presets->GetPresets().GetCount() > 0)
        AddPresetFolderMenu(menu, presets->GetPresetsTree(), presets->GetPresets(), firstBank, 0);
    // Has to come before the user entries are made: they are built from the refreshed tree and
    // keep pointers to presets in the refreshed list.
    presets->RefreshUserPresets();
    // A variable and not a constant, because the call below advances it from folder to folder.
    int userBank = numbered ? 1 : -1;
    AddPresetFolderContents(menu, presets->GetUserPresetsTree(), presets->GetUserPresets(), userBank, 0, true);
    menu.AddSeparator();
    if (settings != nullptr)
    {
        auto* channels = new GUI::CMenu("MIDI Program Change");
        // Starts at -1 so that an entry's position is its channel plus one: "Disabled" at 0, "All
        // Channels" at 1, "Channel 10" at 11. The check mark below relies on this, so an entry
        // inserted before these would shift it.
        for (int channel = -1; channel <= 16; ++channel)
        {
            std::string text = channel == -1 ? "Disabled" : channel == 0 ? "All Channels" : "Channel " + std::to_string(channel);
            channels->AddItem(MakeMenuAction(text, [this, channel] { SetProgramChangeChannel(channel); }), true, "");
        }
        const int current = settings->GetProgramChangeChannel();
        // A stored channel outside the offered range leaves all entries unchecked instead of
        // addressing an item that does not exist.
        if (current >= -1 && current <= 16)
            channels->CheckItem(current + 1, true);
        menu.AddSubMenu(channels, true);
        menu.AddSeparator();
    }
    // These commands work on the plug-in's state, so without one the menu ends after the presets
    // and the channel choice. Enabled flags are fixed here and hold for this one opening.
    if (m_connections.GetState() != nullptr)
    {
        menu.AddItem(MakeMenuAction("Load...", [this] { LoadPreset(); }), true, "");
        menu.AddItem(MakeMenuAction("Save", [this] { SaveCurrentPreset(); }, CanSaveCurrentPreset()), true, "");
        menu.AddItem(MakeMenuAction("Save As...", [this] { SavePreset(); }, m_connections.GetOptions().serializeState),
                     true, "");
        menu.AddSeparator();
        menu.AddItem(MakeMenuAction("Copy", [this] { CopyPreset(); }), true, "");
        menu.AddItem(MakeMenuAction("Paste", [this] { PastePreset(); }, CanPastePreset()), true, "");
        menu.AddSeparator();
        menu.AddItem(MakeMenuAction("Save As User Default", [this] { SaveAsDefaultPreset(); },
                                    m_connections.GetOptions().serializeState),
                     true, "");
        menu.AddItem(MakeMenuAction("Clear User Default", [this] { ClearDefaultPreset(); }), true, "");
    }
}

void CAudioPluginSkinGUI::OpenPresetsMenu()
{
    // The popup needs the skin's window as its owner.
    if (!m_skin.IsCreated())
        return;
    // Lives on the stack, so the menu is built afresh at each opening and is gone when the method
    // returns.
    GUI::CPopupMenu popup;
    BuildPresetsMenu(popup);
    popup.Popup(m_skin, GUI::GetMouseScreenPosition());
}

} // namespace Velto::Audio::Plugin
