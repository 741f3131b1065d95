// The skin GUI's main menu, its skin choice, the pages it opens and its about box.

#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/plugingui/SkinGUIText.h"

#include "appengine/plugingui/SkinFile.h"
#include "appengine/ui/GUISkinAboutDialog.h"
#include "appengine/ui/OpenURLAction.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "core/File.h"
#include "datamodel/Action.h"
#include "gui/NativeHandles.h"
#include "gui/mac/Menu.h"
#include "gui/mac/WidgetAdapter.h"
#include "serialization/IncrementalHistoryManager.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velto::Audio::Plugin
{

namespace
{

// Builds the skin GUI's pop-up menu and carries out what its entries choose. OpenMenu wraps
// closures in actions, and picking an entry runs the matching method on the GUI. The skin entries
// change the skin path and the global flag under the GUI lock, release it, and only then load,
// because a load may have to ask the user. A skin change that loads then marks the preset modified
// and records a state in the undo history. The about box tries a skin of its own and otherwise
// shows the same facts as a plain message.
class CClosureCommand final : public Core::ICommand
{
public:
    explicit CClosureCommand(std::function<void()> work) : m_work(std::move(work)) {}
    void Execute() override { m_work(); }

private:
    std::function<void()> m_work;
};

// Returns a raw pointer that the caller must give an owner: OpenMenu passes it through its keep
// helper, AddSkinEntries hands it to the menu. The action owns its command, so whatever the
// closure captured lives as long as the action.
DataModel::CAction* MakeAction(const char* caption, std::function<void()> work, bool enabled = true)
{
    auto* action = new DataModel::CAction(new CClosureCommand(std::move(work)), Core::kOwned);
    action->GetActionInfo().SetName(caption);
    action->SetEnabled(enabled);
    return action;
}

// The error_code overload makes an unreadable or missing path count as "no folder" instead of
// throwing while the menu is being built.
bool IsFolder(const char* path)
{
    std::error_code error;
    return path != nullptr && *path != '\0' && std::filesystem::is_directory(path, error);
}

constexpr const char* kMakerCredit = "\nMade by Tarnwick Audio\nhttps://www.tarnwick-audio.com";

} // namespace

// ---------------------------------------------------------------------------------------------
// Pages opened with the desktop's opener (an argument vector, never a shell)

void CAudioPluginSkinGUI::OpenWebsite()
{
    AppEngine::OpenOnDesktop(kWebsiteAddress);
}

void CAudioPluginSkinGUI::OpenSkinsWebPage()
{
    AppEngine::OpenOnDesktop(kSkinsWebAddress);
}

void CAudioPluginSkinGUI::OpenManual()
{
    if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
        AppEngine::OpenOnDesktop(Text(dataPath->GetManualFilePath()));
}

void CAudioPluginSkinGUI::OpenLegalInformation()
{
    if (const IAudioPluginDataPath* dataPath = m_connections.GetDataPath())
        AppEngine::OpenOnDesktop(Text(dataPath->GetLegalFolder()));
}

// ---------------------------------------------------------------------------------------------
// The about box

std::string CAudioPluginSkinGUI::MakeAboutTitle() const
{
    const DSP::IConstFilterProductInfo* product = m_connections.GetProductInfo();
    return "About " + (product != nullptr ? Text(product->GetName()) : std::string("This Plug-in"));
}

// Optional parts are left out rather than shown empty. A product "Echo" with version "1.2" starts
// the text with "Echo (v1.2)", without a version just "Echo".
std::string CAudioPluginSkinGUI::MakeAboutText() const
{
    const DSP::IConstFilterProductInfo* product = m_connections.GetProductInfo();
    std::string text;
    if (product != nullptr)
    {
        text = Text(product->GetName());
        const std::string version = Text(product->GetVersion());
        if (!version.empty())
            text += " (v" + version + ")";
    }
    else
        text = "This Plug-in";
    // This line break and the one that opens the credit together leave one blank line under the
    // product name.
    text += "\n";
    text += kMakerCredit;
    text += "\n";
    const std::string name = Text(m_skin.GetName());
    const std::string author = Text(m_skin.GetAuthor());
    const std::string comment = Text(m_skin.GetComment());
    if (!name.empty())
        text += "\nSkin: " + name;
    if (!author.empty())
        text += "\nSkin design: " + author;
    if (!comment.empty())
        text += "\nSkin comment: " + comment;
    text += "\nVUIML engine version: " + Text(m_skin.GetSupportedLanguageVersion());
    if (product != nullptr)
        text += "\n\nCopyright " + Text(product->GetCopyright());
    return text;
}

// Tries the about skin first; the plain message at the end is reached when its file is missing or
// its window could not be created.
void CAudioPluginSkinGUI::DisplayAbout()
{
    const IAudioPluginDataPath* dataPath = m_connections.GetDataPath();
    if (dataPath != nullptr && System::FileExists(dataPath->GetAboutSkinFilePath()))
    {
        AppEngine::CGUISkinAboutDialog about(dataPath->GetAboutSkinFilePath());
        // Kept hidden until title and position are set, so the window does not appear first and
        // jump afterwards.
        about.SetVisible(false);
        if (const DSP::IConstFilterProductInfo* product = m_connections.GetProductInfo())
        {
            about.SetProductInfo(*product);
            const std::string name = Text(m_skin.GetName());
            const std::string author = Text(m_skin.GetAuthor());
            // The about skin has fixed places for these values, so empty ones get a placeholder
            // here, while the plain text drops their lines.
            about.SetVariable("SKIN_NAME", name.empty() ? "No Name" : name.c_str());
            about.SetVariable("SKIN_AUTHOR", author.empty() ? "Unknown" : author.c_str());
            about.SetVariable("SKIN_ENGINE_VERSION", Text(m_skin.GetSupportedLanguageVersion()).c_str());
        }
        // Over the skin's window, which it belongs to (the desktop shows it as that window's).
        const bool created =
            m_skin.IsCreated() ? about.Create(static_cast<GUI::IWidget&>(m_skin)) : about.Create(static_cast<NSWindow*>(nullptr));
        if (created)
        {
            about.SetTitle(MakeAboutTitle().c_str());
            GUI::CenterWindowOverOwner(about);
            about.SetVisible(true);
            about.RunModal();
            about.Destroy();
            return;
        }
    }
    ShowMessage(MakeAboutText().c_str(), MakeAboutTitle().c_str(), false);
}

// ---------------------------------------------------------------------------------------------
// Skin choice

int CAudioPluginSkinGUI::AddSkinEntries(GUI::IMenu& menu, const Containers::IFolder<SkinFile>& tree)
{
    // Counts files only, at every depth: two files in a sub-folder and one beside it give 3. A
    // sub-folder without files still gets its sub-menu but adds nothing, so a result of 0 means
    // there is nothing to choose.
    int count = 0;
    const auto& subFolders = tree.GetSubFolders();
    for (int i = 0; i < subFolders.GetCount(); ++i)
    {
        const Containers::IFolder<SkinFile>& folder = subFolders.GetAt(i);
        // Created on the heap and handed over with the true flag, unlike the menus on OpenMenu's
        // stack, which are added with false.
        auto* subMenu = new GUI::CMenu(folder.GetName());
        menu.AddSubMenu(subMenu, true);
        count += AddSkinEntries(*subMenu, folder);
    }
    const auto& files = tree.GetItems();
    for (int i = 0; i < files.GetCount(); ++i)
    {
        const SkinFile file = files.GetValue(i);
        const std::string path = Text(file.path.GetString());
        // The closure holds its own copy of the path, because OpenMenu's scanned folders are
        // destroyed before the pop-up is shown and an entry can run.
        menu.AddItem(MakeAction(file.name.GetString(), [this, path] { ChooseSkinFromMenu(path.c_str()); }), true, "");
        ++count;
    }
    return count;
}

void CAudioPluginSkinGUI::ChooseSkinFromMenu(const char* path)
{
    // Read before the load and set again after it, so the window stays where the user had it when
    // the new skin replaces the old one.
    const Core::C2DPoint position = m_skin.GetPosition();
    const std::string chosen = Text(path);
    {
        Core::CAutoLock lock(m_lock);
        m_skinFile = chosen.c_str();
        // Must be cleared together with the new path, under one lock, or a host thread saving
        // state could see the new file still paired with the global flag.
        m_useGlobalSkin = false;
    }
    // When the chosen skin failed, what the fallbacks showed instead is not the user's change.
    if (!LoadSkinWithFallbacks() || Text(GetSkinFile()) != chosen || GetUseGlobalSkin())
        return;
    m_skin.SetPosition(position);
    SetPresetModified(true);
    if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
        history->RecordState();
}

void CAudioPluginSkinGUI::LoadSkinFromFile()
{
    std::string keptFile;
    bool keptGlobal = false;
    const Core::C2DPoint position = m_skin.GetPosition();
    {
        // Remembers both halves of the choice before the dialog, since cancelling has to be able
        // to bring them back.
        Core::CAutoLock lock(m_lock);
        keptFile = Text(m_skinFile.GetString());
        keptGlobal = m_useGlobalSkin;
        m_useGlobalSkin = false;
    }
    // Called with the lock released, because the file dialog waits for the user.
    bool loaded = ChooseSkinFile();
    if (!loaded && Text(GetSkinFile()) != keptFile)
    {
        // A file was tried and failed before the user cancelled: the skin shown before comes back.
        {
            Core::CAutoLock lock(m_lock);
            m_skinFile = keptFile.c_str();
        }
        loaded = LoadSkinWithFallbacks();
    }
    {
        Core::CAutoLock lock(m_lock);
        // If the user cancels straight away, nothing was loaded and the former flag returns: a GUI
        // that followed the global skin goes on following it.
        m_useGlobalSkin = loaded ? false : keptGlobal;
    }
    if (!loaded)
        return;
    m_skin.SetPosition(position);
    SetPresetModified(true);
    if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
        history->RecordState();
}

void CAudioPluginSkinGUI::UseGlobalSkin()
{
    std::string before;
    {
        Core::CAutoLock lock(m_lock);
        if (m_useGlobalSkin)
            return;
        m_useGlobalSkin = true;
        before = Text(m_skinFile.GetString());
        // Without default settings there is no global path to take, so the file stays as it is and
        // the comparison below ends the call with only the flag changed.
        if (m_connections.GetDefaultSettings() != nullptr)
            m_skinFile = GlobalSkinFile().c_str();
    }
    // The same path means the right skin is already showing, so the reload is spared.
    if (Text(GetSkinFile()) == before)
        return;
    LoadSkinWithFallbacks();
    SetPresetModified(true);
    if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
        history->RecordState();
}

void CAudioPluginSkinGUI::SaveAsGlobalSkin()
{
    IAudioPluginDefaultSettings* settings = m_connections.GetDefaultSettings();
    if (settings == nullptr)
        return;
    SetPresetModified(true);
    // Starts as true so that an unchanged path, which needs no write, does not count as a failed
    // save.
    bool saved = true;
    {
        Core::CAutoLock lock(m_lock);
        m_useGlobalSkin = true;
        if (GlobalSkinFile() != Text(GetSkinFile()))
        {
            settings->SetSkinFile(GetSkinFile());
            saved = settings->Save();
        }
    }
    // Shown after the block above has released the lock, so a host thread saving state does not
    // wait for the user to dismiss the alert.
    if (!saved)
        ShowMessage(kGlobalSettingsNotSavedMessage, "Error", true);
}

// ---------------------------------------------------------------------------------------------
// The main menu

void CAudioPluginSkinGUI::OpenMenu()
{
    if (!m_skin.IsCreated())
        return;
    // Taken before the folder scans, so the menu opens where the user clicked even if the mouse
    // moves meanwhile.
    const Core::C2DPoint mouse = GUI::GetMouseScreenPosition();
    // Destroyed after the pop-up: the menus only borrow these.
    std::vector<std::unique_ptr<DataModel::CAction>> local;
    // Takes ownership and returns the same pointer, so an action can be created, kept and added to
    // a menu in one expression.
    auto keep = [&local](DataModel::CAction* action)
    {
        local.emplace_back(action);
        return action;
    };
    GUI::CMenu presetsMenu("Presets");
    GUI::CMenu skinMenu("Preset Skin");
    GUI::CPopupMenu popup;
    const IAudioPluginDataPath* dataPath = m_connections.GetDataPath();

    if (m_connections.GetPresetsManager() != nullptr)
    {
        popup.AddSubMenu(&presetsMenu, false);
        BuildPresetsMenu(presetsMenu);
        popup.AddSeparator();
    }

    if (dataPath != nullptr)
    {
        CSkinFolder factory("Factory Skins");
        CSkinFolder user("User Skins");
        const int found = ScanSkinFolder(factory, dataPath->GetFactorySkinsFolder(), false) +
                          ScanSkinFolder(user, dataPath->GetUserSkinsFolder(), true);
        // Each group is followed by a separator only if it added entries: no factory skins and
        // three user skins give three entries and one separator, not a stray line at the top.
        if (found > 0)
        {
            if (AddSkinEntries(skinMenu, factory) > 0)
                skinMenu.AddSeparator();
            if (AddSkinEntries(skinMenu, user) > 0)
                skinMenu.AddSeparator();
        }
    }
    // Read once, so the check mark and the enabled states below agree with each other.
    const bool useGlobal = m_useGlobalSkin;
    // While the global skin is in use the entry is checked but disabled, as choosing it would
    // change nothing.
    const int useGlobalIndex =
        skinMenu.AddItem(keep(MakeAction("Use Global Skin", [this] { UseGlobalSkin(); }, !useGlobal)), false, "");
    skinMenu.CheckItem(useGlobalIndex, useGlobal);
    skinMenu.AddItem(keep(MakeAction("Load...", [this] { LoadSkinFromFile(); })), false, "");
    skinMenu.AddSeparator();
    skinMenu.AddItem(keep(MakeAction("Save As Global Skin", [this] { SaveAsGlobalSkin(); }, !useGlobal)), false, "");
    popup.AddSubMenu(&skinMenu, false);
    popup.AddSeparator();

    if (Serialization::IHistoryManager* history = m_connections.GetUndoHistory())
    {
        // Whether Undo and Redo are enabled is decided as the menu is built; the menu is rebuilt
        // at each opening, so the next one shows the new state.
        popup.AddItem(keep(MakeAction("Undo", [history] { history->Undo(); }, history->CanUndo())), false, "");
        popup.AddItem(keep(MakeAction("Redo", [history] { history->Redo(); }, history->CanRedo())), false, "");
        popup.AddSeparator();
    }

    // Both settings forms need the MIDI controller, the global one also the default settings. The
    // entries stay visible but disabled without them, matching the forms, which would not open.
    const bool hasController = m_connections.GetMIDIController() != nullptr;
    popup.AddItem(keep(MakeAction("Preset Settings...", [this] { ShowPresetSettings(-1); }, hasController)), false,
                  "");
    popup.AddItem(keep(MakeAction("Global Settings...", [this] { ShowGlobalSettings(); },
                                  hasController && m_connections.GetDefaultSettings() != nullptr)),
                  false, "");
    popup.AddSeparator();

    // Left out rather than disabled when the file is not on disk, like the legal folder further
    // down.
    if (dataPath != nullptr && System::FileExists(dataPath->GetManualFilePath()))
        popup.AddItem(keep(MakeAction("User Manual", [this] { OpenManual(); })), false, "");
    // Only opens the website; no version is compared here.
    popup.AddItem(keep(MakeAction("Check for Updates", [this] { OpenWebsite(); })), false, "");
    popup.AddItem(keep(MakeAction("Get More Skins", [this] { OpenSkinsWebPage(); })), false, "");
    popup.AddSeparator();
    if (dataPath != nullptr && IsFolder(dataPath->GetLegalFolder()))
        popup.AddItem(keep(MakeAction("Legal Information", [this] { OpenLegalInformation(); })), false, "");
    popup.AddItem(keep(MakeAction("About", [this] { DisplayAbout(); })), false, "");

    // The menus are destroyed before the actions they borrow (declared after them).
    popup.Popup(m_skin, mouse);
}

} // namespace Velto::Audio::Plugin
