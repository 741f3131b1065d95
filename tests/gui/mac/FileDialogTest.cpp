/*
 * Checks the open, save and folder dialogs from their settings down to the panel and back to the
 * path handed to the caller. Most tests replace the user with a hook that records each request and
 * returns a fixed answer; others look only at the argument list built for zenity, the program that
 * shows the panel here. The last two run a small script named zenity found through PATH, one to
 * read its answer and one to see that it ends with its application. Paths returned by Show are
 * arrays the caller must delete.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/mac/FileDialog.h"
#include "support/ScopedEnvironment.h"
#include "platform/appkit/NSSavePanel.h"
#include "platform/appkit/NSWindow.h"
#include "platform/foundation/NSAutoreleasePool.h"

using Velto::GUI::Dialogs::CFileOpenDialog;
using Velto::GUI::Dialogs::CFileSaveDialog;
using Velto::GUI::Dialogs::CFolderSelectDialog;

namespace
{

// Answers every panel with a fixed answer and keeps what the panel asked.
struct PanelScript
{
    // The hook captures this object's address, so the script must stay where it is while a panel
    // may ask. One hook serves all panels, which is why only one script is alive at a time.
    explicit PanelScript(bool ok, std::string path = "")
    {
        NSSavePanel::standInSetAnswerHook(
            [this, ok, path](const NSSavePanel::Request& request)
            {
                // Recorded before answering, so a cancelled panel leaves its request behind too.
                asked.push_back(request);
                return NSSavePanel::Answer{ok, path};
            });
    }
    // Takes the hook away before the object it points to is gone; later panels would otherwise
    // write into a dead vector.
    ~PanelScript() { NSSavePanel::standInSetAnswerHook(nullptr); }
    std::vector<NSSavePanel::Request> asked;
};

struct OwnedPath
{
    // Show allocates the text with new[]. After a cancel the pointer is null, and deleting that
    // does nothing.
    ~OwnedPath() { delete[] text; }
    char* text = nullptr;
};

} // namespace

TEST(FileDialog, PatternsBecomeExtensionsAndAnyCatchAllPieceAllowsEveryType)
{
    struct Case
    {
        // Each entry is one call to SetFileTypes on the same dialog, so a case can check that
        // types add up.
        std::vector<const char*> calls;
        bool restricted;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {{"*.vst"}, true, {"vst"}},
        {{"*.vst;*.vst3"}, true, {"vst", "vst3"}},
        {{"*.vst", "*.vst3"}, true, {"vst", "vst3"}},
        {{"*"}, false, {}},
        {{"*.xml;*"}, false, {}},
        {{"*.xml;"}, false, {}},
        {{"*.a;;*.b"}, false, {}},
        {{""}, true, {}},
        {{"*.preset", ""}, true, {"preset"}},
    };
    // The pieces between semicolons decide. "*.vst;*.vst3" gives two types, while "*" or an empty
    // piece, as in "*.xml;" or "*.a;;*.b", lifts the restriction and drops the types already
    // found. A wholly empty string is different: it adds no type and lifts nothing, so "*.preset"
    // followed by "" stays restricted to preset.
    for (const Case& c : cases)
    {
        CFileOpenDialog dialog;
        for (const char* patterns : c.calls)
        {
            dialog.SetFileTypes("Files", patterns);
        }
        std::vector<std::string> types;
        // The return value says whether the types restrict the choice. An empty list alone does
        // not tell, since "" gives a restricted result with no types.
        EXPECT_EQ(dialog.GetAllowedTypes(types), c.restricted) << c.calls.front();
        EXPECT_EQ(types, c.types) << c.calls.front();
    }
}

TEST(FileDialog, OpenHandsTheFirstDisplayAndTypesToThePanelAndTheAnswerBack)
{
    // The scripts and dialogs live in inner blocks, so they are gone before the pool is drained at
    // the end.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        PanelScript script(true, "/home/u/Plug-ins/Delay.vst");
        CFileOpenDialog dialog;
        dialog.SetTitle("Load Plug-in");
        dialog.SetDefaultFile("/home/u/Plug-ins/Old.vst");
        dialog.SetFileTypes("Plug-ins", "*.vst");
        // Packages are then picked whole, which reaches the panel as treatsPackagesAsDirectories
        // being false.
        dialog.SetOpenBundles(false);
        OwnedPath path;
        ASSERT_TRUE(dialog.Show(nullptr, path.text));
        EXPECT_STREQ(path.text, "/home/u/Plug-ins/Delay.vst");
        ASSERT_EQ(script.asked.size(), 1u);
        const NSSavePanel::Request& asked = script.asked[0];
        EXPECT_EQ(asked.kind, NSSavePanel::Request::Open);
        EXPECT_EQ(asked.title, "Load Plug-in");
        EXPECT_EQ(asked.directory, "/home/u/Plug-ins/") << "a file given as a path names the folder";
        // The full path given as default file is split at its last slash: the folder goes to the
        // directory, the rest to the file.
        EXPECT_EQ(asked.file, "Old.vst");
        EXPECT_FALSE(asked.allTypes);
        EXPECT_EQ(asked.types, std::vector<std::string>{"vst"});
        EXPECT_FALSE(asked.treatsPackagesAsDirectories);
    }
    {
        // With a folder and a plain name, both go as they are; Cancel gives false and null.
        PanelScript script(false);
        CFileOpenDialog dialog;
        dialog.SetDefaultDirectory("C:\\Presets");
        dialog.SetDefaultFile("a.preset");
        char* path = reinterpret_cast<char*>(&script); // anything: Show must reset it
        EXPECT_FALSE(dialog.Show(nullptr, path));
        EXPECT_EQ(path, nullptr);
        // Backslashes become slashes, while the drive letter stays as it was given.
        EXPECT_EQ(script.asked[0].directory, "C:/Presets");
        EXPECT_EQ(script.asked[0].file, "a.preset");
        // SetFileTypes was never called, so nothing restricts the panel.
        EXPECT_TRUE(script.asked[0].allTypes);
    }
    pool->drain();
}

TEST(FileDialog, SaveAddsTheDefaultExtensionWhenTheNameEndsInNoAllowedType)
{
    struct Case
    {
        const char* chosen;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/u/Presets/Warm", "/home/u/Presets/Warm.preset"},
        // A dot in a folder name is no extension of the file.
        {"/home/u/My.Presets/Warm", "/home/u/My.Presets/Warm.preset"},
        {"/home/u/Presets/Warm.preset", "/home/u/Presets/Warm.preset"},
        // A dot inside the name, or another type's extension, makes no file of another type.
        {"/home/u/Presets/Lead v1.5", "/home/u/Presets/Lead v1.5.preset"},
        {"/home/u/Presets/Warm.xml", "/home/u/Presets/Warm.xml.preset"},
    };
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    // The name is kept only if it already ends in an allowed type. Otherwise the extension is
    // added to the whole name, never swapped in: "Warm.xml" becomes "Warm.xml.preset", and the
    // ".5" of "Lead v1.5" is not taken for a type.
    for (const Case& c : cases)
    {
        PanelScript script(true, c.chosen);
        CFileSaveDialog dialog;
        // Given without a dot; the dialog puts the dot in when it adds the extension.
        dialog.SetDefaultExtension("preset");
        dialog.SetFileTypes("Presets Files (*.preset)", "*.preset");
        OwnedPath path;
        ASSERT_TRUE(dialog.Show(nullptr, path.text));
        EXPECT_STREQ(path.text, c.expected);
        EXPECT_EQ(script.asked[0].kind, NSSavePanel::Request::Save);
        EXPECT_EQ(script.asked[0].types, std::vector<std::string>{"preset"});
    }
    pool->drain();
}

TEST(FileDialog, TheFolderDialogKeepsThePathOnCancelAndChoosesFoldersOnly)
{
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    // A local array, so no OwnedPath here: it would call delete[] on memory that never came from
    // new[].
    char previous[] = "kept";
    {
        PanelScript script(false);
        CFolderSelectDialog dialog;
        dialog.SetDefaultFolder("/home/u");
        char* path = previous;
        EXPECT_FALSE(dialog.Show(nullptr, path));
        // Unlike the open dialog, which resets the path to null on Cancel, this one leaves the
        // caller's pointer alone.
        EXPECT_EQ(path, previous);
        EXPECT_EQ(script.asked[0].kind, NSSavePanel::Request::ChooseFolder);
        EXPECT_EQ(script.asked[0].directory, "/home/u");
    }
    {
        PanelScript script(true, "/home/u/Skins");
        CFolderSelectDialog dialog;
        OwnedPath path;
        ASSERT_TRUE(dialog.Show(nullptr, path.text));
        EXPECT_STREQ(path.text, "/home/u/Skins");
    }
    pool->drain();
}

TEST(FileDialog, ZenityGetsEachSettingAsOneArgumentWithoutAShell)
{
    NSSavePanel::Request request;
    request.kind = NSSavePanel::Request::Save;
    request.title = "Save Preset As";
    // A quote, a semicolon, spaces and a command substitution: each would change meaning in a
    // shell command line, but must arrive here as plain characters in a single argument.
    request.directory = "/home/u/it's; $(rm -rf ~)";
    request.file = "a b.preset";
    request.allTypes = false;
    request.types = {"preset", "xml"};
    // Directory and file are joined with a slash into one argument, and all types share one
    // filter, separated by a space.
    EXPECT_EQ(NSSavePanel::standInZenityArguments(request),
              (std::vector<std::string>{
                  "zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save Preset As",
                  "--filename=/home/u/it's; $(rm -rf ~)/a b.preset", "--file-filter=*.preset *.xml"}));
}

TEST(FileDialog, AnOpenPanelForPackagesAloneChoosesAFolder)
{
    // Packages (plug-in bundles) are folders here, which a file chooser only opens.
    struct Case
    {
        const char* name;
        std::vector<std::string> types;
        // Whether packages are opened like folders, and below it whether zenity is expected to
        // choose a folder.
        bool browsed;
        bool folder;
    };
    const Case cases[] = {
        {"bundles alone, picked whole", {"vst3"}, false, true},
        {"several kinds of bundle", {"component", "vst"}, false, true},
        {"bundles or files", {"vst", "so"}, false, false},
        {"bundles browsed into", {"vst3"}, true, false},
    };
    // A folder is chosen only if every type is a kind of bundle and bundles are not browsed into.
    // One plain file type such as "so" is enough to need the file chooser, because a folder
    // chooser could not pick that file.
    for (const Case& c : cases)
    {
        NSSavePanel::Request request;
        request.kind = NSSavePanel::Request::Open;
        request.directory = "/usr/lib/vst3";
        request.allTypes = false;
        request.types = c.types;
        request.treatsPackagesAsDirectories = c.browsed;
        const std::vector<std::string> arguments = NSSavePanel::standInZenityArguments(request);
        const auto has = [&](const std::string& a) { return std::find(arguments.begin(), arguments.end(), a) != arguments.end(); };
        // rfind with position 0 only matches at the start, so this asks whether an argument begins
        // with the filter option, whatever patterns follow.
        const bool filtered = std::any_of(arguments.begin(), arguments.end(),
                                          [](const std::string& a) { return a.rfind("--file-filter=", 0) == 0; });
        EXPECT_EQ(has("--directory"), c.folder) << c.name;
        // A filter belongs to the file chooser alone, so exactly one of the two arguments appears.
        EXPECT_EQ(filtered, !c.folder) << c.name;
    }
}

TEST(FileDialog, AChoiceInsideAPluginBundleGivesTheBundle)
{
    // Bundles are folders here: a double click opens one in the chooser, and OK then chooses the
    // folder inside it that is selected. The Mac hands back a bundle whole.
    struct Case
    {
        const char* answer;
        const char* types;
        bool browsed;
        const char* given;
    };
    // The answer is cut back to the outermost folder whose extension is an allowed type: a choice
    // of Inner.vst3 inside Outer.vst3 gives Outer.vst3. Case does not matter, so Gain.VST3 matches
    // "*.vst3" and keeps its spelling. In "x.vst3.d" the extension is "d", so nothing is cut. When
    // bundles are browsed into, the answer comes back as chosen.
    const Case cases[] = {
        {"/usr/lib/vst3/Gain.vst3/Contents", "*.vst3", false, "/usr/lib/vst3/Gain.vst3"},
        {"/p/Gain.VST3/Contents/x86_64-linux/Gain.so", "*.vst3", false, "/p/Gain.VST3"},
        {"/p/Outer.vst3/Contents/Resources/Inner.vst3", "*.vst3", false, "/p/Outer.vst3"},
        {"/usr/lib/vst3/Gain.vst3", "*.vst3", false, "/usr/lib/vst3/Gain.vst3"},
        {"/p/Kit.component/Contents", "*.vst;*.component", false, "/p/Kit.component"},
        {"/usr/lib/vst3/Gain.vst3/Contents", "*.vst3", true, "/usr/lib/vst3/Gain.vst3/Contents"},
        {"/p/x.vst3.d/Gain.so", "*.vst3", false, "/p/x.vst3.d/Gain.so"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        NSAutoreleasePool* pool = new NSAutoreleasePool();
        PanelScript script(true, c.answer);
        CFileOpenDialog dialog;
        // The browsed flag is what SetOpenBundles takes: true leaves a choice inside a bundle as
        // it is.
        dialog.SetOpenBundles(c.browsed);
        dialog.SetFileTypes("Plug-In", c.types);
        OwnedPath path;
        ASSERT_TRUE(dialog.Show(nullptr, path.text));
        EXPECT_STREQ(path.text, c.given);
        pool->drain();
    }
}

TEST(FileDialog, WithADisplayAndNoHookThePanelRunsZenityAndReadsItsAnswer)
{
    // A stand-in zenity on a private search path answers with the last of its arguments' values.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessellar-zenity-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        // The inner block closes the file before it is run: the text must be written out, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream script(folder / "zenity");
        // The script writes its arguments to a file, one per line, replacing those of the previous
        // run. It then keeps the last --filename value and prints it with "chosen" appended;
        // without such a value it exits with 1, as zenity does on Cancel.
        script << "#!/bin/sh\n"
                  "printf '%s\\n' \"$@\" > '" << (folder / "arguments").string() << "'\n"
                  "for a in \"$@\"; do case \"$a\" in --filename=*) f=\"${a#--filename=}\";; esac; done\n"
                  "[ -n \"$f\" ] || exit 1\n"
                  "printf '%s\\n' \"${f}chosen\"\n";
    }
    // The search through PATH only accepts a file with execute permission.
    std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
    {
        // PATH holds this folder alone, so an installed zenity cannot be started by mistake. Both
        // variables get their former values back at the end of the block.
        const TessellarTest::CScopedEnvironment pathVariable("PATH", folder.string());
        const TessellarTest::CScopedEnvironment displayVariable("DISPLAY", ":99");

        NSAutoreleasePool* pool = new NSAutoreleasePool();
        CFolderSelectDialog dialog;
        dialog.SetDefaultFolder("/home/u/a b;c/");
        OwnedPath path;
        EXPECT_TRUE(dialog.Show(nullptr, path.text));
        // The space and the semicolon come back intact, and the newline that ends the script's
        // output is not part of the path.
        EXPECT_STREQ(path.text, "/home/u/a b;c/chosen");
        // A plug-in bundle is a folder here: the slot's "Load VST3..." lets zenity choose one, with
        // no filter that would shut every other folder on the way.
        CFileOpenDialog bundle;
        bundle.SetOpenBundles(false);
        bundle.SetDefaultDirectory("/usr/lib/vst3");
        // The only type is a kind of bundle and bundles are not opened, so this open dialog turns
        // into a folder chooser.
        bundle.SetFileTypes("VST3 Plug-In", "*.vst3");
        OwnedPath plugin;
        EXPECT_TRUE(bundle.Show(nullptr, plugin.text));
        // The file now describes the second run only. It leaves out the program's name, because
        // "$@" in a shell script starts after it.
        std::ifstream arguments(folder / "arguments");
        std::vector<std::string> given;
        for (std::string line; std::getline(arguments, line);)
            given.push_back(line);
        // The panel is sized to fit the screen's work area, whatever screen this process has.
        const NSRect area = NSScreen::mainScreen()->visibleFrame();
        // The title is the one used when none was set. The size is nine tenths of the work area,
        // cut to whole numbers, and the directory gains a final slash so that zenity opens it
        // instead of selecting it in its parent.
        EXPECT_EQ(given, (std::vector<std::string>{"--file-selection", "--directory", "--title=Open",
                                                   "--width=" + std::to_string(int(area.size.width * 0.9)),
                                                   "--height=" + std::to_string(int(area.size.height * 0.9)),
                                                   "--filename=/usr/lib/vst3/"}));
        CFileOpenDialog cancelled; // no folder, no file: the stand-in zenity exits with 1 (Cancel)
        OwnedPath none;
        EXPECT_FALSE(cancelled.Show(nullptr, none.text));
        pool->drain();
    }
    std::filesystem::remove_all(folder);
}

// The panel is a window of the application's on the Mac and goes with it: here it is zenity's,
// another program, which an application that ends without closing it (killed, or crashed) takes
// along instead of leaving it on the screen answering no one.
TEST(FileDialog, APanelGoesWithTheApplicationThatEndsUnderIt)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessellar-zenity-orphan-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path pidFile = folder / "pid";
    {
        std::ofstream script(folder / "zenity");
        // The script writes its process id to a temporary name and renames it, so a reader finds
        // either no file or a complete number. With exec, sleep takes over the same process, and
        // the recorded id stays right for the panel.
        script << "#!/bin/sh\necho $$ > '" << (folder / "pid.new").string() << "'\nmv '"
               << (folder / "pid.new").string() << "' '" << pidFile.string() << "'\nexec sleep 60\n";
    }
    std::filesystem::permissions(folder / "zenity", std::filesystem::perms::owner_all);
    // A second process plays the application, because the test has to outlive it to see what
    // becomes of the panel.
    const pid_t application = fork();
    ASSERT_GE(application, 0);
    if (application == 0)
    {
        // The application: a panel open, and nothing else until it is killed.
        setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        // Never drained: this process ends by a signal or by _exit.
        new NSAutoreleasePool();
        CFileOpenDialog dialog;
        OwnedPath path;
        dialog.Show(nullptr, path.text);
        // Reached only if the panel returns. _exit keeps the copy from running on into the test
        // framework or the exit handlers it inherited.
        _exit(0);
    }
    pid_t panel = 0;
    // Waits up to about 5 seconds, 500 rounds of 10 ms. A missing file leaves the id at 0, which
    // keeps the loop going.
    for (int i = 0; i < 500 && panel == 0; ++i)
    {
        std::ifstream in(pidFile);
        if (!(in >> panel))
            usleep(10000);
    }
    // SIGKILL cannot be caught, so the application has no chance to close the panel itself.
    kill(application, SIGKILL);
    int status = 0;
    // Collects the ended child before the assertion below can leave the test, so no zombie of it
    // remains.
    waitpid(application, &status, 0);
    ASSERT_NE(panel, 0) << "the panel never started";
    // Gone, or a zombie that whoever adopted it has not reaped yet.
    const auto gone = [&]
    {
        // The stat entry begins with the id, the name in brackets and the state letter. Reading by
        // words works because the name, sleep, has no space in it. If the entry cannot be read,
        // the process no longer exists.
        std::ifstream stat("/proc/" + std::to_string(panel) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    bool ended = false;
    // The assignment inside the condition keeps the last answer for the checks below; again at
    // most about 5 seconds.
    for (int i = 0; i < 500 && !(ended = gone()); ++i)
        usleep(10000);
    // A panel that survived is ended here, so that a failing test does not leave it running.
    if (!ended)
        kill(panel, SIGKILL);
    EXPECT_TRUE(ended) << "the panel stayed after its application ended";
    std::filesystem::remove_all(folder);
}
