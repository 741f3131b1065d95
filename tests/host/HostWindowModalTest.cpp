// The live window while something holds the user in a modal run of its own: a menu, a dialog, a
// file panel (another program) or a message box, opened as a user opens them in the factory skin.
// The window goes on drawing under a file panel; Enter at the terminal, the window manager's close
// box and the input's end (once the render is over) end the window as they do without one: what
// holds the user ends as cancelled, the window closes, the host ends. A skin that cannot be read
// asks the user as the window opens: Enter ends that too, and with the input ended before, nobody
// is asked.

#include "HostWindowLive.h"
#include "support/X11User.h"

#include <X11/Xlib.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <set>

namespace HostWindowModalTest
{

using HostTest::ReadText;
using HostWindowTest::FindTitled;
using HostWindowTest::HostWindowLive;
using HostWindowTest::SendClose;
using Velto::OfflineHost::CAudioBuffer;
using Velto::OfflineHost::ReadSoundFile;

// What holds the user.
enum class EModal
{
    kMenu,       // the slot's menu
    kDialog,     // the global settings, from the main menu
    kFilePanel,  // "Load VST..."'s, zenity's
    kMessageBox, // "Load VST..." answered with a file that is no plug-in
};

const char* NameOf(EModal modal)
{
    switch (modal)
    {
    case EModal::kMenu: return "a menu";
    case EModal::kDialog: return "a dialog";
    case EModal::kFilePanel: return "a file panel";
    case EModal::kMessageBox: return "a message box";
    }
    return "";
}

const std::vector<EModal> kModals = {EModal::kMenu, EModal::kDialog, EModal::kFilePanel, EModal::kMessageBox};

// A signal whose level moves all the time, so that the meters do: a tone swelling and fading twice
// a second.
CAudioBuffer Swelling(double seconds)
{
    CAudioBuffer audio;
    audio.sampleRate = HostTest::kRate;
    audio.Resize(2, static_cast<int>(seconds * HostTest::kRate));
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < audio.GetFrameCount(); ++f)
        {
            const double t = f / HostTest::kRate;
            audio.channels[c][f] = static_cast<float>(0.45 * (1 - std::cos(2 * std::numbers::pi * 2 * t)) *
                                                      std::sin(2 * std::numbers::pi * 440 * t));
        }
    return audio;
}

// The window of the product, with the file panel a program of the test's (zenity first on the
// search path): it notes its process, then answers the file in "answer" when there is one, else
// stays until it is ended.
class HostWindowModal : public HostWindowLive
{
protected:
    void SetUp() override
    {
        HostWindowLive::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::create_directories(m_scratch.File("bin"));
        m_scratch.Write("bin/zenity", "#!/bin/sh\necho $$ >> '" + m_scratch.File("zenity.log") + "'\nif [ -f '" +
                                          m_scratch.File("answer") + "' ]; then cat '" + m_scratch.File("answer") +
                                          "'; exit 0; fi\nexec sleep 600\n");
        std::filesystem::permissions(m_scratch.File("bin/zenity"), std::filesystem::perms::owner_all);
        m_scratch.Write("notes.so", "no plug-in\n");
        // Menus and boxes come and go while the test looks at the screen: one gone in between is no
        // failure (Xlib's own handler would end the test's process).
        m_previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override
    {
        EndPanels();
        if (m_previousHandler != nullptr)
            XSetErrorHandler(m_previousHandler);
        HostWindowLive::TearDown();
    }

    std::vector<std::string> Environment() const
    {
        const char* path = std::getenv("PATH");
        return {"PATH=" + m_scratch.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    }

    // The product's window once the render plays (0 when it did not come to that).
    Window WaitForWindow(CHostProcess& host, Display* display)
    {
        Window window = 0;
        if (!WaitForLine(host, "gui: the render plays in real time"))
            return 0;
        WaitFor(
            host, [&] { return (window = FindTitled(display, "Tarnwick's Tessellar - Insert 1")) != 0; }, 30.0);
        return window;
    }

    // The processes the file panel ran as (the ones it noted).
    std::vector<pid_t> PanelProcesses() const
    {
        std::vector<pid_t> processes;
        std::ifstream log(m_scratch.File("zenity.log"));
        for (long process = 0; log >> process;)
            processes.push_back(static_cast<pid_t>(process));
        return processes;
    }
    // After a failure: the host and its panel end, so that nothing is left behind.
    void EndAll(CHostProcess& host) const
    {
        host.Signal(SIGKILL);
        host.Wait(30.0);
        EndPanels();
    }
    // The panels still waiting (the process is the panel's only while it runs what it ran).
    void EndPanels() const
    {
        for (const pid_t panel : PanelProcesses())
        {
            std::ifstream command("/proc/" + std::to_string(panel) + "/cmdline");
            std::string program;
            std::getline(command, program, '\0');
            if (program == "sleep")
                kill(panel, SIGKILL);
        }
    }

    // Opens what holds the user in the window; empty when it shows, else what did not.
    std::string Open(CHostProcess& host, Display* display, Window window, EModal modal)
    {
        std::filesystem::remove(m_scratch.File("answer"));
        std::filesystem::remove(m_scratch.File("zenity.log"));
        const std::vector<Window> shown = TessellarTest::CXvfbServer::TopLevelWindows(display, true);
        if (modal == EModal::kDialog)
        {
            // The main menu on the header's background; "Global Settings..." is its eighth row.
            TessellarTest::CXvfbServer::Click(display, window, 640, 30, Button3);
            const Window menu = WaitForMenu(host, shown);
            if (menu == 0)
                return "the main menu did not show";
            TessellarTest::CXvfbServer::Click(display, menu, 40, 139);
            return WaitFor(
                       host, [&] { return FindTitled(display, "Tarnwick's Tessellar Global Settings") != 0; }, 30.0)
                       ? ""
                       : "the settings dialog did not show";
        }
        if (modal == EModal::kMessageBox)
            m_scratch.Write("answer", m_scratch.File("notes.so") + "\n");
        // The empty slot of the first column, row 2: its menu, whose first row is "Load VST...".
        TessellarTest::CXvfbServer::Click(display, window, 398, 245);
        const Window menu = WaitForMenu(host, shown);
        if (menu == 0)
            return "the slot's menu did not show";
        if (modal == EModal::kMenu)
            return "";
        TessellarTest::CXvfbServer::Click(display, menu, 50, 12);
        if (modal == EModal::kFilePanel)
            return WaitFor(host, [&] { return !PanelProcesses().empty(); }, 30.0) ? "" : "the file panel did not run";
        return WaitFor(host, [&] { return FindTitled(display, "Error Loading the Plug-In") != 0; }, 30.0)
                   ? ""
                   : "the message box did not show";
    }

    // How many different pictures the window shows in `count` looks a tenth of a second apart.
    static int DistinctPictures(Display* display, Window window, int count)
    {
        std::set<std::vector<unsigned char>> pictures;
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        for (int i = 0; i < count; ++i)
        {
            if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap))
            {
                const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
                pictures.emplace(bytes, bytes + static_cast<std::ptrdiff_t>(image->bytes_per_line) * image->height);
                XDestroyImage(image);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return static_cast<int>(pictures.size());
    }

    XErrorHandler m_previousHandler = nullptr;

    // How the user ends the window.
    enum class EEnd
    {
        kEnter,
        kClose,
        kInputEnd,
    };

    // Each kind of modal run open in the window, ended by `end`: the host ends, with nothing of the
    // modal run left and the render whole. Entered or closed while the render plays, the rest is
    // rendered at once; the input's end counts once the render is over.
    void EndWhateverHoldsTheUser(EEnd end, bool managed, const std::vector<EModal>& modals)
    {
        TessellarTest::CWindowManager manager;
        if (managed)
        {
            const std::string why = manager.Start(m_server.GetName());
            if (why == "openbox is not installed")
                GTEST_SKIP() << why;
            ASSERT_TRUE(why.empty()) << why;
        }
        const double seconds = end == EEnd::kInputEnd ? 3.0 : 60.0;
        WriteInput(HostTest::Ramp(2, seconds));
        for (const EModal modal : modals)
        {
            SCOPED_TRACE(NameOf(modal));
            m_scratch.Write("out.wav", "the old render");
            CHostProcess host;
            ASSERT_TRUE(Start(host, {"--quantum", "4096"}, Environment()));
            const Window window = WaitForWindow(host, m_display);
            ASSERT_NE(window, 0u) << host.Result().out << host.Result().err;
            ASSERT_EQ(Open(host, m_display, window, modal), "") << host.Result().out << host.Result().err;
            if (end == EEnd::kEnter)
                ASSERT_TRUE(host.PressEnter());
            else if (end == EEnd::kClose)
                SendClose(m_display, window);
            else
                host.CloseInput();
            // Well within the input's length for Enter and the close; played to its end for the
            // input's end. Before, the host stayed until the user closed what held them.
            EXPECT_TRUE(host.Wait(end == EEnd::kInputEnd ? 60.0 : seconds * 0.5))
                << "the window stayed\n" << host.Result().out << host.Result().err;
            if (!host.HasEnded())
            {
                EndAll(host);
                continue;
            }
            EXPECT_EQ(host.Result().status, 0) << host.Result().out << host.Result().err;
            CAudioBuffer output;
            std::string error;
            ASSERT_TRUE(ReadSoundFile(m_scratch.File("out.wav").c_str(), output, error)) << error;
            EXPECT_GE(output.GetFrameCount(), static_cast<int>(seconds * HostTest::kRate)) << "rendered to its end";
            for (const pid_t panel : PanelProcesses())
                EXPECT_TRUE(kill(panel, 0) != 0 && errno == ESRCH) << "the file panel is still there";
        }
    }
};

// The meters move under a file panel as they do without one: the panel's loop runs every timer
// that is due each time it looks, not one of them (a timer due at every look kept the others, and
// the meters, waiting: one picture in four seconds).
TEST_F(HostWindowModal, TheWindowGoesOnDrawingWhileAFilePanelIsOpen)
{
    WriteInput(Swelling(20.0));
    for (const bool managed : {false, true})
    {
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        TessellarTest::CWindowManager manager;
        if (managed)
        {
            const std::string why = manager.Start(m_server.GetName());
            if (why == "openbox is not installed")
                continue;
            ASSERT_TRUE(why.empty()) << why;
        }
        CHostProcess host;
        ASSERT_TRUE(Start(host, {"--quantum", "4096"}, Environment()));
        const Window window = WaitForWindow(host, m_display);
        ASSERT_NE(window, 0u) << host.Result().out << host.Result().err;
        // What the window shows without a panel, looked at alike: how fast this machine draws it.
        const int without = DistinctPictures(m_display, window, 20);
        ASSERT_GE(without, 3) << "the meters do not move";
        ASSERT_EQ(Open(host, m_display, window, EModal::kFilePanel), "") << host.Result().out << host.Result().err;
        const int under = DistinctPictures(m_display, window, 20);
        EXPECT_GE(under, std::min(without, 3 + without / 4))
            << "the window drew " << under << " pictures under the panel, " << without << " without it";
        ASSERT_TRUE(host.PressEnter());
        ASSERT_TRUE(host.Wait(60.0)) << host.Result().out << host.Result().err;
        EXPECT_EQ(host.Result().status, 0) << host.Result().out << host.Result().err;
    }
}

TEST_F(HostWindowModal, EnterEndsTheWindowWhateverHoldsTheUser)
{
    EndWhateverHoldsTheUser(EEnd::kEnter, false, kModals);
}

// The window manager's close box of the window behind what holds the user is not refused: the
// user means to be rid of the window.
TEST_F(HostWindowModal, ACloseRequestEndsTheWindowWhateverHoldsTheUser)
{
    EndWhateverHoldsTheUser(EEnd::kClose, false, kModals);
}

// What a window manager's close box sends, the window framed and the dialog placed by it.
TEST_F(HostWindowModal, ACloseRequestEndsTheWindowBehindADialogWithAWindowManager)
{
    EndWhateverHoldsTheUser(EEnd::kClose, true, {EModal::kDialog, EModal::kFilePanel});
}

TEST_F(HostWindowModal, TheInputsEndEndsTheWindowOnceTheRenderIsOverWhateverHoldsTheUser)
{
    EndWhateverHoldsTheUser(EEnd::kInputEnd, false, kModals);
}

// A preset whose skin cannot be read: as the window opens, the user is told ("Error") and asked for
// another skin, in turn, before anything plays. Enter ends all of it; with the input ended before,
// nobody is there to answer and nothing is asked. Either way the window shows the factory skin and
// the host ends.
TEST_F(HostWindowModal, WhatASkinThatCannotBeReadAsksAsTheWindowOpensDoesNotHoldTheHost)
{
    const std::string broken = m_scratch.Write("broken.xml", "<SKIN><NOPE");
    m_scratch.Write("preset.xml", "<Preset version=\"4\" progName=\"Own\"><inputParams count=\"88\"/>"
                                  "<inputCustomProperties count=\"66\"/><GUI version=\"1\" useDefault=\"0\" skinFile=\"" +
                                      broken + "\" changedSincePresetLoaded=\"0\"/></Preset>");
    WriteInput(HostTest::Ramp(2, 1.0));
    for (const bool entered : {true, false})
    {
        SCOPED_TRACE(entered ? "Enter pressed while it asks" : "the input ended before");
        std::filesystem::remove(m_scratch.File("zenity.log"));
        CHostProcess host;
        ASSERT_TRUE(Start(host, {}, Environment()));
        if (entered)
        {
            ASSERT_TRUE(WaitFor(host, [&] { return FindTitled(m_display, "Error") != 0; }, 60.0))
                << "the skin's error was not shown\n" << host.Result().out << host.Result().err;
            ASSERT_TRUE(host.PressEnter());
        }
        else
            host.CloseInput();
        EXPECT_TRUE(host.Wait(60.0)) << "the host waited for an answer\n" << host.Result().out << host.Result().err;
        if (!host.HasEnded())
        {
            EndAll(host);
            continue;
        }
        EXPECT_EQ(host.Result().status, 0) << host.Result().out << host.Result().err;
        EXPECT_TRUE(Says(host.Result().out, "output: out.wav, 2 channels")) << host.Result().out;
        EXPECT_TRUE(PanelProcesses().empty()) << "a skin was asked for after the end";
    }
}

} // namespace HostWindowModalTest
