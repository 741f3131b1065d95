// The skin host widget's share of its window's thread, with the product's script engine: what the
// thread does for the skin is charged to it however it comes (the collector after its scripts'
// runs, its timers' formulas, what its runs retired, a nested skin reloaded), a skin without
// scripts whose formulas go beyond its share is slowed with a reason, and a confirmation box the
// user reads for ten seconds costs a legitimate script neither its run's budget nor its share.

#include "HeadlessSkinScene.h"
#include "appengine/model/SkinLoadingReports.h"
#include "core/ManualTimeSource.h"
#include "core/MessageLog.h"
#include "core/ScriptRun.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "platform/appkit/NSAlert.h"
#include "platform/appkit/NSApplication.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "scripting/ASAppScriptEngine.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace SkinShareWidgetTest
{

using namespace TessellarTest;
namespace fs = std::filesystem;

Velto::CoreUtilities::CMemMessageLog& RunLog()
{
    static Velto::CoreUtilities::CMemMessageLog log;
    return log;
}

std::string RunLogText()
{
    std::string text;
    for (int i = 0; i < RunLog().GetEntryCount(); ++i)
        text += std::string(RunLog().GetEntry(i)->GetText()) + "\n";
    return text;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A skin widget in a headless window, with the product's script engine; what the running skin
// reports (its scripts' errors, its share) goes to RunLog().
struct CShareScene : CHeadlessHostWindow
{
    CShareScene() : CHeadlessHostWindow(200, 100)
    {
        RunLog().Clear();
        engines.SetRunLog(&RunLog());
        Velto::AppEngine::CSkinLoadingReportOutlets outlets;
        outlets.getLog = [] { return static_cast<Velto::Core::IMessageLog*>(&RunLog()); };
        Velto::AppEngine::ConnectSkinLoadingReports(outlets);
        skin.GetSkinUI().GetSkinModel().SetScriptEngineFactory(&engines);
    }
    ~CShareScene() { Velto::AppEngine::DisconnectSkinLoadingReports(); }

    // The skin and the files beside it, in a folder of the test's own.
    bool Open(const std::string& name, const std::string& text,
              const std::vector<std::pair<std::string, std::string>>& files = {})
    {
        folder = ProcessTempPath(("share-" + name).c_str());
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& [file, content] : files)
            std::ofstream(folder / file) << content;
        std::ofstream(folder / "skin.xml") << text;
        return skin.Open(content, (folder / "skin.xml").string().c_str(), true);
    }

    // Serves the window by turns, as the host's run loop does, for `seconds` of the wall clock or
    // until `done` answers true: how much of the thread's processor time that took.
    template <class FDone> double Serve(double seconds, FDone done)
    {
        const double before = ThreadSeconds();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until && !done())
        {
            NSApp->standInRunPending();
            window.GetHandle()->displayIfNeeded();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ThreadSeconds() - before;
    }

    double Param(const char* id)
    {
        auto* param = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCaptureParam>(
            skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
        return param != nullptr ? param->GetValue() : -1.0;
    }

    fs::path folder;
    Velto::AppEngineAngelScript::CASAppScriptEngineFactory engines;
    Velto::AppEngine::CGUISkinWidget skin;
};

// Formulas of a curve that a timer records every 10 ms over ten seconds (each formula is given the
// thousand samples at every tick), exposed so that each is built.
std::string Formulas(int count)
{
    std::string formulas;
    std::string ids;
    for (int i = 0; i < count; ++i)
    {
        formulas += "<FORMULA_PARAM id=\"f" + std::to_string(i) + "\" formula=\"h(-0.5)*2+" + std::to_string(i) + "\"/>";
        ids += (i > 0 ? ";f" : "f") + std::to_string(i);
    }
    return R"(<PARAM id="p" min="0" max="1"/><CURVE_FROM_PARAM_OVER_TIME id="h" param_id="p" duration_ms="10000" )"
           R"(refresh_time_ms="10"/>)" +
           formulas + "<EXPOSED_OBJECTS object_ids=\"" + ids + "\"/>";
}

std::string Skin(const std::string& model)
{
    return R"(<SKIN width="200" height="100" background_color="#203040"><MODEL>)" + model +
           R"(</MODEL><TEXT value="share" width="100" height="20"/></SKIN>)";
}

// Each skin keeps the thread busy in a way its share once missed; what serving its window took of
// the thread is, nearly all of it, what its share counts.
TEST(SkinShareWidget, WhatASkinMakesItsWindowDoIsItsShare)
{
    const std::string onTick = R"(<TIMER id="tick" refresh_time_ms="20"/><ACTION_TRIGGER event_id="tick.elapsed" script="Main();"/>)";
    const struct
    {
        const char* name;
        std::string model;
        std::vector<std::pair<std::string, std::string>> files;
    } cases[] = {
        {"the collector after each of a hundred callbacks' runs",
         R"(<SCRIPT src="main.as" requires="tick.elapsed"/>)" + onTick,
         {{"main.as", "class K { K@ other; }\narray<K@> kept;\nint n = 0;\n"
                      "void Cb() { K a; K b; @a.other = b; @b.other = a; }\n"
                      "void Main() { if (n++ == 0) { for (int i = 0; i < 3000; i++) kept.insertLast(K()); "
                      "for (int i = 0; i < 100; i++) tick.elapsed += Cb; } }\n"}}},
        {"formulas a fast curve drives, without a script", Formulas(500), {}},
        {"a collection its script fills and empties",
         R"(<SCRIPT src="main.as" requires="items"/>)" + onTick +
             R"(<COLLECTION id="items" count="0" max_count="200" exposed="true"><PARAM id="$item_id$.v" exposed="true"/>)"
             R"(<STRING id="$item_id$.t" exposed="true"/></COLLECTION>)",
         {{"main.as", "void Main() { items.count = items.count == 0 ? 200 : 0; }\n"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CShareScene scene;
        ASSERT_TRUE(scene.Open("counted", Skin(c.model), c.files)) << RunLogText();
        const std::shared_ptr<Velto::Core::CSkinActivity> activity = scene.skin.GetSkinActivity();
        // Well within the share's four seconds: all of what it took is in its window.
        const double served = scene.Serve(1.5, [] { return false; });
        const double counted = static_cast<double>(activity->GetShare().GetSpentInWindow()) * 1e-9;
        EXPECT_GT(served, 0.2) << "the skin kept the thread busy";
        EXPECT_GT(counted, 0.8 * served) << "of " << served << " s served, the share counts " << counted << " s";
        EXPECT_LE(counted, served + 0.01);
    }
}

// Two thousand formulas of a curve recorded every 10 ms would hold the window: the skin, which
// has no script, is slowed with the reason, its timers waiting for its share; having spent its
// share window after window, it is stopped after about thirty seconds, its timers frozen.
TEST(SkinShareWidget, ASkinWhoseFormulasGoBeyondItsShareIsSlowedThenStopped)
{
    CShareScene scene;
    ASSERT_TRUE(scene.Open("formulas", Skin(Formulas(2000)))) << RunLogText();
    const auto began = std::chrono::steady_clock::now();
    const auto slowed = [] { return RunLogText().find("Warning: Skin slowed: ") != std::string::npos; };
    scene.Serve(60.0, slowed);
    ASSERT_TRUE(slowed()) << RunLogText();
    EXPECT_NE(RunLogText().find("Warning: Skin slowed: the skin took more than 2000 ms of the window's time in 4000 ms: "
                                "its timers wait for its share, in "),
              std::string::npos)
        << RunLogText();
    // From here it takes about half of the thread, not all of it.
    EXPECT_LT(scene.Serve(2.0, [] { return false; }), 1.5);
    const std::shared_ptr<Velto::Core::CSkinActivity> activity = scene.skin.GetSkinActivity();
    scene.Serve(60.0, [&] { return activity->IsStopped(); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(activity->IsStopped()) << RunLogText();
    EXPECT_GT(seconds, 25.0);
    EXPECT_NE(RunLogText().find("Error: Skin stopped: the skin took more than 13500 ms of the window's time in 30000 ms "
                                "(its timers no longer run), in "),
              std::string::npos)
        << RunLogText();
    EXPECT_LT(scene.Serve(2.0, [] { return false; }), 0.5) << "frozen";
}

// An animation whose timer keeps its skin busy a third of the time, window after window, for
// thirty-five seconds, is neither stopped nor slowed. The work a tick does is measured on this
// machine first (a tick of 30 ms doing 9 ms of it), so that the third holds however fast the build.
TEST(SkinShareWidget, AnAnimationAtAThirdOfTheThreadGoesOn)
{
    const struct
    {
        const char* name;
        double secondsATick;
    } cases[] = {
        {"a third of the thread", 0.009},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CShareScene scene;
        const std::string model =
            R"(<PARAM id="work" min="0" max="100000000" exposed="true"/><PARAM id="ticks" min="0" max="100000000" )"
            R"(exposed="true"/><PARAM id="angle" min="0" max="360" exposed="true"/><SCRIPT src="main.as" )"
            R"(requires="work;ticks;angle"/><TIMER id="tick" refresh_time_ms="30"/>)"
            R"(<ACTION_TRIGGER event_id="tick.elapsed" script="Turn();"/>)";
        ASSERT_TRUE(scene.Open("animation", Skin(model),
                               {{"main.as", "double k = 0;\nvoid Turn() { ticks = ticks + 1; "
                                            "for (int i = 0; i < int(work); i++) k += 0.5; angle = (angle + 3) % 360; }\n"}}))
            << RunLogText();
        auto* work = Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
            scene.skin.GetSkinUI().GetSkinModel().GetObjects(), "work", false);
        ASSERT_NE(work, nullptr);
        // What a tick of 100,000 steps costs here, the window's own work a tick included.
        work->SetValue(100000);
        const double startTicks = scene.Param("ticks");
        const double calibration = scene.Serve(1.0, [] { return false; });
        const double ticks = scene.Param("ticks") - startTicks;
        ASSERT_GT(ticks, 0.0);
        work->SetValue(std::max(1.0, 100000 * c.secondsATick / (calibration / ticks)));
        const double served = scene.Serve(35.0, [] { return false; });
        EXPECT_FALSE(scene.skin.GetSkinActivity()->IsStopped()) << RunLogText();
        EXPECT_EQ(RunLogText().find("slowed"), std::string::npos) << RunLogText();
        EXPECT_GT(served, 35.0 * 0.15) << "the animation kept the thread busy";
    }
}

// A script asks the user to confirm, the user reads the box for ten seconds and answers, and the
// script goes on with its ordinary work, three times: no run ends on its time budget, the script is
// not stopped, and the reading costs the skin nothing of its share (time comes from manual clocks).
TEST(SkinShareWidget, AConfirmationBoxReadForTenSecondsDoesNotStopALegitimateScript)
{
    Velto::System::CManualTimeSource clock;
    const Velto::System::CScopedTimeSource scopedClock(clock);
    CFStandIn::SetManualClock(true, 1000.0);
    int boxes = 0;
    NSApp->standInSetModalIdleHook(
        [&]
        {
            ++boxes;
            // The user reads, then presses OK.
            clock.AdvanceMilliseconds(10000);
            CFStandIn::AdvanceManualClock(10.0);
            NSApp->stopModalWithCode(NSAlertFirstButtonReturn);
            return true;
        });
    {
        CShareScene scene;
        const std::string model =
            R"(<ACTION id="confirm" type="DisplayMessageBox" title="Sure?" message="Go on?" button0="OK" )"
            R"(close_button="button0" exposed="true"/><PARAM id="done" min="0" max="100" exposed="true"/>)"
            R"(<SCRIPT src="main.as" requires="confirm;done"/><TIMER id="tick" refresh_time_ms="100"/>)"
            R"(<ACTION_TRIGGER event_id="tick.elapsed" script="Ask();"/>)";
        ASSERT_TRUE(scene.Open("confirm", Skin(model),
                               {{"main.as", "int asked = 0;\nvoid Ask() { if (asked >= 3) return; asked++; confirm(); "
                                            "int n = 0; for (int i = 0; i < 100000; i++) n++; done = done + 1; }\n"}}))
            << RunLogText();
        for (int turn = 0; turn < 20 && scene.Param("done") < 3; ++turn)
        {
            clock.AdvanceMilliseconds(100);
            CFStandIn::AdvanceManualClock(0.1);
            NSApp->standInRunPending();
        }
        EXPECT_EQ(boxes, 3);
        EXPECT_EQ(scene.Param("done"), 3.0) << RunLogText();
        EXPECT_EQ(RunLogText().find("exceeded"), std::string::npos) << RunLogText();
        EXPECT_EQ(RunLogText().find("stopped"), std::string::npos) << RunLogText();
        EXPECT_LT(scene.skin.GetSkinActivity()->GetShare().GetSpentInWindow(), std::int64_t{1'000'000'000});
        scene.skin.Unload();
    }
    NSApp->standInSetModalIdleHook(nullptr);
    CFStandIn::SetManualClock(false);
}

} // namespace SkinShareWidgetTest
