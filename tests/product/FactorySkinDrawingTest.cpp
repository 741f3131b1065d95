// The product's window through the factory skin: after a value changes, the window draws only
// around the controls that show it, and what it then shows is what a full redraw of every widget
// shows, and what the window shows when it is opened again, with the skin kept across the close
// and with the skin loaded afresh (for the plug-in's parameters, which the GUI keeps across a
// close). A window with nothing changed draws nothing. Its picture is
// written into the build folder for a person to look at.

#include "ProductWindowSupport.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/CountingCommand.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

using namespace TessellarTest;
using Velto::DataModel::ICaptureParam;
using Velto::DataModel::ICaptureString;

class FactorySkinDrawing : public testing::Test
{
protected:
    FactorySkinDrawing() { setenv("TESSELLAR_HEADLESS", "1", 1); }
    ~FactorySkinDrawing() override
    {
        plugin.reset();
        pool->drain();
        unsetenv("TESSELLAR_HEADLESS");
    }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
    std::unique_ptr<CProductPlugin> plugin = std::make_unique<CProductPlugin>();
};

// Sets a parameter of the shown skin's model to the position (0..1) of its range.
void SetPosition(CProductPlugin& plugin, const char* id, double position)
{
    ICaptureParam* param = plugin.Find<ICaptureParam>(id);
    ASSERT_NE(param, nullptr) << id;
    const double low = param->GetInfo().GetMin();
    param->SetValue(low + (param->GetInfo().GetMax() - low) * position);
}

// Turns a switch of the shown skin's model over.
void Toggle(CProductPlugin& plugin, const char* id)
{
    ICaptureParam* param = plugin.Find<ICaptureParam>(id);
    ASSERT_NE(param, nullptr) << id;
    param->SetValue(param->GetValue() > 0.5 ? param->GetInfo().GetMin() : param->GetInfo().GetMax());
}

TEST_F(FactorySkinDrawing, ARedrawAfterAChangeShowsWhatTheWindowOpenedAfreshShows)
{
    struct SCase
    {
        const char* name;
        void (*change)(CProductPlugin&);
        double mostPixels; // the most a change may draw
        bool kept;         // the values live on in the GUI across a close
    };
    const SCase cases[] = {
        {"In Gain", [](CProductPlugin& p) { SetPosition(p, "dsp.input4", 0.8); }, 20000, true},
        {"Mix and Out Gain at once",
         [](CProductPlugin& p)
         {
             SetPosition(p, "dsp.input3", 0.1);
             SetPosition(p, "dsp.input5", 0.35);
         },
         40000, true},
        {"a row's pre gain", [](CProductPlugin& p) { SetPosition(p, "dsp.input19", 0.9); }, 20000, true},
        {"a slot's plug-in",
         [](CProductPlugin& p)
         {
             ICaptureString* name = p.Find<ICaptureString>("slot9.name");
             ASSERT_NE(name, nullptr);
             name->SetValue("Plate Reverb");
             SetPosition(p, "slot9.loaded", 1.0);
         },
         20000, false},
        {"a row's power switch", [](CProductPlugin& p) { Toggle(p, "dsp.input10"); }, 20000, true},
    };
    ASSERT_NE(plugin->gui, nullptr);
    for (const SCase& c : cases)
    {
        std::vector<std::uint32_t> partial;
        {
            CProductWindow window(*plugin->gui);
            ASSERT_TRUE(window.opened) << c.name;
            int width = 0;
            int height = 0;
            window.Handle()->standInPixels(&width, &height);
            EXPECT_EQ(width, 1214) << c.name;
            EXPECT_EQ(height, 510) << c.name;
            CDrawnArea drawn;
            NSApp->standInRunPending();
            window.Handle()->displayIfNeeded();
            drawn.pixels = 0;
            drawn.displays = 0;
            c.change(*plugin);
            window.Handle()->displayIfNeeded();
            EXPECT_EQ(drawn.displays, 1) << c.name;
            EXPECT_GT(drawn.pixels, 0) << c.name;
            EXPECT_LT(drawn.pixels, c.mostPixels) << c.name << ": only around the controls that changed";
            partial = window.Pixels();
            window.Handle()->displayIfNeeded();
            EXPECT_EQ(drawn.displays, 1) << c.name << ": nothing changed since";
            EXPECT_TRUE(window.FullRedraw() == partial) << c.name;
            if (&c == &cases[std::size(cases) - 1])
            {
                const std::string picture = std::filesystem::path(TESSELLAR_FIXTURES_DIR)
                                                .parent_path()
                                                .append("factory_skin_after_changes.png")
                                                .string();
                EXPECT_TRUE(window.Handle()->standInWritePNG(picture.c_str()));
            }
        }
        // A file that changed where the skin may read has it load anew.
        const auto changeSkinFolder = [this, &c] { std::ofstream(plugin->user / "changed.txt") << c.name; };
        if (!c.kept)
        {
            // What was set on the skin's own copies alone goes with a skin loaded anew.
            changeSkinFolder();
            continue;
        }
        {
            CProductWindow reopened(*plugin->gui);
            ASSERT_TRUE(reopened.opened) << c.name;
            EXPECT_TRUE(reopened.Pixels() == partial) << c.name << ": the skin kept across the close";
        }
        changeSkinFolder();
        CCounter loads;
        plugin->gui->GetSkinWidget().GetLoadedEvent().AddListener(loads);
        CProductWindow afresh(*plugin->gui);
        plugin->gui->GetSkinWidget().GetLoadedEvent().DetachListener(&loads);
        ASSERT_TRUE(afresh.opened) << c.name;
        EXPECT_GT(loads.count, 0) << c.name;
        EXPECT_TRUE(afresh.Pixels() == partial) << c.name << ": the skin loaded anew";
    }
}

// A slot shows its plug-in's name on up to two lines. A name of one word too long for a line
// (many plug-ins' names are one word) is broken where it fills the line, after a hyphen where one
// fits, rather than cut at the slot's edge mid-letter, which read as another plug-in's name; what
// does not fit the two lines ends in "...", as a name of many words does.
TEST_F(FactorySkinDrawing, ASlotsNameTooLongForItsLineIsBrokenNotCutMidLetter)
{
    ASSERT_NE(plugin->gui, nullptr);
    CProductWindow window(*plugin->gui);
    ASSERT_TRUE(window.opened);
    const char* const names[] = {"ZaMultiCompX2", "abc-abcabc-abc", "Supercalifragilisticexpialidocious",
                                 "Multiband Compressor Deluxe Edition"};
    for (int row = 0; row < 4; ++row)
    {
        const std::string id = "slot" + std::to_string(row) + ".name";
        ICaptureString* name = plugin->Find<ICaptureString>(id.c_str());
        ASSERT_NE(name, nullptr) << id;
        name->SetValue(names[row]);
        SetPosition(*plugin, ("slot" + std::to_string(row) + ".loaded").c_str(), 1.0);
    }
    NSApp->standInRunPending();
    window.Handle()->displayIfNeeded();
    // The four slots of the first column.
    constexpr int kLeft = 310;
    constexpr int kTop = 202;
    constexpr int kWidth = 98;
    constexpr int kHeight = 140;
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = window.Handle()->standInPixels(&width, &height);
    ASSERT_NE(pixels, nullptr);
    ASSERT_GE(width, kLeft + kWidth);
    ASSERT_GE(height, kTop + kHeight);
    EXPECT_TRUE(MatchesGolden(CopyPixels(pixels + kTop * width + kLeft, kWidth, kHeight, width), "product/slot_names", 8));
}

} // namespace
