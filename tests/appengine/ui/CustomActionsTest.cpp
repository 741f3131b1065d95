// The built-in custom actions of skins, driven through skin models built from MODEL texts, with
// the native dialogs and alerts answered by the stand-ins' test hooks.

#include "appengine/factory/CustomActionType.h"
#include "appengine/factory/SkinFactorySupport.h"
#include "appengine/ui/BaseCustomAction.h"
#include "appengine/ui/ObjectCopyAction.h"
#include "appengine/ui/SkinUIButtonElements.h"
#include "audio/plugin/HostingMessageLog.h"
#include "core/Clipboard.h"
#include "core/ManualTimeSource.h"
#include "core/MessageLog.h"
#include "core/TimeSource.h"
#include "gui/UserInput.h"
#include "platform/appkit/NSAlert.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/cocoa/OpenCommand.h"
#include "platform/cocoa/OpenCommandHooks.h"
#include "scripting/ASAppScriptEngine.h"
#include "support/ProcessTempFolder.h"

#include "HeadlessSkinScene.h"
#include "PluginGUITestSupport.h"
#include "platform/appkit/NSMenu.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable. RunProgram passes it on, so a started
// program gets the test's own environment.
extern char** environ;

namespace CustomActionsTest
{

using namespace Velto;
using namespace Velto::AppEngine;
using DataModel::ICaptureParam;
using DataModel::ICaptureString;
using DataModel::IConstAction;
namespace fs = std::filesystem;

// A scratch folder per test, removed afterwards.
class CScratch
{
public:
    CScratch()
    {
        // The counter gives each scratch its own folder within the process, so two that live at
        // the same time, or one after another, do not see each other's files.
        static int counter = 0;
        root = TessellarTest::ProcessTempPath("customactions-" + std::to_string(++counter));
        fs::create_directories(root);
    }
    ~CScratch() { fs::remove_all(root); }
    // Follows the join rule of std::filesystem: an absolute rest replaces the root instead of
    // being appended. Pass relative paths to stay inside the scratch folder.
    std::string operator/(const std::string& rest) const { return (root / rest).string(); }
    // Makes the missing parent folders too, and leaves a file of one character, so it is not
    // empty.
    void Touch(const std::string& rest) const
    {
        fs::create_directories(fs::path(*this / rest).parent_path());
        std::ofstream(*this / rest) << "x";
    }
    fs::path root;
};

// Answers every file panel with a fixed answer and keeps what each asked.
struct CPanelScript
{
    CPanelScript(bool ok, std::string path)
    {
        // The hook keeps a pointer to this object, so the script must not be copied or moved while
        // it is set. There is one hook for the process: a second script replaces the first, and
        // the destructor clears it rather than putting an earlier one back.
        NSSavePanel::standInSetAnswerHook(
            [this, ok, path](const NSSavePanel::Request& request)
            {
                asked.push_back(request);
                return NSSavePanel::Answer{ok, path};
            });
    }
    ~CPanelScript() { NSSavePanel::standInSetAnswerHook(nullptr); }
    // The folder and file the last panel proposed, joined.
    std::string Proposed() const
    {
        if (asked.empty())
            return "<none>";
        std::string folder = asked.back().directory;
        // Drops trailing slashes but leaves a lone "/" as it is. A folder "/t/B/" with the file
        // "x.xml" gives "/t/B/x.xml"; without a file the folder stands alone, and without a folder
        // the file does.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (asked.back().file.empty())
            return folder;
        return folder.empty() ? asked.back().file : folder + "/" + asked.back().file;
    }
    std::vector<NSSavePanel::Request> asked;
};

// Answers every alert with a fixed code and keeps their texts ("title|text").
struct CAlertScript
{
    explicit CAlertScript(NSInteger answer = NSAlertFirstButtonReturn)
    {
        // Works like the panel script, through the one alert responder of the process. The three
        // lists grow together, so the same index in shown, buttons and styles means the same
        // alert. An answer of 0 is no button's code; the message box test uses it for a timeout.
        NSAlert::standInSetResponder(
            [this, answer](NSAlert& alert)
            {
                shown.push_back(alert.messageText() + "|" + alert.informativeText());
                buttons.push_back(alert.buttonTitles());
                styles.push_back(alert.alertStyle());
                return answer;
            });
    }
    ~CAlertScript() { NSAlert::standInSetResponder(nullptr); }
    std::vector<std::string> shown;
    std::vector<std::vector<std::string>> buttons;
    std::vector<NSUInteger> styles;
};

// A skin model with the built-in action types registered.
class CActionRig : public SkinFactoryTest::CModelRig
{
public:
    // Makes a new factory for the load and registers the action types before the text is parsed,
    // since an unregistered type is an error. With preParse, objects that nothing exposes or
    // refers to are not built; the look-up test passes false to get its plain objects.
    bool LoadModel(const std::string& body, bool preParse = true)
    {
        factory = std::make_unique<CSkinModelFactory>(&log, &parser, &model, nullptr);
        RegisterBuiltInCustomActions(*factory);
        return factory->PreParseAndParseText(("<MODEL>" + body + "</MODEL>").c_str(), preParse);
    }
    void Run(const char* id)
    {
        IConstAction* action = Find<IConstAction>(id);
        // The assertion leaves this method only, not the test that called it: a missing action
        // marks the test as failed and the test goes on.
        ASSERT_NE(action, nullptr) << id;
        action->Execute();
    }
    ICaptureString* String(const char* id) { return Find<ICaptureString>(id); }
    std::string Text(const char* id)
    {
        ICaptureString* text = String(id);
        // A missing string object and one without a value both read as the same marker, which
        // keeps a null pointer out of the std::string.
        return text != nullptr && text->GetValue() != nullptr ? text->GetValue() : "<none>";
    }
};

// ---------------------------------------------------------------------------------------------
// Root folders and look-ups

TEST(CustomActionRoots, SplittingSkipsEmptyTokensAndNormalises)
{
    // In the last row the backslash turns into a slash, the doubled slash becomes one and q/..
    // cancels out. Empty pieces between, or after, semicolons make no root, and an empty text
    // gives an empty list.
    const std::pair<const char*, CRootPaths> cases[] = {
        {"/a;;/b/./c;", {"/a", "/b/c"}},
        {"", {}},
        {"x\\y//z;/p/q/../r", {"x/y/z", "/p/r"}},
    };
    for (const auto& [text, expected] : cases)
    {
        CRootPaths roots;
        SplitRootPaths(roots, NormalizeActionPath(text));
        EXPECT_EQ(roots, expected) << text;
    }
}

TEST(CustomActionRoots, ResolvingPrefersTheIndexAndFallsBackOnWhatExists)
{
    CScratch disk;
    disk.Touch("r1/presets/x.xml");
    const CRootPaths roots = {disk / "r1", disk / "r2"};
    struct Case
    {
        std::string path;
        bool mustExist;
        int preferred;
        int index;
        std::string resolved;
    };
    // Only r1 holds x.xml. When the file must exist, the preferred index 1 gives way to 0, where
    // the file is. When it need not, index 1 is taken as asked, and the invalid index 7 falls back
    // on 0. A file found nowhere and an absolute path answer -1 and leave the path as it was.
    const Case cases[] = {
        {"presets/x.xml", true, 1, 0, disk / "r1/presets/x.xml"},
        {"presets/x.xml", false, 1, 1, disk / "r2/presets/x.xml"},
        {"presets/x.xml", false, 7, 0, disk / "r1/presets/x.xml"},
        {"presets/y.xml", true, -1, -1, "presets/y.xml"},
        {"/abs/x.xml", false, 0, -1, "/abs/x.xml"},
    };
    for (const Case& c : cases)
    {
        std::string path = c.path;
        EXPECT_EQ(ResolveAgainstRootPaths(roots, path, c.mustExist, c.preferred), c.index) << c.path;
        EXPECT_EQ(path, c.resolved) << c.path;
    }
    std::string path = "presets/x.xml";
    EXPECT_EQ(ResolveAgainstRootPaths({}, path, false, 0), -1);
    EXPECT_EQ(path, "presets/x.xml");
}

TEST(CustomActionRoots, MakingRelativeTakesTheFirstRootAndMindsLetterCase)
{
    const CRootPaths roots = {"/A", "/A/other", "/B/"};
    // The first row lies under both /A and /A/other; the earlier root wins, so other/y.xml is
    // stored with index 0. A root may end in a slash, as /B/ does. /AB only shares its first
    // letters with /A and does not lie under it, and a root itself has no relative form.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"/A/other/y.xml", 0, "other/y.xml"}, {"/B/z.xml", 2, "z.xml"},
        {"/C/z.xml", -1, "/C/z.xml"},         {"/a/other/y.xml", -1, "/a/other/y.xml"},
        {"/AB/y.xml", -1, "/AB/y.xml"},       {"/A", -1, "/A"},
    };
    for (const auto& [chosen, index, stored] : cases)
    {
        std::string path = chosen;
        EXPECT_EQ(MakeRelativeToRootPaths(roots, path), index) << chosen;
        EXPECT_EQ(path, stored) << chosen;
    }
}

TEST(CustomActionFramework, LookUpsNameTheMissingOrMistypedIdentifier)
{
    CActionRig rig;
    ASSERT_TRUE(rig.LoadModel(R"(<PARAM id="gain"/><CURVE id="curve"/>)", false));
    SkinFactoryTest::CMemMessageLog log;
    CLinkAppModel model(*rig.factory);
    EXPECT_EQ((FindAppModelObject<ICaptureString>("curve", model, &log, "writable string")), nullptr);
    EXPECT_EQ((FindAppModelObject<ICaptureString>("nothing", model, &log, "writable string")), nullptr);
    // A look-up with a null log fails quietly, which is why three failed look-ups leave two
    // entries.
    EXPECT_EQ((FindAppModelObject<ICaptureString>("curve", model, nullptr, "writable string")), nullptr);
    EXPECT_NE((FindAppModelObject<ICaptureParam>("gain", model, &log, "writable parameter")), nullptr);
    ASSERT_EQ(log.GetEntryCount(), 2);
    EXPECT_STREQ(log.GetEntry(0)->GetText(),
                 "curve: Unknown writable string identifier (wrong object type).");
    EXPECT_STREQ(log.GetEntry(1)->GetText(), "nothing: Unknown identifier (object does not exist).");
    EXPECT_EQ(log.GetEntry(0)->GetSeverity(), Core::kSeverityError);
}

// ---------------------------------------------------------------------------------------------
// Types, wrapper and the pre-parse

TEST(CustomActionTypes, PreParseRecordsLookUpsAndOnlyReferencedActionsAreBuilt)
{
    CActionRig rig;
    ASSERT_TRUE(rig.LoadModel(R"(
        <ACTION type="SaveObject" id="unused" object_id="gain" file_path_string_id="where"/>
        <ACTION type="CopyObject" id="copy" object_id="other" exposed="true"/>
        <ACTION type="CopyObject" id="copy2" object_id="other" exposed="true"/>
        <PARAM id="gain"/><STRING id="where"/><PARAM id="other"/><PARAM id="stray"/>)"));
    // The unused save is not built, yet the objects it names are: the first pass records the
    // look-ups of an action before it is known whether the action is needed. "stray" is named by
    // nothing and so is left out.
    EXPECT_NE(rig.Param("gain"), nullptr);
    EXPECT_NE(rig.String("where"), nullptr);
    EXPECT_EQ(rig.Param("stray"), nullptr);
    EXPECT_EQ(rig.Find<IConstAction>("unused"), nullptr);
    auto* first = rig.Find<IConstAction>("copy");
    auto* second = rig.Find<IConstAction>("copy2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(rig.Messages(Core::kSeverityError).empty());
}

TEST(CustomActionTypes, NamesMatchExactlyAndAnActionNeedsAnId)
{
    CActionRig rig;
    // The type differs from the registered one in letter case alone, and that is enough to refuse
    // it. The second rig has a valid type but no id, without which nothing could refer to the
    // action.
    EXPECT_FALSE(rig.LoadModel(R"(<ACTION type="openurl" id="a" exposed="true" url="https://x.test"/>)"));
    EXPECT_EQ(rig.Find<IConstAction>("a"), nullptr);
    EXPECT_TRUE(rig.Logged("openurl: unkown action type (line 1)"));
    CActionRig unnamed;
    EXPECT_FALSE(unnamed.LoadModel(R"(<ACTION type="OpenUrl" url="https://x.test"/>)"));
    EXPECT_TRUE(unnamed.Logged("Cannot create action of type OpenUrl: id field is empty."));
}

TEST(CustomActionTypes, FailedLinkLogsButKeepsTheActionAndEnabledIsPublished)
{
    CActionRig rig;
    EXPECT_FALSE(rig.LoadModel(R"(<ACTION type="CopyObject" id="copy" object_id="missing" exposed="true"
                                          enabled="false"/><PARAM id="copy.enabled" exposed="true"/>)"));
    // The load reports failure because the object to copy is missing, but the action itself stays
    // in the model, so whatever refers to it still finds it. Its enabled="false" must have taken
    // effect in spite of the failed link.
    EXPECT_TRUE(rig.Logged("missing: Unknown identifier (object does not exist)."));
    auto* action = rig.Find<IConstAction>("copy");
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->IsEnabled());
}

// ---------------------------------------------------------------------------------------------
// File and folder dialogs

struct CDialogFixture : testing::Test
{
    // Two root folders, A and B, with a string or parameter for each thing a dialog can report.
    // The index parameter starts at -1 so it can say that the chosen file lies under no root. What
    // is passed as extra lands inside the action's tag, so it must be attributes.
    std::string Model(const std::string& type, const std::string& extra)
    {
        return R"(<ACTION type=")" + type + R"(" id="pick" exposed="true" file_path_string_id="path"
                  file_name_string_id="name" result_param_id="ok" root_path_index_param_id="index"
                  root_path=")" +
               (disk / "A") + ";" + (disk / "B") + "\" " + extra + R"(/>
                  <STRING id="path"/><STRING id="name"/><PARAM id="ok" min="0" max="1"/>
                  <PARAM id="index" min="-1" max="10" default="-1"/>)";
    }
    // The folder must be known before a model is loaded, because root folders are checked when an
    // action connects.
    CDialogFixture() { rig.parser.SetUserDataFolders({disk.root.string()}); }
    // The scratch folder stands for the user's data folder, where a skin may make folders.
    CScratch disk;
    CActionRig rig;
};

TEST_F(CDialogFixture, OpenProposesAnExistingFolderAndStoresTheAnswerRelative)
{
    fs::create_directories(disk / "B/presets");
    ASSERT_TRUE(rig.LoadModel(Model("DisplayFileOpenDialog", R"(file_types="*.xml;*.txt" title="Pick")")));
    rig.String("path")->SetValue("presets/x.xml");
    struct Case
    {
        bool ok;
        std::string chosen;
        std::string stored;
        double index;
        std::string name;
        double result;
    };
    // The rows build on one another. The second choice lies under no root, so it is stored whole
    // with index -1. The third is a cancelled panel: path, index and name keep what the second row
    // left, and only the result changes, to 0.
    const Case cases[] = {
        {true, disk / "A/other/y.xml", "other/y.xml", 0, "y", 1},
        {true, "/C/z.xml", "/C/z.xml", -1, "z", 1},
        {false, "", "/C/z.xml", -1, "z", 0},
    };
    bool first = true;
    for (const Case& c : cases)
    {
        CPanelScript panel(c.ok, c.chosen);
        // A value that is neither 0 nor 1, so the check below sees that the dialog wrote its
        // result in each case.
        rig.Param("ok")->SetValue(0.5);
        rig.Run("pick");
        ASSERT_EQ(panel.asked.size(), 1u);
        if (first)
        {
            // B/presets exists and A/presets does not, so the relative path resolves to B although
            // x.xml itself is nowhere. Later rounds start from other stored paths, hence the check
            // in the first round only.
            EXPECT_EQ(panel.Proposed(), disk / "B/presets/x.xml");
            EXPECT_EQ(panel.asked[0].kind, NSSavePanel::Request::Open);
            EXPECT_EQ(panel.asked[0].title, "Pick");
            EXPECT_EQ(panel.asked[0].types, (std::vector<std::string>{"xml", "txt"}));
        }
        first = false;
        EXPECT_EQ(rig.Text("path"), c.stored) << c.chosen;
        EXPECT_EQ(rig.Param("index")->GetValue(), c.index) << c.chosen;
        EXPECT_EQ(rig.Text("name"), c.name) << c.chosen;
        EXPECT_EQ(rig.Param("ok")->GetValue(), c.result) << c.chosen;
    }
}

TEST_F(CDialogFixture, OpenNeverBuildsAProposalFromTheName)
{
    ASSERT_TRUE(rig.LoadModel(Model("DisplayFileOpenDialog", "")));
    // The stored path has no existing folder and the name string is filled. An open dialog has to
    // fall back on the first root folder without a file, since a name made into a path might not
    // exist.
    rig.String("path")->SetValue("missing/x.xml");
    rig.String("name")->SetValue("MyPreset");
    CPanelScript panel(false, "");
    rig.Run("pick");
    ASSERT_EQ(panel.asked.size(), 1u);
    EXPECT_EQ(panel.Proposed(), disk / "A");
}

TEST_F(CDialogFixture, SaveProposesTheNameInTheDefaultFolderAndMakesIt)
{
    ASSERT_TRUE(rig.LoadModel(
        Model("DisplayFileSaveDialog", "default_path=\"" + (disk / "D") + "\" file_types=\"*.xml;*.txt\"")));
    // No path is stored, so the proposal is the name in the default folder, which the action makes
    // because the panel could not open there otherwise. The answer A/saved has no extension and
    // lies under the first root, so it is stored as saved.xml with index 0.
    rig.String("name")->SetValue("MyPreset");
    CPanelScript panel(true, disk / "A/saved");
    rig.Run("pick");
    ASSERT_EQ(panel.asked.size(), 1u);
    EXPECT_EQ(panel.asked[0].kind, NSSavePanel::Request::Save);
    EXPECT_EQ(panel.Proposed(), disk / "D/MyPreset");
    EXPECT_TRUE(fs::is_directory(disk / "D"));
    // The default extension comes from the first file type.
    EXPECT_EQ(rig.Text("path"), "saved.xml");
    EXPECT_EQ(rig.Param("index")->GetValue(), 0);
}

TEST_F(CDialogFixture, WithoutAPathStringNothingIsProposed)
{
    ASSERT_TRUE(rig.LoadModel(
        R"(<ACTION type="DisplayFileOpenDialog" id="pick" exposed="true" result_param_id="ok"
                                 root_path_index_param_id="index" default_path="/nowhere" root_path=")" +
        (disk / "A") + R"("/><PARAM id="ok" min="0" max="1"/><PARAM id="index" min="-1" max="9"/>)"));
    CPanelScript panel(true, disk / "A/x.xml");
    // The default path is ignored here, and the panel gets neither folder nor file. The answer is
    // still worked out against the roots: A/x.xml gives index 0 and the result 1.
    rig.Run("pick");
    ASSERT_EQ(panel.asked.size(), 1u);
    EXPECT_EQ(panel.asked[0].directory, "");
    EXPECT_EQ(panel.asked[0].file, "");
    EXPECT_EQ(rig.Param("index")->GetValue(), 0);
    EXPECT_EQ(rig.Param("ok")->GetValue(), 1);
}

TEST_F(CDialogFixture, FolderResolvesTheStoredFolderAgainstTheRoots)
{
    fs::create_directories(disk / "B/banks");
    ASSERT_TRUE(rig.LoadModel(R"(<ACTION type="DisplayFolderSelectDialog" id="pick" exposed="true"
                                 file_path_string_id="path" root_path=")" +
                              (disk / "A") + ";" + (disk / "B") + R"("/><STRING id="path"/>)"));
    // "banks" exists under B only, so the panel starts there. The chosen B/banks/new is cut back
    // to its part after the root.
    rig.String("path")->SetValue("banks");
    CPanelScript panel(true, disk / "B/banks/new");
    rig.Run("pick");
    ASSERT_EQ(panel.asked.size(), 1u);
    EXPECT_EQ(panel.asked[0].kind, NSSavePanel::Request::ChooseFolder);
    EXPECT_EQ(panel.Proposed(), disk / "B/banks");
    EXPECT_EQ(rig.Text("path"), "banks/new");
}

// ---------------------------------------------------------------------------------------------
// Message box

TEST(CustomActionMessageBox, AnswersGoToTheResultAndRunTheButtonsAction)
{
    struct Case
    {
        const char* name;
        const char* close;
        NSInteger answer;
        double result;
        int copies; // runs of button 1's action
    };
    // Each row gives an alert's answer code and what must follow. The first button's code plus 1
    // is button1. A code of 0 is a timeout: it counts as the close button if one is named, and
    // button1's action then runs too; otherwise the result is -1. A real press ignores the close
    // button, as the last row shows.
    const Case cases[] = {
        {"pressed", "", NSAlertFirstButtonReturn + 1, 1, 1},
        {"timeoutWithClose", "close_button=\"button1\"", 0, 1, 1},
        {"timeoutWithoutClose", "", 0, -1, 0},
        {"firstButton", "close_button=\"button3\"", NSAlertFirstButtonReturn, 0, 0},
    };
    for (const Case& c : cases)
    {
        CActionRig rig;
        ASSERT_TRUE(rig.LoadModel(std::string(R"(<ACTION type="DisplayMessageBox" id="box" exposed="true"
                title="Head" message="Body" style="error" timeout="3" button0="Yes" button1="No" button3="Late"
                button1_action_id="count" result_param_id="answer" )") +
                                  c.close + R"(/><PARAM id="answer" min="-1" max="3"/>
                <ACTION type="SaveObject" id="count" object_id="answer"/>)"));
        CAlertScript alerts(c.answer);
        rig.Run("box");
        ASSERT_GE(alerts.shown.size(), 1u) << c.name;
        EXPECT_EQ(alerts.shown[0], "Head|Body") << c.name;
        // The skin names button0, button1 and button3. The list stops at the first gap, so "Late"
        // is not shown.
        EXPECT_EQ(alerts.buttons[0], (std::vector<std::string>{"Yes", "No"})) << c.name;
        EXPECT_EQ(alerts.styles[0], NSCriticalAlertStyle) << c.name;
        EXPECT_EQ(rig.Param("answer")->GetValue(), c.result) << c.name;
        // Button 1's action here is a save with no path, which reports itself in a second alert.
        EXPECT_EQ(static_cast<int>(alerts.shown.size()) - 1, c.copies) << c.name;
    }
}

TEST(CustomActionMessageBox, StylesOtherThanTheFourLookInformational)
{
    // The style is compared letter for letter: "Error" with a capital is no known style and looks
    // the same as an empty one.
    const std::pair<const char*, NSUInteger> cases[] = {{"warning", NSWarningAlertStyle},
                                                        {"error", NSCriticalAlertStyle},
                                                        {"info", NSInformationalAlertStyle},
                                                        {"Error", NSInformationalAlertStyle},
                                                        {"", NSInformationalAlertStyle}};
    for (const auto& [style, expected] : cases)
    {
        CActionRig rig;
        ASSERT_TRUE(
            rig.LoadModel(std::string(R"(<ACTION type="DisplayMessageBox" id="box" exposed="true" style=")") +
                          style + R"("/>)"));
        CAlertScript alerts;
        rig.Run("box");
        ASSERT_EQ(alerts.styles.size(), 1u);
        EXPECT_EQ(alerts.styles[0], expected) << style;
    }
}

// ---------------------------------------------------------------------------------------------
// Opening addresses and folders

// The lines the hosting log receives while this lives (the opener's thread writes there too).
class CHostingLogCapture final : public Core::IMessageLog
{
public:
    // Puts this log in place of the current one and gives the earlier one back at the end.
    // Captures can therefore nest, as long as they end in reverse order; the inner one then gets
    // the lines and the outer one does not.
    CHostingLogCapture() : m_previous(Audio::Plugin::SetHostingMessageLog(this)) {}
    ~CHostingLogCapture() override { Audio::Plugin::SetHostingMessageLog(m_previous); }
    void Log(int, const char* text, std::uint32_t) override
    {
        // The lock covers the list against the opener's thread. A null text is kept as an empty
        // line, so the number of lines still matches the number of messages.
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(text != nullptr ? text : "");
    }
    std::vector<std::string> Lines()
    {
        // Returns a copy made under the lock, so the caller can walk through it while further
        // lines arrive.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    // How many lines hold the text.
    int Count(const std::string& part)
    {
        const std::vector<std::string> lines = Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line)
                                              { return line.find(part) != std::string::npos; }));
    }

private:
    Core::IMessageLog* m_previous;
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Waits (10 s at most) until no opener started for a skin is running.
bool WaitUntilOpenerIdle()
{
    // A thousand waits of 10 ms make up the limit. The state is read once more at the end, so the
    // answer is false when the opener still runs after that.
    for (int i = 0; i < 1000 && CocoaStandIn::IsOpenCommandRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !CocoaStandIn::IsOpenCommandRunning();
}

// Runs the action as a click of the user's would, and lets the opener it started finish.
void RunAsUser(CActionRig& rig, const char* id)
{
    {
        // The scope marks what runs inside it as the user's own input; without it the open actions
        // refuse. It ends before the wait, because the opener works on its own after the click.
        GUI::CUserInputScope click;
        rig.Run(id);
    }
    EXPECT_TRUE(WaitUntilOpenerIdle());
}

// Takes every call of the desktop's opener instead of starting it, through the open command's own
// hook, and keeps their arguments.
class COpenRecorder
{
public:
    COpenRecorder()
    {
        std::lock_guard<std::mutex> guard(CocoaStandIn::GetOpenCommandHooks().lock);
        // The hook holds its own share of the state, so a call still under way does not depend on
        // this object. Returning 0 stands for an opener that succeeded, so nothing is logged for
        // it.
        CocoaStandIn::GetOpenCommandHooks().recorder = [state = m_state](const std::vector<std::string>& arguments)
        {
            std::lock_guard<std::mutex> calls(state->lock);
            state->calls.push_back(arguments);
            return 0;
        };
    }
    ~COpenRecorder()
    {
        // Lets a running call end before the hook is taken away. The wait comes before the lock is
        // taken, so it cannot hold up a call that needs the hooks.
        WaitUntilOpenerIdle();
        std::lock_guard<std::mutex> guard(CocoaStandIn::GetOpenCommandHooks().lock);
        CocoaStandIn::GetOpenCommandHooks().recorder = {};
    }
    std::vector<std::vector<std::string>> Calls()
    {
        // Actions return before their opener has run, so the list is complete only after this
        // wait.
        WaitUntilOpenerIdle();
        std::lock_guard<std::mutex> calls(m_state->lock);
        return m_state->calls;
    }

private:
    struct SState
    {
        std::mutex lock;
        std::vector<std::vector<std::string>> calls;
    };
    std::shared_ptr<SState> m_state = std::make_shared<SState>();
};

// Puts a fake xdg-open first on PATH that appends each argument it gets, bracketed, to a log.
class COpenerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(disk / "bin");
        const std::string script = disk / "bin/xdg-open";
        // The script appends, so calls add up within a test and a test that wants one call's
        // arguments must remove the log first. The brackets show where an argument starts and
        // ends: one split in two would give two lines. The stream is a temporary and closes with
        // the statement, before the script can be run.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> \""
                              << (disk / "argv.log") << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_oldPath = path != nullptr ? path : "";
        ::setenv("PATH", ((disk / "bin") + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", m_oldPath.c_str(), 1); }

    std::string Recorded() const
    {
        // When the opener was not called there is no log, and the failed read gives an empty text,
        // which the refusal cases rely on.
        std::ifstream in(disk / "argv.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CScratch disk;
    CActionRig rig;
    CHostingLogCapture hostingLog;

private:
    std::string m_oldPath;
};

TEST_F(COpenerFixture, AddressesReachTheOpenerAsOneLiteralArgument)
{
    // The address holds a command substitution in both notations, an ampersand and both kinds of
    // quotes. Passed through a shell, it would create "pwned" or be split; handed over as an
    // argument it arrives unchanged on one line. The application attribute does not change which
    // opener runs.
    const std::string hostile = "https://example.test/a?q=$(touch " + (disk / "pwned") + ")&b=`id`&c=\"q\"'s";
    ASSERT_TRUE(rig.LoadModel(R"(<ACTION type="OpenUrl" id="web" exposed="true" url_string_id="where"
                                 application="sh"/><STRING id="where"/>)"));
    rig.String("where")->SetValue(hostile.c_str());
    CAlertScript alerts;
    RunAsUser(rig, "web");
    EXPECT_EQ(Recorded(), "[" + hostile + "]\n");
    EXPECT_FALSE(fs::exists(disk / "pwned"));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(COpenerFixture, OnlyWebMailAndFileAddressesAndExistingItemsAreOpened)
{
    disk.Touch("docs/read me.txt");
    struct Case
    {
        std::string url;
        std::string expected; // empty: refused
    };
    // The scheme is matched without regard to case and the address is passed on as written. A
    // relative path becomes the full path under the root. Other schemes, missing files, a text
    // that looks like an option and an address with a control character are refused, each with one
    // alert.
    const Case cases[] = {
        {"mailto:someone@example.test", "mailto:someone@example.test"},
        {"FILE://" + (disk / "docs/read me.txt"), "FILE://" + (disk / "docs/read me.txt")},
        {"docs/read me.txt", disk / "docs/read me.txt"},
        {"javascript:alert(1)", ""},
        {"ftp://example.test/x", ""},
        {"docs/missing.txt", ""},
        {"-rf", ""},
        {"https://example.test/\x01", ""},
    };
    for (const Case& c : cases)
    {
        CActionRig local;
        ASSERT_TRUE(local.LoadModel(R"(<ACTION type="OpenUrl" id="web" exposed="true" root_path=")" +
                                    disk.root.string() + R"(" url_string_id="where"/><STRING id="where"/>)"));
        local.String("where")->SetValue(c.url.c_str());
        // The fake opener appends to its log, so an earlier case's line would otherwise be read as
        // this one's.
        fs::remove(disk / "argv.log");
        CAlertScript alerts;
        RunAsUser(local, "web");
        EXPECT_EQ(Recorded(), c.expected.empty() ? "" : "[" + c.expected + "]\n") << c.url;
        EXPECT_EQ(alerts.shown.size(), c.expected.empty() ? 1u : 0u) << c.url;
    }
}

TEST_F(COpenerFixture, FoldersOpenLiterallyAndAFileOpensItsFolder)
{
    const std::string odd = "d $(touch pwned) `id` \"q\" 'x'";
    disk.Touch(odd + "/inside.txt");
    ASSERT_TRUE(rig.LoadModel(R"(<ACTION type="OpenDirectory" id="show" exposed="true" url_string_id="where"/>
                                 <STRING id="where"/>)"));
    CAlertScript alerts;
    rig.String("where")->SetValue((disk / odd).c_str());
    RunAsUser(rig, "show");
    // A file inside the odd folder opens the folder that holds it, so the same line is recorded
    // twice. The folder's name would run commands if a shell read it.
    rig.String("where")->SetValue((disk / (odd + "/inside.txt")).c_str());
    RunAsUser(rig, "show");
    EXPECT_EQ(Recorded(), "[" + (disk / odd) + "]\n[" + (disk / odd) + "]\n");
    EXPECT_TRUE(alerts.shown.empty());
    rig.String("where")->SetValue((disk / "nowhere/at/all").c_str());
    RunAsUser(rig, "show");
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_FALSE(fs::exists(disk / "pwned"));
    // The name's command uses a relative path, so a shell would have left its file in the working
    // folder rather than in the scratch folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// The opener is not waited for, so its failure cannot stop the click: it is logged.
TEST_F(COpenerFixture, AFailingOpenerIsLogged)
{
    // Overwrites the script's text. Truncating a file keeps its permissions, so it is still
    // executable and now exits with 3.
    std::ofstream(disk / "bin/xdg-open") << "#!/bin/sh\nexit 3\n";
    ASSERT_TRUE(
        rig.LoadModel(R"(<ACTION type="OpenUrl" id="web" exposed="true" url="https://example.test"/>)"));
    // Nested inside the fixture's capture, so the opener's message lands here and the list below
    // holds nothing else.
    CHostingLogCapture log;
    CAlertScript alerts;
    RunAsUser(rig, "web");
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"OpenUrl: the desktop's opener could not open "
                                                    "\"https://example.test\" (exit status 3)."});
}

// A skin opens what its user asks for, and nothing by itself: the open actions and the OpenUrl
// function on a 1 ms timer, on a parameter's change and run by the skin start no opener, and each
// action logs its refusal once; the same actions run by the user's click open their items.
TEST(CustomActionOpeners, NothingOpensWithoutTheUsersActionAndEachRefusalIsLoggedOnce)
{
    CScratch disk;
    disk.Touch("docs/readme.txt");
    System::CManualTimeSource clock;
    // The manual clock must be in place before the rig is made and its timers start, so that time
    // moves only when the test moves it.
    System::CScopedTimeSource scopedClock{clock};
    CActionRig rig;
    ASSERT_TRUE(rig.LoadModel(R"(<TIMER id="tick" refresh_time_ms="1"/><PARAM id="p" min="0" max="1000"/>
        <ACTION type="OpenUrl" id="web" exposed="true" url="https://example.test/"/>
        <ACTION type="OpenUrl" id="file" exposed="true" url=")" +
                              (disk / "docs/readme.txt") + R"("/>
        <ACTION type="OpenDirectory" id="folder" exposed="true" url=")" +
                              (disk / "docs") + R"("/>
        <FUNCTION_INVOKE_ACTION id="function" function="OpenUrl" arg_url="'https://example.test/function'"/>)" +
                              [] {
                                  // Ties the four actions to both events, which makes eight
                                  // triggers. The order of the actions here is also the order of
                                  // the four expected log lines.
                                  std::string triggers;
                                  for (const char* action : {"web", "file", "folder", "function"})
                                      for (const char* event : {"tick.elapsed", "p.value_changed"})
                                          triggers += std::string("<ACTION_TRIGGER event_id=\"") + event +
                                                      "\" action_id=\"" + action + "\"/>";
                                  return triggers;
                              }()))
        << testing::PrintToString(rig.Messages(Core::kSeverityError));
    COpenRecorder opener;
    CHostingLogCapture log;
    CAlertScript alerts;
    // A thousand ticks of 1 ms, with the parameter changed at every hundredth, from 100 to 1000.
    // Together with the direct run after the loop an action asks about a thousand times, yet its
    // refusal is logged once.
    for (int i = 1; i <= 1000; ++i)
    {
        clock.AdvanceMilliseconds(1);
        rig.timers.TickAll();
        if (i % 100 == 0)
            rig.Param("p")->SetValue(i);
    }
    for (const char* action : {"web", "file", "folder", "function"})
        rig.Run(action);
    EXPECT_TRUE(opener.Calls().empty());
    EXPECT_TRUE(alerts.shown.empty());
    const std::string refused = " is not opened: only the user's own click or key opens an item, not a timer, a model "
                                "change or an event of the skin.";
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"OpenUrl: \"https://example.test/\"" + refused,
                                                     "OpenUrl: \"" + (disk / "docs/readme.txt") + "\"" + refused,
                                                     "OpenDirectory: \"" + (disk / "docs") + "\"" + refused,
                                                     "OpenUrl: \"https://example.test/function\"" + refused}));

    for (const char* action : {"web", "file", "folder", "function"})
        RunAsUser(rig, action);
    EXPECT_EQ(opener.Calls(), (std::vector<std::vector<std::string>>{{"https://example.test/"},
                                                                      {disk / "docs/readme.txt"},
                                                                      {disk / "docs"},
                                                                      {"https://example.test/function"}}));
    EXPECT_TRUE(alerts.shown.empty());
}

// The user's click on a skin's button, as the window hands it to the skin's widgets, opens what
// the button's action names; the same action run by the skin itself does not.
TEST(CustomActionOpeners, AClickOnTheSkinsButtonOpensItsItem)
{
    RegisterButtonAndPadElements(CSkinUIElementRegistry::GetInstance());
    TessellarTest::CHeadlessSkinScene scene(200, 100);
    scene.skin.SetShowLoadingReport(false);
    const fs::path skin = TessellarTest::ProcessTempPath("customactions-click.xml");
    std::ofstream(skin) << R"(<SKIN width="200" height="100"><MODEL>
  <ACTION type="OpenUrl" id="web" url="https://example.test/clicked"/></MODEL>
  <INVISIBLE_ACTION_BUTTON action_id="web" width="200" height="100"/></SKIN>)";
    COpenRecorder opener;
    CHostingLogCapture log;
    ASSERT_TRUE(scene.Open(skin.string()));
    auto* action = FindTypedObject<IConstAction>(scene.skin.GetSkinData().GetSkinModel().GetObjects(), "web", false);
    ASSERT_NE(action, nullptr);
    // Run outside an input scope, as the skin itself would run it. It leaves the one refusal that
    // is counted after the click, so the click must add none.
    action->Execute();
    EXPECT_TRUE(opener.Calls().empty());

    NSWindow* window = scene.window.GetHandle();
    // Window coordinates count upwards from the bottom, so height - 50 is 50 below the top of the
    // content, the middle of the 200 by 100 button.
    const double height = window->contentRectForFrameRect(window->frame()).size.height;
    for (const NSEventType type : {NSLeftMouseDown, NSLeftMouseUp})
        window->sendEvent(NSEvent::mouseEvent(type, NSMakePoint(100, height - 50), 0, window, 1));
    EXPECT_EQ(opener.Calls(), std::vector<std::vector<std::string>>{{"https://example.test/clicked"}});
    EXPECT_EQ(log.Count("is not opened"), 1) << testing::PrintToString(log.Lines());
    // The scene was made before the opener and the log, so it would outlive both. Releasing the
    // skin here keeps what it still does at its end under the recorder, and lets go of the file
    // before it is removed.
    scene.skin.GetLoader().Reset();
    scene.skin.GetSkinData().Release();
    fs::remove(skin);
}

// A state put back while the user's pick is handled (a preset or an undo step chosen from a menu)
// changes the skin's model: what its triggers do on that change is the skin's own doing, and opens
// nothing; the same change made by the user's own click on a control does open.
TEST(CustomActionOpeners, AStatePutBackDuringTheUsersPickOpensNothing)
{
    TessellarTest::CHeadlessSkinScene scene(200, 100);
    scene.skin.SetShowLoadingReport(false);
    const fs::path skin = TessellarTest::ProcessTempPath("customactions-restore.xml");
    std::ofstream(skin) << R"(<SKIN width="200" height="100"><MODEL>
  <PARAM id="p" min="0" max="10" persistent="true"/>
  <ACTION type="OpenUrl" id="web" url="https://example.test/restored"/>
  <ACTION_TRIGGER event_id="p.value_changed" action_id="web"/></MODEL></SKIN>)";
    COpenRecorder opener;
    CHostingLogCapture log;
    {
        const GUI::CUserInputScope picked;
        ASSERT_TRUE(scene.Open(skin.string()));
    }
    auto* p = FindTypedObject<ICaptureParam>(scene.skin.GetSkinData().GetSkinModel().GetObjects(), "p", false);
    ASSERT_NE(p, nullptr);
    CModelState state;
    // Set outside an input scope: the trigger fires, is refused and leaves the one log line the
    // test expects. The state is saved with 7 and the parameter then moved to 2, since restoring
    // an equal value would be no change and would fire nothing.
    p->SetValue(7);
    scene.skin.GetSkinData().GetSkinModel().SaveState(state);
    p->SetValue(2);
    {
        const GUI::CUserInputScope picked;
        // Runs inside the user's scope, yet the trigger it sets off must count as the skin's
        // doing. The same scope around a plain SetValue, below, does open the item, so it is the
        // restore that makes the difference.
        scene.skin.RestoreState(state, false);
    }
    EXPECT_DOUBLE_EQ(p->GetValue(), 7);
    EXPECT_TRUE(opener.Calls().empty());
    EXPECT_EQ(log.Count("is not opened"), 1) << testing::PrintToString(log.Lines());
    {
        const GUI::CUserInputScope clicked;
        p->SetValue(3);
    }
    EXPECT_EQ(opener.Calls(), std::vector<std::vector<std::string>>{{"https://example.test/restored"}});
    scene.skin.GetLoader().Reset();
    scene.skin.GetSkinData().Release();
    fs::remove(skin);
}

// A skin loaded while the user's pick is handled (a skin chosen from a menu): what its load sets off
// is the skin's own doing, and opens nothing.
TEST(CustomActionOpeners, ASkinLoadedByTheUsersPickOpensNothingAsItLoads)
{
    TessellarTest::CHeadlessSkinScene scene(200, 100);
    scene.skin.SetShowLoadingReport(false);
    const fs::path skin = TessellarTest::ProcessTempPath("customactions-loaded.xml");
    std::ofstream(skin) << R"(<SKIN width="200" height="100"><MODEL>
  <EXPOSED_OBJECTS object_ids="window.loaded"/>
  <ACTION type="OpenUrl" id="web" url="https://example.test/loaded"/>
  <ACTION_TRIGGER event_id="window.loaded.value_changed" action_id="web"/></MODEL></SKIN>)";
    COpenRecorder opener;
    CHostingLogCapture log;
    {
        const GUI::CUserInputScope picked;
        ASSERT_TRUE(scene.Open(skin.string()));
    }
    EXPECT_TRUE(opener.Calls().empty());
    // The line proves that the trigger did fire during the load. The empty list of calls alone
    // would also hold if nothing had happened.
    EXPECT_EQ(log.Count("\"https://example.test/loaded\" is not opened: only the user's own click or key"), 1)
        << testing::PrintToString(log.Lines());
    scene.skin.GetLoader().Reset();
    scene.skin.GetSkinData().Release();
    fs::remove(skin);
}

// The plug-in's own pages, which the factory skin reaches through its menu: "Check for Updates"
// picked in the menu (opened after the click, as posted work) opens the web site; the published
// OpenWebsite action run by the skin itself opens nothing.
TEST(CustomActionOpeners, ThePluginsMenuOpensItsPagesWhenTheUserPicksThem)
{
    RegisterButtonAndPadElements(CSkinUIElementRegistry::GetInstance());
    const fs::path root = TessellarTest::ProcessTempPath("customactions-plugingui");
    TessellarTest::CTestDefaultSettings settings;
    settings.defaultSkin = TessellarTest::WriteTestSkin(root / "default.xml", "<SKIN width=\"10\" height=\"10\"/>");
    settings.globalSkin = settings.defaultSkin;
    Audio::Plugin::CGUIConnections connections;
    connections.GetItems().defaultSettings = &settings;
    TessellarTest::CHostWindow host;
    TessellarTest::CRecordedUser user;
    COpenRecorder opener;
    CHostingLogCapture log;
    auto gui = std::make_unique<Audio::Plugin::CAudioPluginSkinGUI>();
    gui->Connect(&connections);
    gui->SetSkinFile(TessellarTest::WriteTestSkin(root / "skin.xml", R"(<SKIN width="80" height="40"><ROW>
  <INVISIBLE_ACTION_BUTTON action_id="OpenWebsite" width="4" height="4"/>
  <INVISIBLE_ACTION_BUTTON action_id="OpenMenu" width="4" height="4"/></ROW></SKIN>)")
                         .c_str());
    ASSERT_TRUE(gui->Open(&host.content));
    const auto action = [&](const char* id)
    {
        return FindTypedObject<IConstAction>(gui->GetSkinWidget().GetSkinData().GetSkinModel().GetObjects(), id,
                                             false);
    };
    ASSERT_NE(action("OpenWebsite"), nullptr);
    ASSERT_NE(action("OpenMenu"), nullptr);
    // The published action run directly, without a user's input, is refused; this is the single
    // refusal the log holds.
    action("OpenWebsite")->Execute();
    EXPECT_TRUE(opener.Calls().empty());
    EXPECT_EQ(log.Count("is not opened: only the user's own click or key"), 1) << testing::PrintToString(log.Lines());

    // Stands in for the user's pick: it answers the item with the wanted title, or null for a menu
    // closed without a choice. The title has to match the menu's text exactly.
    NSMenu::standInSetTrackingHook(
        [](NSMenu& menu, NSWindow&) -> NSMenuItem*
        {
            for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
                if (menu.itemAtIndex(i)->title() == "Check for Updates")
                    return menu.itemAtIndex(i);
            return nullptr;
        });
    action("OpenMenu")->Execute();
    // The action only posts the opening of the menu, so the menu appears here. The tracking hook
    // must stay set until this has run.
    NSApp->standInRunPending();
    NSMenu::standInSetTrackingHook(nullptr);
    EXPECT_EQ(opener.Calls(), std::vector<std::vector<std::string>>{
                                  {Audio::Plugin::CAudioPluginSkinGUI::kWebsiteAddress}});
    EXPECT_TRUE(user.alerts.empty()) << testing::PrintToString(user.alerts);
    gui.reset();
    fs::remove_all(root);
}

// What a desktop runs rather than shows is not opened, however the skin names it: an executable
// file, a desktop entry by its name, by its content, behind a link named as a document or inside
// a file: address; nor is a file: address of another machine or an item that is no file or
// folder. Documents and folders are, also by a file: address with escapes or a fragment.
TEST(CustomActionOpeners, ProgramsAndLaunchersAreNotOpened)
{
    CScratch disk;
    disk.Touch("docs/read me.txt");
    disk.Touch("tools/run");
    // Adds the execute permission for the owner; two files below get it for the group and for
    // others. Any one of the three makes a file a program, even when the test's own user could not
    // run it.
    fs::permissions(disk / "tools/run", fs::perms::owner_exec, fs::perm_options::add);
    std::ofstream(disk / "tools/App.desktop") << "[Desktop Entry]\nType=Application\nExec=true\n";
    // Has no telling extension, so it can be recognised by its content alone, after a comment
    // line.
    std::ofstream(disk / "tools/entry") << "# made by a skin\n[Desktop Entry]\nType=Application\nExec=true\n";
    // A desktop reads an entry whole: its group may come after any number of comment lines.
    std::ofstream(disk / "tools/late-entry") << std::string(200, '#') + "\n" + std::string(8000, '#') + "\n\n" +
                                                    "  [Desktop Entry] \r\nType=Application\nExec=true\n";
    // The counterpart: an ordinary line comes first, so the group further down does not make this
    // a desktop entry and the file opens.
    std::ofstream(disk / "docs/notes") << "notes on launchers\n" + std::string(8000, '#') +
                                              "\n[Desktop Entry]\nExec=true\n";
    disk.Touch("tools/group-run");
    fs::permissions(disk / "tools/group-run", fs::perms::group_exec, fs::perm_options::add);
    disk.Touch("tools/others-run");
    fs::permissions(disk / "tools/others-run", fs::perms::others_exec, fs::perm_options::add);
    std::ofstream(disk / "tools/Setup.EXE") << "MZ";
    fs::create_symlink(disk / "tools/App.desktop", disk / "docs/guide.txt");
    // A pipe exists but is neither file nor folder. Opening it to look at its content could block
    // until a writer appears, so it has to be refused by its type.
    ASSERT_EQ(::mkfifo((disk / "docs/pipe").c_str(), 0600), 0);
    const std::string launcher = "Open Error|Cannot open \"%\": a skin does not start programs or launchers.";
    const std::string unknown = "Open Error|Cannot open \"%\": not a web address or an existing item.";
    struct Case
    {
        std::string item;
        std::string alert; // empty: opened; '%' stands for the item
    };
    // Escapes are decoded for the check: %41 is A, so that row names App.desktop. A cut-off escape
    // and one for a zero byte are refused. The host may be empty or localhost in any letter case,
    // while a longer name that starts with localhost is another machine. An accepted address goes
    // to the opener as written, escapes included.
    const Case cases[] = {
        {disk / "docs/read me.txt", ""},
        {disk / "docs", ""},
        {"file://localhost" + (disk / "docs/read%20me.txt"), ""},
        {"file://" + (disk / "docs/read me.txt") + "#part", ""},
        {disk / "tools/run", launcher},
        {disk / "tools/App.desktop", launcher},
        {disk / "tools/entry", launcher},
        {disk / "tools/late-entry", launcher},
        {disk / "docs/notes", ""},
        {disk / "tools/group-run", launcher},
        {disk / "tools/others-run", launcher},
        {disk / "tools/Setup.EXE", launcher},
        {disk / "docs/guide.txt", launcher},
        {"file://" + (disk / "tools/run"), launcher},
        {"FILE://" + (disk / "tools/App.desktop") + "#x", launcher},
        {"file://" + (disk / "tools/%41pp.desktop"), launcher},
        {"file://server" + (disk / "docs/read me.txt"), unknown},
        {"file://localhost.example.test" + (disk / "docs/read me.txt"), unknown},
        {"file://LocalHost" + (disk / "docs/read me.txt"), ""},
        {"file://" + (disk / "docs/%4"), unknown},
        {"file://" + (disk / "docs/%00"), unknown},
        {disk / "docs/pipe", unknown},
    };
    for (const Case& c : cases)
    {
        CActionRig rig;
        ASSERT_TRUE(rig.LoadModel(R"(<ACTION type="OpenUrl" id="web" exposed="true" url_string_id="where"/>
                                     <STRING id="where"/>)"));
        rig.String("where")->SetValue(c.item.c_str());
        COpenRecorder opener;
        CHostingLogCapture log;
        CAlertScript alerts;
        RunAsUser(rig, "web");
        // The second click shows that an alert comes back with each click while the log gets the
        // refusal once.
        RunAsUser(rig, "web");
        if (c.alert.empty())
        {
            EXPECT_EQ(opener.Calls(), (std::vector<std::vector<std::string>>{{c.item}, {c.item}})) << c.item;
            EXPECT_TRUE(alerts.shown.empty()) << c.item;
            continue;
        }
        std::string alert = c.alert;
        // Replaces the first percent sign only, found before the item is put in, so percent signs
        // of the item itself stay as they are.
        alert.replace(alert.find('%'), 1, c.item);
        EXPECT_TRUE(opener.Calls().empty()) << c.item;
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{alert, alert})) << c.item;
        EXPECT_EQ(log.Lines().size(), 1u) << c.item;
    }
}

// One opener at a time: a click while the last one still runs opens nothing, and its user is told
// why each time.
TEST(CustomActionOpeners, AClickWhileTheOpenerRunsOpensNothing)
{
    struct SHeld
    {
        std::mutex lock;
        std::condition_variable changed;
        int calls = 0;
        bool released = false;
    };
    // Shared with the hook, which runs on the opener's thread, so the state lives as long as
    // either side needs it. The lock guards both the count and the release flag.
    auto held = std::make_shared<SHeld>();
    {
        std::lock_guard<std::mutex> guard(CocoaStandIn::GetOpenCommandHooks().lock);
        CocoaStandIn::GetOpenCommandHooks().recorder = [held](const std::vector<std::string>&)
        {
            std::unique_lock<std::mutex> lock(held->lock);
            ++held->calls;
            held->changed.notify_all();
            // Keeps the opener busy until the test releases it. Waiting gives up the lock
            // meanwhile, so the test can read the count and set the flag.
            held->changed.wait(lock, [&] { return held->released; });
            return 0;
        };
    }
    CActionRig rig;
    ASSERT_TRUE(rig.LoadModel(R"(<ACTION type="OpenUrl" id="web" exposed="true" url="https://example.test/"/>)"));
    CHostingLogCapture log;
    CAlertScript alerts;
    // Three clicks, each a gesture of its own.
    for (int i = 0; i < 3; ++i)
    {
        // A scope for each round. Within a single scope the later runs would be refused for a
        // different reason, that a gesture opens one item at most.
        GUI::CUserInputScope click;
        rig.Run("web");
    }
    {
        std::unique_lock<std::mutex> lock(held->lock);
        // Waits until the first click has reached the hook. It is an expectation and no assertion,
        // so the flag is set even when it fails; leaving early would keep the opener's thread
        // waiting for good.
        EXPECT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->calls == 1; }));
        held->released = true;
        held->changed.notify_all();
    }
    EXPECT_TRUE(WaitUntilOpenerIdle());
    {
        std::lock_guard<std::mutex> guard(CocoaStandIn::GetOpenCommandHooks().lock);
        CocoaStandIn::GetOpenCommandHooks().recorder = {};
    }
    EXPECT_EQ(held->calls, 1);
    const std::string busy = "OpenUrl: \"https://example.test/\" is not opened: the desktop's opener is still busy "
                             "with another item.";
    // The first click is the one that opens. The second and third are each logged and shown,
    // unlike other refusals, which are logged once.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{busy, busy}));
    const std::string alert =
        "Open Error|Cannot open \"https://example.test/\": the desktop's opener is still busy with another item.";
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{alert, alert}));
}

// One gesture of the user's opens one item at most, and the user is told of one refusal at most,
// whatever the skin sets off inside it: an action run again and again, a parameter whose every
// change opens an item. A gesture of the user's inside it (a click in a dialog a timer showed) is
// one of its own.
TEST(CustomActionOpeners, OneGestureOpensOneItemWhateverTheSkinDoesInsideIt)
{
    CScratch disk;
    // "web" runs on each change of p, which lets a case open items through a parameter. The
    // "unused" parameter is never changed: its trigger refers to the function action, which is not
    // exposed and would not be built without a reference.
    const std::string model = R"(<PARAM id="p" min="0" max="100"/>
        <ACTION type="OpenUrl" id="web" exposed="true" url="https://example.test/"/>
        <ACTION type="OpenUrl" id="refused" exposed="true" url="ftp://example.test/"/>
        <ACTION type="OpenDirectory" id="gone" exposed="true" url=")" +
                              (disk / "gone/away") + R"("/>
        <FUNCTION_INVOKE_ACTION id="function" function="OpenUrl" arg_url="'https://example.test/function'"/>
        <ACTION_TRIGGER event_id="p.value_changed" action_id="web"/>
        <PARAM id="unused"/><ACTION_TRIGGER event_id="unused.value_changed" action_id="function"/>)";
    const std::string spent = " is not opened: one click or key opens one item at most, and this one has asked for "
                              "one already.";
    const std::string web = "OpenUrl: \"https://example.test/\"";
    // The address asked for is gone/away. The first refusal names the folder that would hold it,
    // gone, while the later ones are turned away before a look at the disk and name the full
    // address.
    const std::string gone = "OpenDirectory: \"" + (disk / "gone") + "\"";
    const auto times = [](int count, const char* id) {
        return [count, id](CActionRig& rig)
        {
            for (int i = 0; i < count; ++i)
                rig.Run(id);
        };
    };
    struct SCase
    {
        const char* name;
        std::function<void(CActionRig&)> gesture;
        int opened;
        std::vector<std::string> told;
        std::vector<std::string> logged;
    };
    // Each row gives a gesture, the number of items opened, the alerts and the log lines. Ten
    // requests in one gesture end as one opened item and one line about the rest. When the first
    // request is refused, the gesture is used up as well: one alert, and the other nine share a
    // line.
    const SCase cases[] = {
        {"an action run ten times", times(10, "web"), 1, {}, {web + spent}},
        {"a parameter set ten times, each change opening an item",
         [](CActionRig& rig)
         {
             for (int i = 1; i <= 10; ++i)
                 rig.Param("p")->SetValue(i);
         },
         1,
         {},
         {web + spent}},
        {"the function, then an action",
         [](CActionRig& rig)
         {
             rig.Run("function");
             rig.Run("web");
         },
         1,
         {},
         {web + spent}},
        {"a refused item asked for ten times",
         times(10, "refused"),
         0,
         {"Open Error|Cannot open \"ftp://example.test/\": not a web address or an existing item."},
         {"OpenUrl: \"ftp://example.test/\" is not opened: not a web or mail address, nor an existing file or folder.",
          "OpenUrl: \"ftp://example.test/\"" + spent}},
        {"a folder that is not there asked for ten times",
         times(10, "gone"),
         0,
         {"Open Error|Cannot open \"" + (disk / "gone") + "\": no such folder."},
         {gone + " is not opened: not a web or mail address, nor an existing file or folder.",
          "OpenDirectory: \"" + (disk / "gone/away") + "\"" + spent}},
        {"a click of its own inside it, then the gesture asking again",
         [](CActionRig& rig)
         {
             rig.Run("web");
             {
                 // Leaves the outer gesture and starts one of its own inside it, as a click in a
                 // dialog shown by a timer would. When both scopes end the outer gesture is back
                 // and is still used up, so the third run is refused: two items, one log line.
                 const GUI::COutsideUserInputScope timer;
                 const GUI::CUserInputScope clickInADialog;
                 // Without this wait the inner click could come while the first opener still runs
                 // and be refused as busy instead.
                 EXPECT_TRUE(WaitUntilOpenerIdle());
                 rig.Run("web");
             }
             rig.Run("web");
         },
         2,
         {},
         {web + spent}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CActionRig rig;
        ASSERT_TRUE(rig.LoadModel(model)) << testing::PrintToString(rig.Messages(Core::kSeverityError));
        COpenRecorder opener;
        CHostingLogCapture log;
        CAlertScript alerts;
        {
            const GUI::CUserInputScope click;
            c.gesture(rig);
        }
        EXPECT_EQ(static_cast<int>(opener.Calls().size()), c.opened);
        EXPECT_EQ(alerts.shown, c.told);
        EXPECT_EQ(log.Lines(), c.logged);
        // The next click opens again.
        RunAsUser(rig, "web");
        EXPECT_EQ(static_cast<int>(opener.Calls().size()), c.opened + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Object files

// Runs a program with an argument vector and answers its exit status.
int RunProgram(const std::vector<std::string>& argv)
{
    // The pointers borrow the text of argv, which outlives the call, and the list ends in a null
    // as the spawn call needs. The program is found through PATH and gets its arguments without a
    // shell in between.
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A program ended by a signal has no exit status and reads as -1, like one that could not be
    // started, so 0 means a normal, successful end.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CObjectFileFixture : public testing::Test
{
protected:
    // The scratch folder stands for the user's data folder, where a skin may keep object files.
    CObjectFileFixture() { rig.parser.SetUserDataFolders({disk.root.string()}); }
    bool Load(const std::string& extra)
    {
        // Makes the presets folder under R2 but not under R1. Saving goes to the first root, so a
        // test that saves with success has to make R1/presets itself.
        fs::create_directories(disk / "R2/presets");
        // The actions differ in what they accept: "load" wants type T, "loadOther" wants U,
        // "loadAny" names no type, and "loadText" reads into a string instead of a parameter.
        return rig.LoadModel(R"(<PARAM id="gain" min="0" max="10"/><STRING id="label"/>
            <ACTION type="SaveObject" id="save" exposed="true" object_id="gain" applicative_type="T"
                    file_path="presets/p.xml" root_path=")" +
                             (disk / "R1") + ";" + (disk / "R2") + R"("/>
            <ACTION type="LoadObject" id="load" exposed="true" object_id="gain" applicative_type="T"
                    file_path="presets/p.xml" root_path=")" +
                             (disk / "R1") + ";" + (disk / "R2") + R"("/>
            <ACTION type="LoadObject" id="loadAny" exposed="true" object_id="gain" file_path_string_id="file"
                    root_path=")" + disk.root.string() + R"("/>
            <ACTION type="LoadObject" id="loadOther" exposed="true" object_id="gain" applicative_type="U"
                    file_path_string_id="file" root_path=")" + disk.root.string() + R"("/>
            <ACTION type="LoadObject" id="loadText" exposed="true" object_id="label" file_path_string_id="file"
                    root_path=")" + disk.root.string() + R"("/>
            <STRING id="file"/>)" +
                             extra);
    }
    CScratch disk;
    CActionRig rig;
};

TEST_F(CObjectFileFixture, ExportFilesRoundTripAndParseElsewhere)
{
    ASSERT_TRUE(Load(""));
    fs::create_directories(disk / "R1/presets");
    rig.Param("gain")->SetValue(7.25);
    CAlertScript alerts;
    rig.Run("save");
    const std::string file = disk / "R1/presets/p.xml";
    ASSERT_TRUE(fs::exists(file));
    // Reads the file with a program outside this code, so a file that only its own reader accepts
    // would fail. The value 7.25 has an exact binary form, so the comparisons need no tolerance.
    EXPECT_EQ(RunProgram({"xmllint", "--noout", "--nonet", file}), 0);
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "Export");
    EXPECT_STREQ(root->Attribute("applicative_type"), "T");
    EXPECT_NE(root->Attribute("data_type"), nullptr);
    EXPECT_EQ(root->DoubleAttribute("content"), 7.25);

    rig.Param("gain")->SetValue(1);
    rig.Run("load");
    EXPECT_EQ(rig.Param("gain")->GetValue(), 7.25);
    // Loading must leave "alive" as it was: still 1 here, and still 0 in the second round.
    EXPECT_EQ(rig.Param("alive")->GetValue(), 1);
    // A model that was asleep stays asleep.
    rig.Param("alive")->SetValue(0);
    rig.Param("gain")->SetValue(2);
    rig.Run("load");
    EXPECT_EQ(rig.Param("gain")->GetValue(), 7.25);
    EXPECT_EQ(rig.Param("alive")->GetValue(), 0);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(CObjectFileFixture, FilesMadeForSomethingElseAreRefused)
{
    ASSERT_TRUE(Load(""));
    rig.Param("gain")->SetValue(3);
    {
        // Saving does not look for an existing file: the first root folder takes it, and a missing
        // folder there is reported.
        CAlertScript alerts;
        rig.Run("save");
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Save File Error|Could not save data to file."}));
        fs::create_directories(disk / "R1/presets");
        rig.Run("save");
        EXPECT_EQ(alerts.shown.size(), 1u);
    }
    ASSERT_TRUE(fs::exists(disk / "R1/presets/p.xml"));
    // Moves the saved file under R2, the second root. It was saved with the type T and a number in
    // it, which is what the cases below try to read in other ways.
    fs::rename(disk / "R1/presets/p.xml", disk / "R2/presets/p.xml");
    std::ofstream(disk / "bare.xml") << "<Other content=\"4.5\"/>";
    struct Case
    {
        const char* action;
        std::string file;
        bool loaded;
    };
    // "loadText" fails because a number does not fit a string, and "loadOther" because the file
    // says T and the action wants U. An action without a type takes the file, and so does a typed
    // action when the file names no type, as bare.xml does.
    const Case cases[] = {
        {"loadText", disk / "R2/presets/p.xml", false}, {"loadOther", disk / "R2/presets/p.xml", false},
        {"loadAny", disk / "R2/presets/p.xml", true},   {"loadOther", disk / "bare.xml", true},
        {"loadAny", disk / "missing.xml", false},
    };
    for (const Case& c : cases)
    {
        // Both files hold other values, 3 and 4.5, so a parameter still at 9 means that nothing
        // was loaded.
        rig.Param("gain")->SetValue(9);
        rig.String("label")->SetValue("kept");
        rig.String("file")->SetValue(c.file.c_str());
        CAlertScript alerts;
        rig.Run(c.action);
        if (c.loaded)
        {
            EXPECT_TRUE(alerts.shown.empty()) << c.action << " " << c.file;
            EXPECT_NE(rig.Param("gain")->GetValue(), 9) << c.action << " " << c.file;
        }
        else
        {
            ASSERT_EQ(alerts.shown.size(), 1u) << c.action << " " << c.file;
            EXPECT_EQ(alerts.shown[0], "Load File Error|Could not load data from file.");
            EXPECT_EQ(rig.Param("gain")->GetValue(), 9) << c.action;
            EXPECT_EQ(rig.Text("label"), "kept") << c.action;
        }
    }
}

// A path the skin gives resolves only inside the action's root folders: an absolute path elsewhere,
// a "../.." that climbs out of the root, a link inside the root that leads out and a FIFO are
// neither written nor read, and a skin's save replaces no file but an object file.
TEST_F(CObjectFileFixture, SkinPathsStayInsideTheRootFolders)
{
    const std::string outside = disk / "outside/precious.txt";
    fs::create_directories(disk / "outside");
    fs::create_directories(disk / "root/a/b");
    std::ofstream(outside) << "precious";
    std::ofstream(disk / "root/note.txt") << "precious too";
    fs::create_symlink(disk / "outside", disk / "root/out");
    ASSERT_EQ(::mkfifo((disk / "root/fifo.xml").c_str(), 0600), 0);
    // Saving has one root, root/a/b. Loading has that one and root itself, so a file may be found
    // in either of them.
    ASSERT_TRUE(rig.LoadModel(R"(<PARAM id="gain" min="0" max="10"/><STRING id="file"/>
        <ACTION type="SaveObject" id="save" exposed="true" object_id="gain" file_path_string_id="file"
                root_path=")" + (disk / "root/a/b") + R"("/>
        <ACTION type="LoadObject" id="load" exposed="true" object_id="gain" file_path_string_id="file"
                root_path=")" + (disk / "root/a/b") + R"(;)" + (disk / "root") + R"("/>)"));
    struct Case
    {
        std::string file;
        bool saved;
    };
    // Three steps up from root/a/b reach the scratch folder, and two reach root, which is outside
    // the save's own root as well. The fourth row does the same within an absolute path. The last
    // row passes through "sub", which does not exist, and still lands in the root once the path is
    // normalised.
    const Case cases[] = {
        {outside, false},
        {"../../../outside/escaped.xml", false},
        {"../../escaped.xml", false},
        {disk / "root/a/b/../../../outside/escaped.xml", false},
        {"ok.xml", true},
        {"sub/../ok.xml", true},
    };
    for (const Case& c : cases)
    {
        rig.Param("gain")->SetValue(4);
        rig.String("file")->SetValue(c.file.c_str());
        CAlertScript alerts;
        rig.Run("save");
        EXPECT_EQ(alerts.shown.empty(), c.saved) << c.file;
    }
    EXPECT_FALSE(fs::exists(disk / "outside/escaped.xml"));
    EXPECT_FALSE(fs::exists(disk / "root/escaped.xml"));
    EXPECT_FALSE(fs::exists(disk / "escaped.xml"));
    EXPECT_TRUE(fs::exists(disk / "root/a/b/ok.xml"));

    // Loading: the same rule, the root index or the first root that holds the file.
    rig.Param("gain")->SetValue(0);
    // The climb leaves both roots, "out" is a link inside a root that leads outside, and the last
    // two are a pipe and a device. Opening the pipe could block the test, so its refusal has to
    // come before the read.
    for (const std::string& refused : {outside, std::string("../note.txt"), std::string("out/precious.txt"),
                                       std::string("fifo.xml"), std::string("/dev/stdin")})
    {
        rig.String("file")->SetValue(refused.c_str());
        CAlertScript alerts;
        rig.Run("load");
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Load File Error|Could not load data from file."})) << refused;
    }
    rig.String("file")->SetValue("ok.xml");
    rig.Run("load");
    EXPECT_EQ(rig.Param("gain")->GetValue(), 4);

    // A file inside the roots that is not an object file is not replaced by a skin's save.
    rig.String("file")->SetValue("../../note.txt");
    {
        CAlertScript alerts;
        rig.Run("save");
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Save File Error|Could not save data to file."}));
    }
    // This file lies directly in the save's root, so the path is allowed; the save is refused
    // because the existing content is no object file.
    std::ofstream(disk / "root/a/b/note.txt") << "precious here";
    rig.String("file")->SetValue("note.txt");
    {
        CAlertScript alerts;
        rig.Run("save");
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Save File Error|Could not save data to file."}));
    }
    std::ifstream kept(disk / "root/a/b/note.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious here");
    std::ifstream first(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "precious");
}

// The root folders are the skin's too: they count only where the skin may keep files (its own
// folder, from which a relative root starts, and the user's data folders), and any other ("/",
// ".." out of the skin's folder, a link leading out) is left out, said when the action connects,
// so that no path under it is written or read; a dialog makes its default folder only there.
TEST(CustomActionObjectRoots, RootFoldersLieWhereTheSkinMayKeepFiles)
{
    CScratch disk;
    fs::create_directories(disk / "skin/presets");
    fs::create_directories(disk / "data");
    fs::create_directories(disk / "outside");
    fs::create_symlink(disk / "outside", disk / "skin/out");
    std::ofstream(disk / "outside/secret.xml") << "<Export content=\"secret\"/>";
    std::ofstream(disk / "skin/model.xml")
        << R"(<MODEL><PARAM id="gain" min="0" max="10"/><STRING id="label"/>
  <ACTION type="SaveObject" id="toRoot" exposed="true" object_id="gain" root_path="/"
          file_path=")" +
               (disk / "outside/written.xml") + R"("/>
  <ACTION type="SaveObject" id="toParent" exposed="true" object_id="gain" root_path="../outside" file_path="up.xml"/>
  <ACTION type="SaveObject" id="toLink" exposed="true" object_id="gain" root_path="out" file_path="linked.xml"/>
  <ACTION type="SaveObject" id="toSkin" exposed="true" object_id="gain" root_path="presets" file_path="p.xml"/>
  <ACTION type="SaveObject" id="toData" exposed="true" object_id="gain" root_path=")" +
               (disk / "data") +
               R"(" file_path="d.xml"/>
  <ACTION type="LoadObject" id="fromRoot" exposed="true" object_id="label" root_path="/"
          file_path=")" +
               (disk / "outside/secret.xml") + R"("/>
  <ACTION type="DisplayObjectSaveDialog" id="dialogOutside" exposed="true" object_id="gain"
          default_path=")" +
               (disk / "outside/made") + R"("/>
  <ACTION type="DisplayObjectSaveDialog" id="dialogData" exposed="true" object_id="gain"
          default_path=")" +
               (disk / "data/made") + R"("/>
</MODEL>)";
    // The model is read from a file, not through LoadModel, because relative root folders start
    // from the folder of the skin's file. The data folder has to be set before the parse, when the
    // actions connect.
    CActionRig rig;
    rig.parser.SetUserDataFolders({disk / "data"});
    rig.factory = std::make_unique<CSkinModelFactory>(&rig.log, &rig.parser, &rig.model, nullptr);
    RegisterBuiltInCustomActions(*rig.factory);
    rig.factory->PreParseAndParseFile((disk / "skin/model.xml").c_str(), true);
    const std::string outside =
        "\" lies outside the skin's folders and the user's preset and data folders; it is left out.";
    for (const std::string& refused :
         {"SaveObject: root_path \"/" + outside, "SaveObject: root_path \"../outside" + outside,
          "SaveObject: root_path \"out" + outside, "LoadObject: root_path \"/" + outside})
        EXPECT_EQ(rig.CountLogged(refused), 1) << refused;

    rig.Param("gain")->SetValue(3);
    rig.String("label")->SetValue("kept");
    {
        CAlertScript alerts;
        for (const char* action : {"toRoot", "toParent", "toLink", "fromRoot"})
            rig.Run(action);
        // One alert for each of the four actions whose root was left out. The two that follow use
        // allowed roots and must add none, so the count stays at 4.
        EXPECT_EQ(alerts.shown.size(), 4u);
        rig.Run("toSkin");
        rig.Run("toData");
        EXPECT_EQ(alerts.shown.size(), 4u);
    }
    EXPECT_EQ(rig.Text("label"), "kept");
    // The folder still holds its one file, which rules out all three files the refused saves name:
    // written.xml, up.xml and linked.xml.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(disk / "outside"), {}),
              std::vector<fs::path>{disk / "outside/secret.xml"});
    EXPECT_TRUE(fs::exists(disk / "skin/presets/p.xml"));
    EXPECT_TRUE(fs::exists(disk / "data/d.xml"));

    // The folder a dialog opens in is the user's choice to go elsewhere; a skin makes it only
    // where it may keep files.
    CPanelScript panel(false, "");
    rig.Run("dialogOutside");
    rig.Run("dialogData");
    EXPECT_FALSE(fs::exists(disk / "outside/made"));
    EXPECT_TRUE(fs::is_directory(disk / "data/made"));
}

// A file the user picks in a file dialog of the skin is the user's choice wherever it lies: the
// object actions read and write it through the string the dialog filled, also when a timer runs
// them. The same path written into that string by the skin itself, before the user picked it, is
// refused and shown; and a file picked to be opened is not one a skin's save may replace.
TEST(CustomActionObjectRoots, AFileTheUserPickedStaysAllowedAndTheSamePathFromTheSkinDoesNot)
{
    CScratch disk;
    fs::create_directories(disk / "skin/presets");
    fs::create_directories(disk / "outside");
    std::ofstream(disk / "outside/notes.txt") << "precious";
    const std::string picked = disk / "outside/picked.xml";
    std::ofstream(disk / "skin/model.xml") << R"(<MODEL><PARAM id="gain" min="0" max="10"/><STRING id="file"/>
  <TIMER id="tick" refresh_time_ms="10"/>
  <ACTION type="DisplayFileSaveDialog" id="pickToSave" exposed="true" file_path_string_id="file"/>
  <ACTION type="DisplayFileOpenDialog" id="pickToOpen" exposed="true" file_path_string_id="file"/>
  <ACTION type="SaveObject" id="save" exposed="true" object_id="gain" file_path_string_id="file" root_path="presets"/>
  <ACTION type="LoadObject" id="load" exposed="true" object_id="gain" file_path_string_id="file" root_path="presets"/>
  <ACTION type="Script" id="aim" script="file = &quot;)" + picked +
                                                R"(&quot;;" requires="file"/>
  <ACTION_TRIGGER event_id="tick.elapsed" action_id="aim"/>
  <ACTION_TRIGGER event_id="tick.elapsed" action_id="save"/>
</MODEL>)";
    System::CManualTimeSource clock;
    System::CScopedTimeSource scopedClock{clock};
    // Made before the rig, so the script engines outlive the model that uses them. The factory
    // gets them before the file is parsed, since the model contains a script action.
    AppEngineAngelScript::CASAppScriptEngineFactory engines;
    CActionRig rig;
    rig.factory = std::make_unique<CSkinModelFactory>(&rig.log, &rig.parser, &rig.model, nullptr);
    rig.factory->SetScriptEngineFactory(&engines);
    RegisterBuiltInCustomActions(*rig.factory);
    ASSERT_TRUE(rig.factory->PreParseAndParseFile((disk / "skin/model.xml").c_str(), true))
        << testing::PrintToString(rig.Messages(Core::kSeverityError));
    // One tick is the timer's 10 ms. It runs "aim", which writes the path into the string, and
    // then "save", which uses it; the triggers stand in that order in the model.
    const auto tick = [&]
    {
        clock.AdvanceMilliseconds(10);
        rig.timers.TickAll();
    };
    rig.Param("gain")->SetValue(3);
    {
        CAlertScript alerts;
        // The path is in the string at this point but no user has picked it, so the save is
        // refused and no file appears.
        tick();
        EXPECT_EQ(rig.Text("file"), picked);
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Save File Error|Could not save data to file."}));
    }
    EXPECT_FALSE(fs::exists(picked));

    {
        CPanelScript panel(true, picked);
        // The string already holds this very path, so nothing but the pick itself can make the
        // next save succeed.
        rig.Run("pickToSave");
    }
    EXPECT_EQ(rig.Text("file"), picked);
    {
        CAlertScript alerts;
        tick();
        EXPECT_TRUE(alerts.shown.empty()) << testing::PrintToString(alerts.shown);
        ASSERT_TRUE(fs::exists(picked));
        // Moves the parameter away from the saved 3, so reading 3 again proves that the picked
        // file was loaded.
        rig.Param("gain")->SetValue(0);
        rig.Run("load");
        EXPECT_EQ(rig.Param("gain")->GetValue(), 3);
        EXPECT_TRUE(alerts.shown.empty()) << testing::PrintToString(alerts.shown);
    }

    {
        CPanelScript panel(true, disk / "outside/notes.txt");
        // Picked to be opened, so it may be read. The save that follows must still be refused, and
        // the text of the file stays as it was.
        rig.Run("pickToOpen");
    }
    {
        CAlertScript alerts;
        rig.Run("save");
        EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Save File Error|Could not save data to file."}));
    }
    std::ifstream notes(disk / "outside/notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "precious");
}

// A root folder is checked again each time a path is used: one swapped for a link out of the
// skin's folders after the skin was read leads nowhere, for reading or writing.
TEST(CustomActionObjectRoots, ARootFolderSwappedForALinkAfterLoadingLeadsNowhere)
{
    CScratch disk;
    fs::create_directories(disk / "skin/presets");
    fs::create_directories(disk / "outside");
    // The two files hold different values, 2 inside the skin and 9 outside, so the parameter tells
    // which one was read.
    std::ofstream(disk / "skin/presets/p.xml") << "<Export content=\"2\"/>";
    std::ofstream(disk / "outside/p.xml") << "<Export content=\"9\"/>";
    std::ofstream(disk / "skin/model.xml") << R"(<MODEL><PARAM id="gain" min="0" max="10"/>
  <ACTION type="LoadObject" id="load" exposed="true" object_id="gain" root_path="presets" file_path="p.xml"/>
  <ACTION type="SaveObject" id="save" exposed="true" object_id="gain" root_path="presets" file_path="p.xml"/>
</MODEL>)";
    CActionRig rig;
    rig.factory = std::make_unique<CSkinModelFactory>(&rig.log, &rig.parser, &rig.model, nullptr);
    RegisterBuiltInCustomActions(*rig.factory);
    ASSERT_TRUE(rig.factory->PreParseAndParseFile((disk / "skin/model.xml").c_str(), true));
    {
        CAlertScript alerts;
        rig.Run("load");
        EXPECT_EQ(rig.Param("gain")->GetValue(), 2);
        EXPECT_TRUE(alerts.shown.empty());
    }

    // Swaps the folder after the actions have connected: the path is the same, but it now leads
    // outside. A check made once at loading would still let it through.
    fs::rename(disk / "skin/presets", disk / "skin/kept");
    fs::create_symlink(disk / "outside", disk / "skin/presets");
    const std::pair<const char*, const char*> cases[] = {
        {"load", "Load File Error|Could not load data from file."},
        {"save", "Save File Error|Could not save data to file."},
    };
    for (const auto& [action, shown] : cases)
    {
        // A third value, neither 2 nor 9, shows that the refused load leaves the parameter alone.
        rig.Param("gain")->SetValue(5);
        CAlertScript alerts;
        rig.Run(action);
        EXPECT_EQ(alerts.shown, std::vector<std::string>{shown}) << action;
        EXPECT_EQ(rig.Param("gain")->GetValue(), 5) << action;
    }
    std::ifstream outside(disk / "outside/p.xml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "<Export content=\"9\"/>");
}

TEST_F(CObjectFileFixture, RelativePathsNeverResolveAgainstTheWorkingFolder)
{
    ASSERT_TRUE(rig.LoadModel(R"(<PARAM id="gain"/>
        <ACTION type="SaveObject" id="save" exposed="true" object_id="gain" file_path="loose.xml"/>
        <ACTION type="LoadObject" id="load" exposed="true" object_id="gain" file_path="loose.xml"/>)"));
    const fs::path previous = fs::current_path();
    // Makes the scratch folder the working folder and puts a loadable file there. The actions have
    // no root folder, so a path resolved against the working folder would find it and raise no
    // alert.
    fs::current_path(disk.root);
    std::ofstream("loose.xml") << "<Export content=\"0.5\"/>";
    CAlertScript alerts;
    rig.Run("save");
    rig.Run("load");
    // The working folder belongs to the whole process and is put back before the checks, and
    // before the scratch folder is removed.
    fs::current_path(previous);
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Save File Error|Could not save data to file.",
                                                      "Load File Error|Could not load data from file."}));
}

TEST_F(CObjectFileFixture, DialogsReportSuccessOnlyWhenTheFileWasUsed)
{
    ASSERT_TRUE(Load(R"(<ACTION type="DisplayObjectSaveDialog" id="saveAs" exposed="true" object_id="gain"
                                applicative_type="T" file_types="*.preset" result_param_id="done"
                                default_path=")" +
                     (disk / "new/folder") + R"("/>
                        <ACTION type="DisplayObjectLoadDialog" id="open" exposed="true" object_id="gain"
                                applicative_type="T" result_param_id="done"/>
                        <PARAM id="done" min="0" max="1"/>)"));
    rig.Param("gain")->SetValue(6);
    CAlertScript alerts;
    {
        CPanelScript panel(true, disk / "new/folder/mine");
        // The default folder is made for the panel. The answer has no extension and gets the one
        // of the file type, so the file is mine.preset.
        rig.Run("saveAs");
        EXPECT_EQ(panel.asked.at(0).directory.rfind(disk / "new/folder", 0), 0u);
    }
    EXPECT_TRUE(fs::exists(disk / "new/folder/mine.preset"));
    EXPECT_EQ(rig.Param("done")->GetValue(), 1);
    std::ofstream(disk / "text.xml") << "<Export applicative_type=\"Z\" content=\"2\"/>";
    struct Case
    {
        bool ok;
        std::string path;
        double done;
        std::size_t alerts;
    };
    // The alert counts are running totals, because one script covers the three rounds. The first
    // round loads the file. The second is refused, as the file says Z and the action wants T. The
    // third is cancelled, which sets the result to 0 without an alert.
    const Case cases[] = {
        {true, disk / "new/folder/mine.preset", 1, 0},
        {true, disk / "text.xml", 0, 1},
        {false, "", 0, 1},
    };
    for (const Case& c : cases)
    {
        rig.Param("gain")->SetValue(1);
        // Neither 0 nor 1, so a result that was not written would show.
        rig.Param("done")->SetValue(0.5);
        CPanelScript panel(c.ok, c.path);
        rig.Run("open");
        EXPECT_EQ(rig.Param("done")->GetValue(), c.done) << c.path;
        EXPECT_EQ(alerts.shown.size(), c.alerts) << c.path;
    }
    EXPECT_EQ(rig.Param("gain")->GetValue(), 1);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

TEST(CustomActionClipboard, PasteFollowsTheClipboardBetweenTwoSkins)
{
    // The clipboard is shared by the process; what an earlier test copied could enable the paste
    // from the start.
    System::GetSystemClipboard().Clear();
    CActionRig source;
    ASSERT_TRUE(source.LoadModel(R"(<PARAM id="gain" min="0" max="10"/>
        <ACTION type="CopyObject" id="copy" exposed="true" object_id="gain" applicative_type="A"/>
        <ACTION type="CopyObject" id="copyB" exposed="true" object_id="gain" applicative_type="B"/>)"));
    CActionRig target;
    ASSERT_TRUE(target.LoadModel(R"(<PARAM id="level" min="0" max="10"/><STRING id="label"/>
        <ACTION type="PasteObject" id="paste" exposed="true" object_id="level" applicative_type="A"/>
        <ACTION type="PasteObject" id="pasteText" exposed="true" object_id="label" applicative_type="A"/>)"));
    ICaptureParam* enabled = target.Param("paste.enabled");
    ICaptureParam* textEnabled = target.Param("pasteText.enabled");
    ASSERT_NE(enabled, nullptr);
    ASSERT_NE(textEnabled, nullptr);
    EXPECT_EQ(enabled->GetValue(), 0);
    // One timer for each paste action that has an id, with which it keeps its enabled parameter up
    // to date.
    EXPECT_EQ(target.timers.GetCount(), 2u);

    source.Param("gain")->SetValue(4.5);
    source.Run("copy");
    // The copy is noticed at the poll, not at once. The clipboard now holds a number of type A, so
    // the paste into a parameter is enabled and the paste into a string is not.
    target.timers.TickAll();
    EXPECT_EQ(enabled->GetValue(), 1);
    EXPECT_EQ(textEnabled->GetValue(), 0);
    target.Run("paste");
    EXPECT_EQ(target.Param("level")->GetValue(), 4.5);

    // With no change on the clipboard the poll leaves the parameter alone.
    enabled->SetValue(0);
    target.timers.TickAll();
    EXPECT_EQ(enabled->GetValue(), 0);

    // A user changing the parameter stays in the change.
    enabled->StartCapture();
    source.Run("copyB");
    target.timers.TickAll();
    EXPECT_EQ(enabled->GetValue(), 0);
    EXPECT_TRUE(enabled->IsCapturing());
    enabled->StopCapture();

    CAlertScript alerts;
    // Forces the action on although the clipboard now holds type B. The paste checks the type
    // itself and reports the failure, so the enabled parameter is no guard on its own.
    enabled->SetValue(1);
    target.Run("paste");
    target.Run("pasteText"); // disabled: does not run
    EXPECT_EQ(alerts.shown.size(), 1u);
    textEnabled->SetValue(1);
    target.Run("pasteText");
    EXPECT_EQ(alerts.shown, (std::vector<std::string>{"Paste Error|Could not paste data from clipboard.",
                                                      "Paste Error|Could not paste data from clipboard."}));
    EXPECT_EQ(target.Param("level")->GetValue(), 4.5);

    // Clearing the model ends its actions and has to take their timers along, or a later tick
    // would reach actions that are gone.
    target.model.Clear();
    EXPECT_EQ(target.timers.GetCount(), 0u);
}

TEST(CustomActionClipboard, APasteWithoutIdDoesNotPoll)
{
    CActionRig rig;
    ASSERT_TRUE(rig.LoadModel(R"(<PARAM id="level"/><EXPOSED_OBJECTS object_ids="level;alive"/>)"));
    // Built directly and without an id, so there is no enabled parameter to keep up to date and no
    // reason for a timer.
    CObjectPasteAction action("level", "", "");
    CLinkAppModel model(*rig.factory);
    EXPECT_TRUE(action.Connect(model));
    EXPECT_EQ(rig.timers.GetCount(), 0u);
    // Takes the action off the model while the rig and its objects still exist.
    action.Disconnect();
}

} // namespace CustomActionsTest
