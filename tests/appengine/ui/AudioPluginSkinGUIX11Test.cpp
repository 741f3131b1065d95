// The plug-in GUI of a product instance in a real window: the skin's bars follow the plug-in's own
// parameters, and a value the plug-in takes reaches the screen on the GUI's timer.

#include <gtest/gtest.h>

#include "PluginGUITestSupport.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/DrawSurface.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CoreFoundationTesting.h"
#include "platform/foundation/FoundationTesting.h"
#include "product/ProductIdentity.h"
#include "support/XvfbFixture.h"

#include <unistd.h>

#include <memory>

namespace PluginSkinGUIX11Tests
{
namespace
{

namespace fs = std::filesystem;
using namespace Velto;
using namespace TessellarTest;

// A bar filled to its parameter's place in its range.
class CBarDrawer final : public Graphics::C2DGraphicsBase
{
public:
    // Redraws only when the fraction changes. The value is not limited here: Draw expects 0 to 1,
    // which OnValue gives for a parameter inside its range.
    void SetFraction(double fraction)
    {
        if (fraction == m_fraction)
            return;
        m_fraction = fraction;
        Invalidate();
    }
    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*) override
    {
        // Paints the whole area dark and then the filled part over it, which is why UsesAlpha can
        // answer false. The width is rounded: 140 at a quarter is 35. The colours are what the
        // test reads from the screen: 200 is C8 and 50 is 32 in hexadecimal.
        const Core::C2DSize size = GetSize();
        surface.SetFillColor(Graphics::CColor(50, 50, 50));
        surface.FillRectangle(Core::C2DRectangle(0, 0, size.GetWidth(), size.GetHeight()));
        surface.SetFillColor(Graphics::CColor(0, 200, 0));
        surface.FillRectangle(
            Core::C2DRectangle(0, 0, static_cast<int>(size.GetWidth() * m_fraction + 0.5), size.GetHeight()));
    }
    bool HitTest(const Core::C2DPoint&) override { return false; }
    bool UsesAlpha() const override { return false; }

private:
    double m_fraction = 0.0;
};

class CValueBar final : public GUI::LightWidgets::CGraphicsLightWidget,
                        public Core::TIConnect<DataModel::ICaptureParam>
{
public:
    // Delegates so that one new drawer reaches both the base class, which owns it, and m_drawer,
    // which is a plain pointer kept to call SetFraction.
    CValueBar() : CValueBar(new CBarDrawer()) {}
    ~CValueBar() override
    {
        // The parameter may outlive the bar, and its event would then call a listener that is
        // gone.
        if (m_param != nullptr)
            m_param->GetValueChangedEvent().DetachListener(&m_listener);
    }
    // May be called more than once: the element function below connects a placeholder first and
    // the binding then supplies another parameter. The old listener is detached so the bar follows
    // one parameter, and OnValue runs at once so it shows the current value without waiting for a
    // change.
    void Connect(DataModel::ICaptureParam& param) override
    {
        if (m_param != nullptr)
            m_param->GetValueChangedEvent().DetachListener(&m_listener);
        m_param = &param;
        m_param->GetValueChangedEvent().AddListener(m_listener);
        OnValue();
    }

private:
    explicit CValueBar(CBarDrawer* drawer) : CGraphicsLightWidget(drawer, Core::kOwned), m_drawer(drawer) {}
    void OnValue()
    {
        const auto& info = m_param->GetInfo();
        // A range of zero width would divide by zero, so it shows an empty bar. With a range of 0
        // to 100, a value of 25 gives 0.25.
        const double span = info.GetMax() - info.GetMin();
        m_drawer->SetFraction(span > 0.0 ? (m_param->GetValue() - info.GetMin()) / span : 0.0);
    }

    CBarDrawer* m_drawer;
    DataModel::ICaptureParam* m_param = nullptr;
    Core::TCommand<CValueBar> m_listener{this, &CValueBar::OnValue};
};

bool OnValueBar(AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes& a)
{
    h.PushFontAndTextColor(a, false);
    auto* bar = new CValueBar();
    // Connected to the model's placeholder before BindParam, so the bar has a parameter to show
    // even before a real one is bound.
    bar->Connect(h.GetSkinModel().GetParamPlaceholder());
    h.BindParam(*bar, a);
    return h.PlaceLightWidget(bar, a, true, ReadSize(a), false, false, true, true);
}

class PluginGUIOnDisplay : public CXvfbFixture
{
protected:
    PluginGUIOnDisplay() : root(TessellarTest::ProcessTempPath("plugingui-x11"))
    {
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::create_directories(root / "home");
        // The home folder and the element registry are shared by the whole process. The home
        // folder is redirected into the scratch folder before the plug-in is made, and the
        // destructor puts it back; the registered elements stay.
        FoundationStandIn::SetHomeDirectoryForTesting((root / "home").c_str());
        RegisterTestElements(AppEngine::CSkinUIElementRegistry::GetInstance());
        AppEngine::CSkinUIElementRegistry::GetInstance().Register("VALUE_BAR", &OnValueBar,
                                                                  AppEngine::ESkinUIElementEnd::kWidget);
    }
    ~PluginGUIOnDisplay() override
    {
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
};

TEST_F(PluginGUIOnDisplay, AProductInstancesGUIShowsItsSkinBoundToThePluginsValues)
{
    const auto& identity = PluginsFilters::GetProductIdentity(PluginsFilters::EProductVariant::kFx);
    Audio::Plugin::CAudioPluginDllConfig settings(&identity.GetPackageInfo(), (root / "data").c_str());
    Audio::Plugin::CPluginInternalsParams params;
    params.filter = identity.CreateFilter();
    params.productInfo = &identity.GetProductInfo();
    params.packageInfo = &identity.GetPackageInfo();
    PluginsFilters::FillPluginInternalsOptions(params.options);
    auto* core = new Audio::Plugin::CAudioPluginInternalsBase(params, settings);
    Audio::Plugin::CAudioPluginFromCore plugin("TessellarFx", params, core);

    // The instance's "Mix" parameter, and the skin that shows it.
    auto* inputs = plugin.GetCore().GetHostInputParams();
    ASSERT_NE(inputs, nullptr);
    // The parameter is found by name and its index goes into the id, so the test does not depend
    // on the order of the plug-in's inputs. An index of -1 means it was not found.
    int mix = -1;
    for (int i = 0; i < inputs->GetCount(); ++i)
        if (std::string(inputs->GetAt(i).GetInfo().GetName()) == "Mix")
            mix = i;
    ASSERT_GE(mix, 0);
    DataModel::ICaptureParam& mixParam = inputs->GetAt(mix);
    mixParam.SetValue(mixParam.GetInfo().GetMin() + 0.25 * (mixParam.GetInfo().GetMax() - mixParam.GetInfo().GetMin()));
    // The test's bar is no element the skin reader knows to look into, so the skin names the
    // plug-in object in its model section.
    const std::string mixId = "dsp.input" + std::to_string(mix);
    const std::string skin = WriteTestSkin(root / "skins" / "mix.xml",
                                           R"(<SKIN background_color="#203040" margin="10" spacing="6">
  <MODEL><EXPOSED_OBJECTS object_ids=")" + mixId + R"("/></MODEL>
  <BOX color="#FF8000" width="140" height="12"/>
  <VALUE_BAR param_id=")" + mixId + R"(" width="140" height="30"/>
</SKIN>)");

    // Timers follow a clock the test moves; the pool and the clock are put back however the test ends.
    struct SScope
    {
        SScope() { CFStandIn::SetManualClock(true); }
        ~SScope()
        {
            pool->drain();
            CFStandIn::SetManualClock(false);
        }
        NSAutoreleasePool* pool = new NSAutoreleasePool();
    } scope;
    {
        // This inner block ends before scope does, so the window, content and GUI are destroyed
        // while the autorelease pool and the manual clock are still in place.
        CRecordedUser user;
        GUI::CFrameWindow window;
        window.SetPosition(Core::C2DPoint(100, 100));
        // The content is 68 high and the title bar takes 22 more, which puts content row 0 at
        // screen row 122. The 68 is the margin 10, the box 12, the spacing 6, the bar 30 and the
        // margin 10; the width is 10 + 140 + 10.
        window.SetSize(Core::C2DSize(160, 68 + 22));
        window.SetTitle("Plug-in");
        window.Create(nullptr);
        GUI::CCustomWidget content(false);
        content.SetSize(Core::C2DSize(160, 68));
        content.Create(window);

        Audio::Plugin::CAudioPluginSkinGUI gui;
        gui.Connect(&plugin.GetCore().GetGUIConnections());
        gui.SetSkinFile(skin.c_str());
        ASSERT_TRUE(gui.Open(&content));
        gui.SetVisible(true);
        EXPECT_TRUE(user.alerts.empty());
        EXPECT_EQ(gui.GetSize(), Core::C2DSize(160, 68));
        window.SetVisible(true);
        window.GetHandle()->displayIfNeeded();

        // Content (x, y) is screen (100 + x, 122 + y); the bar spans x 10 to 150, y 28 to 58.
        ASSERT_TRUE(Settle([] { return ScreenPixel(100 + 15, 122 + 40) == 0x00C800u; })) << "the bar on screen";
        // A quarter of 140 is 35, so the fill covers content x 10 to 45: x 40 is green and x 50 is
        // dark. Row 15 crosses the box above, which spans 10 to 22.
        EXPECT_EQ(ScreenPixel(100 + 10 + 30, 122 + 40), 0x00C800u);
        EXPECT_EQ(ScreenPixel(100 + 10 + 40, 122 + 40), 0x323232u) << "a quarter of the bar";
        EXPECT_EQ(ScreenPixel(100 + 20, 122 + 15), 0xFF8000u);

        SaveScreenshot(
            std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("plugin_gui_x11_quarter.png").c_str());

        // The plug-in moves; the GUI's copy follows on its next tick.
        mixParam.SetValue(mixParam.GetInfo().GetMax());
        EXPECT_TRUE(CXvfbDisplay::Settle([] { return ScreenPixel(100 + 10 + 130, 122 + 40) == 0x00C800u; },
                                         [&window]
                                         {
                                             // Between two looks at the pixel the test moves the
                                             // clock by 50 ms, runs the loop until no source is
                                             // left to handle, and then repaints. Without the
                                             // clock step the GUI's timer would not fire and the
                                             // bar would stay at a quarter.
                                             CFStandIn::AdvanceManualClock(0.05);
                                             while (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true) ==
                                                    kCFRunLoopRunHandledSource)
                                             {
                                             }
                                             window.GetHandle()->displayIfNeeded();
                                         }))
            << "the full bar";
        SaveScreenshot(std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("plugin_gui_x11.png").c_str());
        gui.Close();
        // Takes the GUI off the plug-in's connections before it is destroyed; the plug-in lives on
        // until the test ends.
        gui.Connect(nullptr);
    }
}

} // namespace
} // namespace PluginSkinGUIX11Tests
