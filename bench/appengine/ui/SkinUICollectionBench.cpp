// A collection whose count changes from none to N items and back, in a skin widget inside a
// window: each item is a row of three boxes, placed in a column that holds 200 boxes of the skin
// besides. The items are built and laid out (once for the change), then taken out again. The time
// per item stays the same from 250 to 1,000 items: the cost grows with the items plus the cells
// around them, not with their product.

#include "appengine/ui/GUISkinWidget.h"
#include "datamodel/Collection.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "gui/mac/Window.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "tests/appengine/ui/SkinUITestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

const std::string& CollectionSkinPath()
{
    static const std::string path = []
    {
        std::string text = "<SKIN background_color=\"#101010\"><COLUMN spacing=\"1\">"
                           "<COLLECTION id=\"items\" count=\"0\" max_count=\"4096\">"
                           "<ROW spacing=\"1\"><BOX color=\"#406080\" width=\"6\" height=\"4\"/>"
                           "<BOX color=\"#608040\" width=\"6\" height=\"4\"/>"
                           "<BOX color=\"#804060\" width=\"6\" height=\"4\"/></ROW></COLLECTION>";
        for (int i = 0; i < 200; ++i)
            text += "<BOX color=\"#202020\" width=\"4\" height=\"2\"/>";
        text += "</COLUMN></SKIN>\n";
        const auto file = std::filesystem::temp_directory_path() / "tessellar-skinui-collection-bench.xml";
        std::ofstream(file) << text;
        return file.string();
    }();
    return path;
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void SkinUICollectionItems(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    TessellarTest::RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
    Velto::GUI::CFrameWindow window;
    window.SetSize(Velto::Core::C2DSize(400, 400));
    window.Create(nullptr);
    Velto::GUI::CCustomWidget content{false};
    content.SetSize(Velto::Core::C2DSize(400, 400));
    content.Create(window);
    Velto::AppEngine::CGUISkinWidget skin;
    skin.SetShowLoadingReport(false);

    double growSeconds = 0.0;
    double shrinkSeconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        ok = skin.Open(content, CollectionSkinPath().c_str(), true) && ok;
        auto* items = Velto::AppEngine::FindTypedObject<Velto::DataModel::ICollection>(
            skin.GetSkinData().GetSkinModel().GetObjects(), "items", false);
        state.ResumeTiming();
        if (items == nullptr)
        {
            state.SkipWithError("the collection skin did not load");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        items->SetCount(count);
        const auto t1 = std::chrono::steady_clock::now();
        ok = items->GetCount() == count && ok;
        items->SetCount(0);
        const auto t2 = std::chrono::steady_clock::now();
        state.PauseTiming();
        skin.Destroy();
        state.ResumeTiming();
        growSeconds += Seconds(t0, t1);
        shrinkSeconds += Seconds(t1, t2);
    }
    if (!ok)
        state.SkipWithError("the collection did not take its count");
    const double n = static_cast<double>(state.iterations());
    state.counters["grow_ms"] = 1000.0 * growSeconds / n;
    state.counters["shrink_ms"] = 1000.0 * shrinkSeconds / n;
    state.counters["us_per_item"] = 1e6 * (growSeconds + shrinkSeconds) / n / count;
    pool->drain();
}
BENCHMARK(SkinUICollectionItems)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
