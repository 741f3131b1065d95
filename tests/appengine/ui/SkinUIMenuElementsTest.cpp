#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "SkinUITestSupport.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/DirectoryMenuBuilder.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/PopupMenuWidget.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIMenuElements.h"
#include "core/MessageLog.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "gui/CustomWidget.h"
#include "gui/GenericWindow.h"
#include "gui/mac/Menu.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/NSMenu.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace TessellarTest;
using Velto::AppEngine::CDirectoryMenuBuilder;
using Velto::AppEngine::CGUISkinWidget;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;
using Velto::DataModel::CAction;
using Velto::DataModel::Objects::CCaptureParam;
using Velto::DataModel::Objects::CCaptureString;
namespace fs = std::filesystem;

namespace
{

std::string WriteMenuSkin(const std::string& name, const std::string& text)
{
    const auto path = TessellarTest::ProcessTempPath("menus-" + name + ".xml");
    std::ofstream(path) << text;
    return path.string();
}

class CMenuActionCounter final : public Velto::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// One line per item: its title, "-" for a separator, "*" after a checked title, and the items of
// a sub-menu indented under it.
void DescribeMenu(const NSMenu& menu, const std::string& indent, std::vector<std::string>& lines)
{
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        const NSMenuItem* item = menu.itemAtIndex(i);
        if (item->isSeparatorItem())
        {
            lines.push_back(indent + "-");
            continue;
        }
        lines.push_back(indent + item->title() + (item->state() != 0 ? "*" : ""));
        if (item->submenu() != nullptr)
            DescribeMenu(*item->submenu(), indent + "  ", lines);
    }
}

std::vector<std::string> DescribeMenu(const NSMenu& menu)
{
    std::vector<std::string> lines;
    DescribeMenu(menu, "", lines);
    return lines;
}

// A skin widget opened in a window, with model objects added before the skin loads.
struct MenuScene
{
    MenuScene()
    {
        RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
        window.SetPosition(C2DPoint(100, 100));
        window.SetSize(C2DSize(200, 160 + 22));
        window.Create(nullptr);
        content.SetSize(C2DSize(200, 160));
        content.Create(window);
        window.SetVisible(true);
        go->GetActionInfo().SetName("Go");
        for (CCaptureParam* param : {on, off})
            param->GetParamInfo().SetMax(1.0);
        on->SetValue(1.0);
    }
    ~MenuScene()
    {
        NSMenu::standInSetTrackingHook(nullptr);
        pool->drain();
    }

    bool Open(const std::string& path, std::initializer_list<const char*> referenced)
    {
        Velto::AppEngine::ISkinModelExposure* ids = skin.PreloadModel(path.c_str());
        if (ids == nullptr)
            return false;
        for (const char* id : referenced)
            ids->Add(id);
        Velto::AppEngine::ISkinModel& model = skin.GetSkinUI().GetSkinModel();
        model.AddAction("go", go, nullptr, Velto::Core::kBorrowed);
        model.AddParam("on", on, nullptr, Velto::Core::kBorrowed);
        model.AddParam("off", off, nullptr, Velto::Core::kBorrowed);
        model.AddString("file", file, nullptr, Velto::Core::kBorrowed);
        return skin.Open(content, path.c_str(), true);
    }

    template <class T> T* Find(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<T>(skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
    }

    // Pops the menu up through its published action and answers what it showed; the hook chooses
    // the item at `choice` (-1 dismisses).
    std::vector<std::string> PopUp(const char* action, int choice)
    {
        std::vector<std::string> shown;
        NSMenu::standInSetTrackingHook(
            [&](NSMenu& menu, NSWindow&) -> NSMenuItem*
            {
                shown = DescribeMenu(menu);
                return choice >= 0 ? menu.itemAtIndex(choice) : nullptr;
            });
        if (auto* popup = Find<Velto::DataModel::IConstAction>(action))
            popup->Execute();
        return shown;
    }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
    // Borrowed by the model, so that they outlive an unload (and the skin).
    CMenuActionCounter counter;
    CAction goAction{&counter, Velto::Core::kBorrowed};
    CCaptureParam onParam;
    CCaptureParam offParam;
    CCaptureString fileString;
    CAction* go = &goAction;
    CCaptureParam* on = &onParam;
    CCaptureParam* off = &offParam;
    CCaptureString* file = &fileString;
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    CGUISkinWidget skin;
};

std::vector<std::string> MenuLogTexts(Velto::CoreUtilities::CMemMessageLog& log)
{
    std::vector<std::string> texts;
    for (int i = 0; i < log.GetEntryCount(); ++i)
        texts.emplace_back(log.GetEntry(i)->GetText());
    return texts;
}

bool HasLine(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

TEST(SkinMenus, ItemsKeepTheirOrderFollowTheirActionsAndParametersAndHoldSubMenus)
{
    MenuScene scene;
    const std::string path = WriteMenuSkin("items", R"(<SKIN>
  <BOX width="40" height="20">
    <POPUP_MENU id="ctx" name="Context">
      <MENU_ITEM name="First" action_id="go"/>
      <MENU_SEPARATOR/>
      <MENU_ITEM name="Plain"/>
      <MENU_ITEM name="Checked" checked_param_id="on"/>
      <MENU_ITEM name="Unchecked" checked_param_id="off"/>
      <MENU_ITEM name="More" action_id="go">
        <MENU_ITEM name="Inner" action_id="go"/>
        <MENU_ITEM name="Deeper">
          <MENU_SEPARATOR/>
        </MENU_ITEM>
      </MENU_ITEM>
    </POPUP_MENU>
  </BOX>
</SKIN>)");
    ASSERT_TRUE(scene.Open(path, {"ctx.Popup"}));

    const std::vector<std::string> expected = {"Go",   "-",    "Plain",    "Checked*", "Unchecked",
                                               "More", "  Go", "  Deeper", "    -"};
    EXPECT_EQ(scene.PopUp("ctx.Popup", -1), expected);
    EXPECT_EQ(scene.counter.count, 0);

    // The check mark follows the parameter.
    scene.off->SetValue(1.0);
    scene.on->SetValue(0.0);
    const std::vector<std::string> shown = scene.PopUp("ctx.Popup", 0);
    EXPECT_EQ(shown[3], "Checked");
    EXPECT_EQ(shown[4], "Unchecked*");
    EXPECT_EQ(scene.counter.count, 1);

    // After the skin is unloaded the listener is gone: changing the parameter touches no menu.
    scene.skin.Destroy();
    scene.off->SetValue(0.0);
}

namespace
{

Velto::Containers::CNamedAttributes
MenuAttributes(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    Velto::Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : pairs)
        attributes.SetValue(name, value);
    return attributes;
}

// A handler over its own skin data with only the menu elements, driven element by element.
struct MenuRig
{
    MenuRig() : data(nullptr, nullptr, &log), parser(&log), handler(&log, &parser, &data, nullptr, nullptr)
    {
        Velto::AppEngine::RegisterMenuElements(registry);
        handler.SetElementRegistry(&registry);
        Velto::AppEngine::ISkinModel& model = data.GetSkinModel();
        model.AddAction("go", go, nullptr, Velto::Core::kOwned);
        model.AddParam("on", on, nullptr, Velto::Core::kOwned);
        go->GetActionInfo().SetName("Go");
    }
    ~MenuRig()
    {
        handler.Reset();
        data.Release();
        pool->drain();
    }

    bool Start(const char* name, const Velto::Containers::CNamedAttributes& attributes = {})
    {
        return registry.Find(name)->start(handler, attributes);
    }
    bool End(const char* name)
    {
        const Velto::AppEngine::CSkinUIElementEntry* entry = registry.Find(name);
        return entry->end == nullptr || entry->end(handler);
    }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::CoreUtilities::CMemMessageLog log;
    Velto::AppEngine::CGUISkinData data;
    Velto::AppEngine::CSkinParser parser;
    Velto::AppEngine::CSkinUIElementsHandler handler;
    Velto::AppEngine::CSkinUIElementRegistry registry;
    CMenuActionCounter counter;
    CAction* go = new CAction(&counter, Velto::Core::kBorrowed);
    CCaptureParam* on = new CCaptureParam();
};

} // namespace

// A menu of many items on one action: every item follows the action while the skin lives, and
// the skin leaves the action with no listener. Each item that goes used to walk the action's
// whole list of listeners (and take the menu's first native item, moving all the others), which
// made the teardown quadratic: a 60,000-item menu took minutes to go.
TEST(SkinMenus, AMenuOfManyItemsOnOneActionComesAndGoes)
{
    constexpr int kItems = 10000;
    MenuScene scene;
    const std::string path = WriteMenuSkin("many", R"(<SKIN>
  <BOX width="40" height="20">
    <POPUP_MENU id="ctx" name="Context">
      <REPEAT count=")" + std::to_string(kItems) + R"("><MENU_ITEM action_id="go"/></REPEAT>
    </POPUP_MENU>
  </BOX>
</SKIN>)");
    ASSERT_TRUE(scene.Open(path, {"ctx.Popup"}));
    const std::vector<std::string> shown = scene.PopUp("ctx.Popup", kItems - 1);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(scene.counter.count, 1);
    auto& events = dynamic_cast<Velto::Core::CEventProvider&>(scene.go->GetEventProvider());
    EXPECT_TRUE(events.HasListeners());
    scene.skin.Destroy();
    EXPECT_FALSE(events.HasListeners());
}

TEST(SkinMenus, MisplacedElementsAndUnknownIdentifiersAreReportedAndTheItemsStay)
{
    MenuRig rig;
    EXPECT_FALSE(rig.Start("MENU_ITEM", MenuAttributes({{"name", "Lost"}})));
    EXPECT_TRUE(rig.End("MENU_ITEM"));
    EXPECT_FALSE(rig.Start("MENU_SEPARATOR"));
    EXPECT_EQ(rig.handler.GetMenuDepth(), 0u);

    ASSERT_TRUE(rig.Start("POPUP_MENU", MenuAttributes({{"id", "outer"}})));
    auto* outer = static_cast<Velto::AppEngine::CPopupMenuWidget*>(rig.handler.GetCurrentPopupMenu());
    ASSERT_NE(outer, nullptr);
    // A refused inner menu leaves the outer one current, also after its end.
    EXPECT_FALSE(rig.Start("POPUP_MENU", MenuAttributes({{"id", "inner"}})));
    EXPECT_TRUE(rig.End("POPUP_MENU"));
    EXPECT_EQ(rig.handler.GetCurrentPopupMenu(), outer);

    for (auto attributes : {MenuAttributes({{"name", "Kept"}, {"action_id", "go"}}),
                            MenuAttributes({{"name", "Missing"}, {"action_id", "nowhere"}}),
                            MenuAttributes({{"name", "Wrong"}, {"action_id", "on"}}),
                            MenuAttributes({{"name", "Bad check"}, {"checked_param_id", "gone"}})})
    {
        ASSERT_TRUE(rig.Start("MENU_ITEM", attributes));
        EXPECT_TRUE(rig.End("MENU_ITEM"));
    }
    EXPECT_TRUE(rig.End("POPUP_MENU"));
    EXPECT_EQ(rig.handler.GetCurrentPopupMenu(), nullptr);

    // Unknown identifiers fail their connect steps, so the build answers false.
    EXPECT_FALSE(rig.handler.Build());
    EXPECT_EQ(DescribeMenu(*outer->GetMenu().GetNativeMenu()),
              (std::vector<std::string>{"Go", "Action Not Found", "Action Not Found", "Bad check"}));
    std::vector<std::string> seen = MenuLogTexts(rig.log);
    for (const char* text : {"Cannot instantiate a menu item outside of a menu",
                             "Cannot instantiate a popup menu within another",
                             "nowhere: Unknown identifier (object does not exist).",
                             "on: Unknown action identifier (wrong object type).",
                             "gone: Unknown identifier (object does not exist)."})
        EXPECT_TRUE(HasLine(seen, text)) << text;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Cannot instantiate a menu item outside of a menu"), 2);
}

namespace
{

// A folder tree for the folder menus: mixed-case extensions, a hidden file, a sub-folder and a
// link from inside the tree back to its top.
struct FolderTree
{
    FolderTree()
    {
        root = TessellarTest::ProcessTempPath("folder-menu");
        fs::remove_all(root);
        fs::create_directories(root / "sub" / "empty");
        for (const char* name : {"b.wav", "a.WAV", "c.txt", ".wav", "sub/d.wav"})
            Touch(name);
        fs::create_directory_symlink(root, root / "sub" / "loop");
    }
    ~FolderTree() { fs::remove_all(root); }
    void Touch(const char* name) const { std::ofstream(root / name) << "x"; }

    fs::path root;
};

std::vector<std::string> SortedPaths(const CDirectoryMenuBuilder& builder)
{
    std::vector<std::string> paths;
    for (const CDirectoryMenuBuilder::CEntry& entry : builder.GetEntries())
        paths.push_back(entry.path + "@" + std::to_string(entry.rootIndex));
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

TEST(DirectoryMenuBuilder, ExtensionPatternsFilterFilesExactly)
{
    struct Row
    {
        const char* fileTypes;
        std::vector<std::string> paths;
    };
    const Row rows[] = {
        {"*.wav", {"b.wav@0", "sub/d.wav@0"}},
        {"*.WAV", {"a.WAV@0"}},
        {"*.txt;*.WAV", {"a.WAV@0", "c.txt@0"}},
        // A pattern for every file wins over the others; a name that is only an extension is never
        // listed.
        {"*.txt;*.*;*.WAV", {"a.WAV@0", "b.wav@0", "c.txt@0", "sub/d.wav@0"}},
        {nullptr, {"a.WAV@0", "b.wav@0", "c.txt@0", "sub/d.wav@0"}},
    };
    FolderTree tree;
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    for (const Row& row : rows)
    {
        Velto::GUI::CMenu menu("files");
        CDirectoryMenuBuilder builder(menu);
        builder.SetDirectories(tree.root.c_str());
        builder.SetRootPaths(tree.root.c_str());
        builder.SetFileTypes(row.fileTypes);
        builder.Refresh();
        EXPECT_EQ(SortedPaths(builder), row.paths) << (row.fileTypes != nullptr ? row.fileTypes : "(none)");
    }
    pool->drain();
}

TEST(DirectoryMenuBuilder, ALinkLoopIsListedOnceAndARefreshPicksUpNewFilesAndKeepsTheSelection)
{
    FolderTree tree;
    // A second way into the tree from outside it: the same folder must not be listed twice.
    const fs::path alias = tree.root.string() + "-alias";
    fs::remove(alias);
    fs::create_directory_symlink(tree.root / "sub", alias);
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        Velto::GUI::CMenu menu("files");
        CDirectoryMenuBuilder builder(menu);
        builder.SetDirectories((tree.root.string() + ";" + alias.string()).c_str());
        builder.SetRootPaths(tree.root.c_str());
        builder.SetFileTypes("*.wav");
        CCaptureString path;
        CCaptureString name;
        builder.BindFileNameString(&name);
        builder.BindFilePathString(&path);
        builder.Refresh();
        ASSERT_EQ(SortedPaths(builder), (std::vector<std::string>{"b.wav@0", "sub/d.wav@0"}));

        // The menu: the sub-folder (with its empty folder, without the link back up) before the
        // files.
        std::vector<std::string> lines = DescribeMenu(*menu.GetNativeMenu());
        EXPECT_EQ(lines, (std::vector<std::string>{"sub", "  empty", "  d", "b"}));

        // Choosing through the file-path string selects and checks the entry.
        path.SetValue("sub/d.wav");
        ASSERT_GE(builder.GetSelectedIndex(), 0);
        EXPECT_EQ(builder.GetEntries()[builder.GetSelectedIndex()].path, "sub/d.wav");
        EXPECT_STREQ(name.GetValue(), "d");
        EXPECT_TRUE(HasLine(DescribeMenu(*menu.GetNativeMenu()), "  d*"));

        tree.Touch("sub/e.wav");
        builder.Refresh();
        EXPECT_EQ(SortedPaths(builder), (std::vector<std::string>{"b.wav@0", "sub/d.wav@0", "sub/e.wav@0"}));
        ASSERT_GE(builder.GetSelectedIndex(), 0);
        EXPECT_EQ(builder.GetEntries()[builder.GetSelectedIndex()].path, "sub/d.wav");
        EXPECT_TRUE(HasLine(DescribeMenu(*menu.GetNativeMenu()), "  d*"));

        // The chosen file is gone: nothing is selected after the next refresh.
        fs::remove(tree.root / "sub" / "d.wav");
        builder.Refresh();
        EXPECT_EQ(builder.GetSelectedIndex(), -1);
        builder.Disconnect();
    }
    fs::remove(alias);
    pool->drain();
}

TEST(DirectoryMenuBuilder, TheRootIndexTellsApartTheSamePathUnderTwoRoots)
{
    FolderTree first;
    const fs::path second = first.root.string() + "-second";
    fs::remove_all(second);
    fs::create_directories(second);
    std::ofstream(second / "b.wav") << "y";
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        Velto::GUI::CMenu menu("files");
        CDirectoryMenuBuilder builder(menu);
        const std::string both = first.root.string() + ";" + second.string();
        builder.SetDirectories(both.c_str());
        builder.SetRootPaths(both.c_str());
        builder.SetFileTypes("*.wav");
        builder.Refresh();
        const int inFirst = builder.FindEntry("b.wav", 0);
        const int inSecond = builder.FindEntry("b.wav", 1);
        ASSERT_GE(inFirst, 0);
        ASSERT_GE(inSecond, 0);
        EXPECT_NE(inFirst, inSecond);
        EXPECT_EQ(builder.FindEntry("b.wav", -1), inFirst);
        EXPECT_EQ(builder.FindEntry("b.wav", 7), inFirst);
        EXPECT_EQ(builder.FindEntry("nothing.wav", -1), -1);

        // An index outside the entries selects nothing; a valid one moves the check mark.
        CCaptureParam root;
        root.GetParamInfo().SetMin(-1.0);
        root.GetParamInfo().SetMax(8.0);
        builder.BindRootPathIndexParam(&root);
        builder.Select(99);
        EXPECT_EQ(builder.GetSelectedIndex(), -1);
        builder.Select(inSecond);
        EXPECT_EQ(root.GetValue(), 1.0);
        builder.Select(inFirst);
        EXPECT_EQ(root.GetValue(), 0.0);
        EXPECT_EQ(builder.GetSelectedIndex(), inFirst);
        builder.Disconnect();
    }
    fs::remove_all(second);
    pool->drain();
}

TEST(SkinMenus, AFolderMenuPublishesItsSelectionAndRefreshesOnRequest)
{
    FolderTree tree;
    MenuScene scene;
    const std::string path =
        WriteMenuSkin("folder", std::string(R"(<SKIN>
  <BOX width="40" height="20">
    <FILE_SELECT_MENU id="files" name="Files" file_types="*.wav" file_path_string_id="file" file_name_string_id="nameless" directories=")") +
                                    tree.root.string() + R"(" root_path=")" + tree.root.string() +
                                    R"("/>
  </BOX>
</SKIN>)");
    // A binding that finds nothing is reported but does not fail the load.
    ASSERT_TRUE(scene.Open(path, {"files.Popup", "files.Refresh", "files.selected_file_index"}));
    auto* selection = scene.Find<Velto::DataModel::ICaptureParam>("files.selected_file_index");
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->GetValue(), -1.0);
    EXPECT_EQ(selection->GetInfo().GetMax(), 1.0);

    // Choosing "b" in the pop-up menu writes the file string and the selection.
    std::vector<std::string> shown = scene.PopUp("files.Popup", 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"sub", "  empty", "  d", "b"}));
    EXPECT_STREQ(scene.file->GetValue(), "b.wav");
    const double chosen = selection->GetValue();
    EXPECT_GE(chosen, 0.0);

    // Setting the selection parameter writes the file string back.
    selection->SetValue(1.0 - chosen);
    EXPECT_STREQ(scene.file->GetValue(), "sub/d.wav");

    tree.Touch("f.wav");
    scene.Find<Velto::DataModel::IConstAction>("files.Refresh")->Execute();
    shown = scene.PopUp("files.Popup", -1);
    EXPECT_TRUE(HasLine(shown, "f"));
    EXPECT_TRUE(HasLine(shown, "  d*"));
    EXPECT_EQ(selection->GetInfo().GetMax(), 2.0);
}

TEST(SkinMenus, AFolderMenuInsideAMenuBecomesItsSubMenuAndOneThatNeverGotThereFillsNothing)
{
    FolderTree tree;
    const auto folderMenu = MenuAttributes({{"id", "files"},
                                            {"name", "Files"},
                                            {"file_types", "*.wav"},
                                            {"directories", tree.root.c_str()},
                                            {"root_path", tree.root.c_str()}});
    for (const bool built : {true, false})
    {
        MenuRig rig;
        // The tree stands for the user's data folder, where a skin's folder menu may list files.
        rig.parser.SetUserDataFolders({tree.root.string()});
        rig.data.GetSkinModel().GetReferencedIds().Add("files.Refresh");
        ASSERT_TRUE(rig.Start("POPUP_MENU", MenuAttributes({{"id", "ctx"}})));
        auto* popup = static_cast<Velto::AppEngine::CPopupMenuWidget*>(rig.handler.GetCurrentPopupMenu());
        ASSERT_TRUE(rig.Start("FILE_SELECT_MENU", folderMenu));
        EXPECT_TRUE(rig.End("POPUP_MENU"));
        if (built)
        {
            EXPECT_TRUE(rig.handler.Build());
            EXPECT_EQ(DescribeMenu(*popup->GetMenu().GetNativeMenu()),
                      (std::vector<std::string>{"Files", "  sub", "    empty", "    d", "  b"}));
        }
        else
        {
            // The load stopped before its connect pass: the item and its sub-menu are dropped.
            rig.handler.Reset();
        }
        tree.Touch("g.wav");
        auto* refresh = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstAction>(
            rig.data.GetSkinModel().GetObjects(), "files.Refresh", false);
        ASSERT_NE(refresh, nullptr);
        refresh->Execute();
        if (built)
        {
            EXPECT_TRUE(HasLine(DescribeMenu(*popup->GetMenu().GetNativeMenu()), "  g"));
        }
        std::filesystem::remove(tree.root / "g.wav");
    }
}

// The folder menu's root-index parameter and, inside a menu, its check mark are parameters of the
// skin that nothing else need name: the skin's model must still make them.
TEST(SkinMenus, TheParametersOnlyAFolderMenuNamesAreMadeAndBound)
{
    FolderTree tree;
    MenuScene scene;
    const std::string folder = tree.root.string();
    const std::string path = WriteMenuSkin("folder-params", R"(<SKIN>
  <MODEL>
    <PARAM id="root" type="integer" min="-1" max="4" default="3"/>
    <PARAM id="shown" type="boolean" default="1"/>
    <PARAM id="inner_root" type="integer" min="-1" max="4" default="3"/>
  </MODEL>
  <BOX width="40" height="20">
    <FILE_SELECT_MENU id="files" file_types="*.wav" root_path_index_param_id="root" directories=")" +
                                                               folder + R"(" root_path=")" + folder + R"("/>
    <POPUP_MENU id="ctx">
      <FILE_SELECT_MENU name="Files" checked_param_id="shown" root_path_index_param_id="inner_root" file_types="*.wav" directories=")" +
                                                               folder + R"(" root_path=")" + folder + R"("/>
    </POPUP_MENU>
  </BOX>
</SKIN>)");
    ASSERT_TRUE(scene.Open(path, {"files.Popup", "ctx.Popup"}));
    for (const char* id : {"root", "shown", "inner_root"})
        EXPECT_NE(scene.Find<Velto::DataModel::ICaptureParam>(id), nullptr) << id;

    // Choosing "b" writes the index of the root that holds it.
    const std::vector<std::string> shown = scene.PopUp("files.Popup", 1);
    ASSERT_EQ(shown, (std::vector<std::string>{"sub", "  empty", "  d", "b"}));
    auto* root = scene.Find<Velto::DataModel::ICaptureParam>("root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetValue(), 0.0);
    // The sub-menu's item carries the check mark of its parameter.
    EXPECT_EQ(scene.PopUp("ctx.Popup", -1).front(), "Files*");
}

// A folder menu lists only where the skin may keep files, as the skin's other paths lead: a
// relative folder (and root) starts from the skin's folder, a folder elsewhere ("/", a ".." out of
// the skin's folder) is left out and named in the load report, and neither a sub-folder nor a file
// that a link inside leads out to is listed. "/" used to list the whole disk.
TEST(SkinMenus, AFolderMenuListsOnlyWhereTheSkinMayKeepFiles)
{
    const fs::path root = TessellarTest::ProcessTempPath("folder-menu-places");
    fs::remove_all(root);
    fs::create_directories(root / "skin/presets/banks");
    fs::create_directories(root / "outside/secrets");
    for (const char* name : {"skin/presets/a.xml", "skin/presets/banks/b.xml", "outside/c.xml", "outside/secrets/d.xml"})
        std::ofstream(root / name) << "x";
    fs::create_directory_symlink(root / "outside", root / "skin/presets/out");
    fs::create_symlink(root / "outside/c.xml", root / "skin/presets/leak.xml");
    const fs::path path = root / "skin/menu.xml";
    std::ofstream(path) << R"(<SKIN>
  <BOX width="40" height="20">
    <FILE_SELECT_MENU id="files" file_types="*.xml" directories="presets;/;../outside" root_path="presets"
                      file_path_string_id="file"/>
  </BOX>
</SKIN>)";
    {
        TessellarTest::ReportCapture reports;
        MenuScene scene;
        ASSERT_TRUE(scene.Open(path.string(), {"files.Popup"}));
        std::string all;
        for (const std::string& report : TessellarTest::Reports())
            all += report;
        for (const char* folder : {"/", "../outside"})
            EXPECT_NE(all.find(std::string("FILE_SELECT_MENU: directories \"") + folder +
                               "\" lies outside the skin's folders and the user's preset and data folders; it "
                               "is left out."),
                      std::string::npos)
                << folder << "\n"
                << all;
        EXPECT_EQ(scene.PopUp("files.Popup", 1), (std::vector<std::string>{"banks", "  b", "a"}));
        EXPECT_STREQ(scene.file->GetValue(), "a.xml");
    }
    fs::remove_all(root);
}

// What one folder menu lists is bounded, files, folders and the names read to find them alike,
// and a refresh the bound cuts says so; one within the bounds says nothing.
TEST(DirectoryMenuBuilder, WhatOneMenuListsIsBoundedWithAWarning)
{
    struct Case
    {
        const char* name;
        int files;   // "f<i>.xml"
        int others;  // "o<i>.txt", read but not listed
        int folders; // empty sub-folders
        std::size_t entries;
        std::size_t subMenus;
        bool cut;
    };
    constexpr int kFiles = CDirectoryMenuBuilder::kMaxEntries;
    constexpr int kFolders = CDirectoryMenuBuilder::kMaxFolders;
    constexpr int kNames = CDirectoryMenuBuilder::kMaxNamesRead;
    const Case cases[] = {
        {"within", kFiles, 0, kFolders, kFiles, kFolders, false},
        {"files", kFiles + 1, 0, 0, kFiles, 0, true},
        {"folders", 0, 0, kFolders + 1, 0, kFolders, true},
        {"names", 0, kNames + 1, 0, 0, 0, true},
    };
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    for (const Case& c : cases)
    {
        const fs::path folder = TessellarTest::ProcessTempPath(std::string("folder-menu-bounds-") + c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (int i = 0; i < c.files; ++i)
            std::ofstream(folder / ("f" + std::to_string(i) + ".xml"));
        for (int i = 0; i < c.others; ++i)
            std::ofstream(folder / ("o" + std::to_string(i) + ".txt"));
        for (int i = 0; i < c.folders; ++i)
            fs::create_directory(folder / ("d" + std::to_string(i)));
        Velto::CoreUtilities::CMemMessageLog log;
        {
            Velto::GUI::CMenu menu("files");
            CDirectoryMenuBuilder builder(menu);
            builder.SetMessageLog(Velto::AppEngine::CCollectionLog(std::make_shared<Velto::Core::IMessageLog*>(&log), nullptr));
            builder.SetDirectories(folder.c_str());
            builder.SetFileTypes("*.xml");
            builder.Refresh();
            EXPECT_EQ(builder.GetEntries().size(), c.entries) << c.name;
            EXPECT_EQ(static_cast<std::size_t>(menu.GetNativeMenu()->numberOfItems()), c.entries + c.subMenus) << c.name;
        }
        const std::string warning = "FILE_SELECT_MENU \"" + folder.string() + "\": a folder menu lists at most " +
                                    std::to_string(kFiles) + " files and " + std::to_string(kFolders) +
                                    " folders, found among " + std::to_string(kNames) + " names; the rest is not listed.";
        EXPECT_EQ(HasLine(MenuLogTexts(log), warning), c.cut) << c.name << "\n"
                                                               << testing::PrintToString(MenuLogTexts(log));
        fs::remove_all(folder);
    }
    pool->drain();
}
