// The plug-in GUI's costs.
//
// One timer tick over 500 published plug-in parameters (GUI-side copies of "dsp.input0" to
// "dsp.input499", every source changed before each tick, so that every copy takes its value and
// notifies): each copy on a timer of its own (the timer provider runs 500 commands) against the
// same copies behind one shared timer (a timer serializer that the provider runs once). The
// baseline is the shared timer, measured in the same run; the changes themselves are not timed.
//
// From Open to the first drawn frame of a skin of 500 elements (rows of boxes and knobs bound to
// 200 of the plug-in's parameters): the plug-in GUI (fallback bookkeeping, plug-in variables,
// publication of the plug-in objects, the skin widget's load) against the skin widget alone
// loading a skin of the same shape whose knobs are bound to parameters of its own model.

#include "appengine/model/PluginModelLoader.h"
#include "appengine/model/SkinModel.h"
#include "appengine/model/SkinModelExposure.h"
#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "core/Command.h"
#include "core/TimerSerializer.h"
#include "datamodel/CaptureParam.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "tests/appengine/ui/SkinUITestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Velto;

constexpr int kObjects = 500;

// Timers that run when the benchmark says so.
class CManualTimers final : public System::ITimerProvider
{
public:
    void AddTimer(std::int32_t, Core::ICommand* command) override { m_commands.push_back(command); }
    void RemoveTimer(Core::ICommand* command, bool deleteCommand) override
    {
        std::erase(m_commands, command);
        if (deleteCommand)
            delete command;
    }
    void Tick()
    {
        for (std::size_t i = 0; i < m_commands.size(); ++i)
            m_commands[i]->Execute();
    }
    std::size_t GetCount() const { return m_commands.size(); }

private:
    std::vector<Core::ICommand*> m_commands;
};

struct SParams final : Containers::IVector<DataModel::ICaptureParam>
{
    explicit SParams(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            items.push_back(std::make_unique<DataModel::Objects::CCaptureParam>());
            items.back()->GetParamInfo().Set(DataModel::Objects::CParamInfo(DataModel::Objects::kParamTypeReal, 0.0,
                                                                            1.0, 0.0, "Param"));
        }
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    const DataModel::ICaptureParam& GetAt(int index) const override { return *items[index]; }
    DataModel::ICaptureParam& GetAt(int index) override { return *items[index]; }
    void ChangeAll(double value)
    {
        for (auto& item : items)
            item->SetValue(value);
    }
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> items;
};

// The 500 copies in a skin model whose timers come from `timers`.
struct SPublished
{
    explicit SPublished(System::ITimerProvider& timers) : model(&timers, nullptr, nullptr)
    {
        connections.GetItems().inputParams = &params;
        for (int i = 0; i < kObjects; ++i)
            filter.Add(("dsp.input" + std::to_string(i)).c_str());
        AppEngine::PublishPluginObjects(connections, model, &filter, nullptr, nullptr, false);
    }
    ~SPublished() { model.Clear(); }
    SParams params{kObjects};
    Audio::Plugin::CGUIConnections connections;
    AppEngine::CSkinModelExposure filter;
    AppEngine::CSkinModel model;
};

template <bool Shared> void PluginObjectsTick500(benchmark::State& state)
{
    CManualTimers timers;
    System::CTimerSerializer serializer(&timers);
    SPublished published(Shared ? static_cast<System::ITimerProvider&>(serializer) : timers);
    double value = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        value = value > 0.5 ? 0.25 : 0.75;
        published.params.ChangeAll(value);
        state.ResumeTiming();
        timers.Tick();
    }
    state.counters["timers"] = static_cast<double>(timers.GetCount());
}
void PluginObjectsTick500OneTimerEach(benchmark::State& state)
{
    PluginObjectsTick500<false>(state);
}
void PluginObjectsTick500SharedTimer(benchmark::State& state)
{
    PluginObjectsTick500<true>(state);
}
BENCHMARK(PluginObjectsTick500SharedTimer)->Unit(benchmark::kMicrosecond);
BENCHMARK(PluginObjectsTick500OneTimerEach)->Unit(benchmark::kMicrosecond);

constexpr int kRows = 50; // each row: the ROW, 5 boxes and 4 knobs = 10 elements

// Knobs bound to the plug-in's "dsp.input" objects, or to parameters of the skin's own model.
std::string MakeSkin(bool plugin)
{
    std::string text = "<SKIN background_color=\"#101010\" margin=\"4\" spacing=\"2\">\n";
    if (!plugin)
    {
        text += "<MODEL>\n";
        for (int i = 0; i < kRows * 4; ++i)
            text += "<PARAM id=\"p" + std::to_string(i) + "\" min=\"0\" max=\"1\" default=\"0.5\"/>\n";
        text += "</MODEL>\n";
    }
    for (int row = 0; row < kRows; ++row)
    {
        text += "<ROW spacing=\"1\">";
        for (int i = 0; i < 5; ++i)
            text += "<BOX color=\"#406080\" width=\"6\" height=\"4\"/>";
        for (int i = 0; i < 4; ++i)
            text += std::string("<IMAGE_PARAM_KNOB param_id=\"") + (plugin ? "dsp.input" : "p") +
                    std::to_string(row * 4 + i) + "\" width=\"4\" height=\"4\"/>";
        text += "</ROW>\n";
    }
    return text + "</SKIN>\n";
}

std::string WriteSkin(bool plugin)
{
    const auto file = std::filesystem::temp_directory_path() /
                      (plugin ? "tessellar-plugingui-bench.xml" : "tessellar-plugingui-bench-own.xml");
    std::ofstream(file) << MakeSkin(plugin);
    return file.string();
}

struct CHost
{
    CHost()
    {
        TessellarTest::RegisterTestElements(AppEngine::CSkinUIElementRegistry::GetInstance());
        window.SetSize(Core::C2DSize(400, 400));
        window.Create(nullptr);
        content.SetSize(Core::C2DSize(400, 400));
        content.Create(window);
        window.SetVisible(true);
    }
    ~CHost() { pool->drain(); }
    // The first frame: what the window shows once its pending drawing has run.
    void Draw() { window.GetHandle()->displayIfNeeded(); }
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    GUI::CFrameWindow window;
    GUI::CCustomWidget content{false};
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void PluginGUIOpenToFirstFrame500Elements(benchmark::State& state)
{
    const std::string pluginSkin = WriteSkin(true);
    const std::string ownSkin = WriteSkin(false);
    SParams params(kRows * 4);
    Audio::Plugin::CGUIConnections connections;
    connections.GetItems().inputParams = &params;
    CHost host;
    Audio::Plugin::CAudioPluginSkinGUI gui;
    gui.GetSkinWidget().SetShowLoadingReport(false);
    gui.Connect(&connections);
    gui.SetSkinFile(pluginSkin.c_str());
    AppEngine::CGUISkinWidget plain;
    plain.SetShowLoadingReport(false);
    double guiSeconds = 0.0;
    double plainSeconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        ok = plain.Open(host.content, ownSkin.c_str(), true) && ok;
        host.Draw();
        const auto t1 = std::chrono::steady_clock::now();
        plain.Destroy();
        const auto t2 = std::chrono::steady_clock::now();
        ok = gui.Open(&host.content) && gui.GetSkinWidget().IsLoaded() && ok;
        gui.SetVisible(true);
        host.Draw();
        const auto t3 = std::chrono::steady_clock::now();
        gui.Close();
        plainSeconds += Seconds(t0, t1);
        guiSeconds += Seconds(t2, t3);
    }
    if (!ok)
        state.SkipWithError("a skin did not load");
    const double n = static_cast<double>(state.iterations());
    state.counters["gui_open_ms"] = 1000.0 * guiSeconds / n;
    state.counters["skin_widget_ms"] = 1000.0 * plainSeconds / n;
    state.counters["gui_over_skin_widget"] = guiSeconds / plainSeconds;
    gui.Connect(nullptr);
}
BENCHMARK(PluginGUIOpenToFirstFrame500Elements)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
