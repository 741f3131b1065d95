#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HostPortTestSupport.h"
#include "audio/plugin/AudioPluginTestSupport.h"
#include "audio/plugin/CustomPluginGUI.h"
#include "core/AutoreleasePool.h"
#include "platform/appkit/NSWindow.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/adapter/HostWindowSizeToken.h"
#include "protools/adapter/RTASEffectProcess.h"
#include "protools/adapter/RTASPluginGUI.h"
#include "protools/adapter/RTASPluginViewHelper.h"
#include "protools/adapter/RTASProcessGroup.h"
#include "protools/library/HostLibsTestSupport.h"
#include "protools/library/TestGroup.h"
#include "protools/library/entry/HostRoutines.h"
#include "protools/library/entry/PlugInEntry.h"
#include "protools/library/hostlibs/StructureService.h"

namespace RTASEffectProcessViewTests
{
namespace
{

using namespace Velto::Audio;
using namespace VeltoExt::RTASPlugin;
using Velto::Core::C2DSize;

constexpr std::uint32_t kMaker = 0x74726E77;      // 'trnw'
constexpr std::uint32_t kProductCode = 0x54737446; // 'TstF'
constexpr OSType kStereoType = 0x30303030;        // '0000'

// What the fixture wants to know of the GUI after the core has deleted it.
struct SGUIRecord
{
    // Follows the last Open or Close; an Open with a null parent leaves it false.
    bool open = false;
    Velto::GUI::IWidget* parent = nullptr;
    bool visible = false;
    bool deleted = false;
    // Copy of open taken in the GUI's destructor. It is also false when no GUI was ever deleted,
    // so a test must check deleted along with it.
    bool openWhenDeleted = false;
};

// A GUI that draws nothing and notes what is done to it. The record is held by reference and is
// written even in the destructor, so it has to outlive the GUI. Size and opacity start at 300 by
// 200 and 0.75, values the tests compare against.
class CFakeCustomGUI final : public Plugin::ICustomPluginGUI
{
public:
    explicit CFakeCustomGUI(SGUIRecord& record) : m_record(record) {}
    ~CFakeCustomGUI() override
    {
        m_record.deleted = true;
        m_record.openWhenDeleted = m_record.open;
    }

    void Connect(const Plugin::IPluginGUIConnections*) override {}
    Velto::Core::IEventProvider& GetStateChangeEvent() override { return m_stateChanged; }
    void BeginStateRestore() override {}
    void EndStateRestore() override {}
    // Succeeds only with a parent widget, and the result always equals the recorded open flag.
    bool Open(Velto::GUI::IWidget* parent) override
    {
        m_record.parent = parent;
        m_record.open = parent != nullptr;
        return m_record.open;
    }
    void Close() override
    {
        m_record.open = false;
        m_record.parent = nullptr;
    }
    void SetVisible(bool visible) override { m_record.visible = visible; }
    C2DSize GetSize() const override { return m_size; }
    Velto::Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }
    double GetOpacity() const override { return m_opacity; }
    Velto::Core::IEventProvider& GetOpacityChangedEvent() override { return m_opacityChanged; }
    bool SerializeTo(Velto::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream&) override { return true; }

    // The new size is stored before the event fires, because a listener that answers by calling
    // GetSize must get the new value. Fade keeps the same order.
    void Resize(C2DSize to)
    {
        m_size = to;
        m_sizeChanged.Notify();
    }
    void Fade(double to)
    {
        m_opacity = to;
        m_opacityChanged.Notify();
    }

private:
    SGUIRecord& m_record;
    C2DSize m_size{300, 200};
    double m_opacity = 0.75;
    Velto::Core::CEventProvider m_stateChanged;
    Velto::Core::CEventProvider m_sizeChanged;
    Velto::Core::CEventProvider m_opacityChanged;
};

// The record of the GUI the next instance gets; null: a product without a GUI.
SGUIRecord*& NextGUIRecord()
{
    // Returned by reference so that callers can assign through the call. TestParams takes no
    // arguments, which is why the choice has to reach it through a static.
    static SGUIRecord* record = nullptr;
    return record;
}

// The GUI made by the latest TestParams call, or null if that call made none. The pointer is
// borrowed and is not reset when the GUI is deleted, so use it only while the instance lives.
CFakeCustomGUI*& LastGUI()
{
    static CFakeCustomGUI* gui = nullptr;
    return gui;
}

// Registered as the product's parameter function. Each call makes a new filter, and a new GUI if a
// record is set, and overwrites LastGUI; the caller has to see that what it receives is deleted.
Plugin::CPluginInternalsParams TestParams()
{
    Plugin::CPluginInternalsParams params = Plugin::Test::MakeParams(new Plugin::Test::CTestFilter());
    LastGUI() = NextGUIRecord() != nullptr ? new CFakeCustomGUI(*NextGUIRecord()) : nullptr;
    params.gui = LastGUI();
    return params;
}

// Views asked for outside the library are the asker's to delete (on the QuickDraw side).
struct SViewDeleter
{
    void operator()(CPlugInView* view) const { TessellarTest::DeleteHostView(view); }
};
using CViewOwner = std::unique_ptr<CPlugInView, SViewDeleter>;

// The process made last, borrowed. It stays set after the instance is removed.
CRTASEffectProcess* g_last = nullptr;

// Creation function handed to the process group, so that a test can reach the process object
// behind an instance the host asked for. If the created process were of another type, the cast
// would give null and Insert's check would fail.
CDSPProcess* CreateTracked(CEffectType& type)
{
    g_last = dynamic_cast<CRTASEffectProcess*>(CreateRTASProcess(type));
    return g_last;
}

// A host document window with a port inside it, its origin moved by (-20, -10).
struct SHostWindow
{
    SHostWindow()
    {
        // The bounds span 500 - 100 = 400 and 700 - 200 = 500, which agrees with the 500 by 400
        // port below.
        const CarbonWindowBounds bounds{100, 200, 500, 700};
        CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window);
        ShowWindow(window);
        port = TessellarTest::NewHostPort(500, 400, -20, -10);
        CarbonStandIn::SetWindowPort(window, TessellarTest::AsQuickDrawPort(port));
    }
    ~SHostWindow()
    {
        // The window was given the port in the constructor, so the window goes first and never
        // refers to a disposed port.
        DisposeWindow(window);
        TessellarTest::DisposeHostPort(port);
    }
    // A copy would dispose the same window and port a second time.
    SHostWindow(const SHostWindow&) = delete;
    SHostWindow& operator=(const SHostWindow&) = delete;

    WindowRef window = nullptr;
    OpaqueGrafPtr* port = nullptr;
};

class RTASEffectProcessViewTest : public HostLibsTest
{
protected:
    void SetUp() override
    {
        SetRTASProduct(SRTASProduct{&TestParams, kMaker});
        ForgetStructureService();
        m_proTools = &StartHost();
        ASSERT_EQ(BindDAELibAccess(), 0);
        // A host that serves names, so that each instance has its own host reference.
        m_proTools->SetGestalt(FourChars("hsds"), 0, 1);
        ASSERT_TRUE(m_proTools->Attach(m_bundle.Bundle(), &NewMachOPlugIn, &CloseMachOPlugIn, &GetRoutineBySelector));
        // The parameters made here only supply the process info for the group. With no record set,
        // TestParams creates no GUI, which would otherwise have no owner.
        NextGUIRecord() = nullptr;
        const Plugin::CPluginInternalsParams params = TestParams();
        // This filter goes to no instance, so it is taken over here and freed when SetUp returns.
        std::unique_ptr<DSP::IFilter> filter(params.filter);
        const DSP::CFilterProductInfo product("Tarnwick Audio", "Test Chain (Stereo)", "1.0");
        NextTestGroup() =
            new CRTASProcessGroup(kProductCode, kMaker, &CreateTracked, product, filter->GetProcessInfo(), 1);
        ASSERT_EQ(m_proTools->Start(), 0);
        ASSERT_EQ(m_proTools->Call<SInt32>(91, 3), 0);
        // Cleared last, so that Insert's null check can only be met by a process created after
        // SetUp.
        g_last = nullptr;
    }
    void TearDown() override
    {
        // A failed assertion can end SetUp early and TearDown still runs, hence the null check.
        // Closing happens before the fixture's members are destroyed, so a GUI deleted on the way
        // can still write into m_gui.
        if (m_host != nullptr)
            m_host->ClosePlugIn();
        // These statics outlive the test, while the record they may point to is a member of this
        // fixture.
        NextGUIRecord() = nullptr;
        LastGUI() = nullptr;
        ForgetStructureService();
        HostLibsTest::TearDown();
        SetRTASProduct(SRTASProduct{});
    }

    // A new instance; with a GUI unless the product has none.
    CRTASEffectProcess& Insert(SInt32& id, bool withGUI)
    {
        // Must precede the host's call, since the GUI is made, or left out, while the instance is
        // being created.
        NextGUIRecord() = withGUI ? &m_gui : nullptr;
        EXPECT_EQ((m_proTools->Call<UInt32, SInt32*>(19, kStereoType, &id)), 0);
        EXPECT_NE(g_last, nullptr);
        return *g_last;
    }
    // The host's view rectangle and port requests, through the routine table.
    Rect ViewRect(SInt32 id)
    {
        // Starts with non-zero values, so a result of all zeros proves that the call wrote the
        // rectangle.
        Rect rect{1, 2, 3, 4};
        EXPECT_EQ((m_proTools->Call<UInt32, SInt32, Rect*>(4, kStereoType, id, &rect)), 0);
        return rect;
    }
    void SetPort(SInt32 id, OpaqueGrafPtr* port)
    {
        EXPECT_EQ((m_proTools->Call<UInt32, SInt32, OpaqueGrafPtr*>(47, kStereoType, id, port)), 0);
    }

    // Members are destroyed in reverse order: the host window goes first and this pool last, after
    // everything declared below it.
    Velto::GUI::CAutoreleasePool m_pool;
    ProToolsStandIn::CProToolsHost* m_proTools = nullptr;
    CTestBundleOnDisk m_bundle{{{FourChars("STR "), 128, {1, 'x'}, ""}}};
    SGUIRecord m_gui;
    SHostWindow m_hostWindow;
};

// With no record TestParams leaves the GUI null. The process then has no view helper, yet the
// library's view exists, reports an empty rectangle and still takes and gives up the host's port.
TEST_F(RTASEffectProcessViewTest, AProductWithoutAGUIAnswersFromTheLibrarysView)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id, false);
    EXPECT_EQ(process.GetViewHelper(), nullptr);
    CPlugInView* view = process.GetPlugInView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(TessellarTest::HostViewGUI(view), nullptr);

    const Rect rect = ViewRect(id);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 0);
    EXPECT_EQ(rect.right, 0);
    SetPort(id, m_hostWindow.port);
    EXPECT_TRUE(TessellarTest::HostViewHasPort(*view, m_hostWindow.port));
    SetPort(id, nullptr);
    EXPECT_TRUE(TessellarTest::HostViewHasPort(*view, nullptr));

    // Views made on request stand on their own, without a GUI.
    CViewOwner made(process.CreatePlugInView());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made.get(), view);
    EXPECT_EQ(TessellarTest::HostViewGUI(made.get()), nullptr);
}

// Follows one instance through measuring, attaching, resizing, fading and detaching. The steps
// build on each other, so their order matters.
TEST_F(RTASEffectProcessViewTest, TheHostsViewCallsReachThePluginWindow)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id, true);
    ASSERT_NE(process.GetViewHelper(), nullptr);
    CRTASPluginViewHelper& helper = *process.GetViewHelper();

    // Before any port the GUI's size, measured in a view of the window's own.
    Rect rect = ViewRect(id);
    // The GUI's 300 by 200 becomes right 300 and bottom 200. Reading the size has already opened
    // the GUI, although the helper is not attached yet.
    EXPECT_EQ(rect.bottom, 200);
    EXPECT_EQ(rect.right, 300);
    EXPECT_TRUE(m_gui.open);
    EXPECT_FALSE(helper.IsAttached());
    // A null rectangle is the library's business and changes nothing.
    EXPECT_EQ((m_proTools->Call<UInt32, SInt32, Rect*>(4, kStereoType, id, nullptr)), 0);

    // The port reaches the library's view first, then the plug-in window, which opens the GUI.
    SetPort(id, m_hostWindow.port);
    CPlugInView* view = process.GetPlugInView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(TessellarTest::HostViewHasPort(*view, m_hostWindow.port));
    ASSERT_TRUE(helper.IsAttached());
    EXPECT_EQ(m_gui.parent, helper.GetWindow().GetContentWidget());
    EXPECT_TRUE(m_gui.visible);
    // The wrapper takes over the GUI's starting opacity of 0.75 without any opacity event having
    // fired.
    EXPECT_FLOAT_EQ(static_cast<float>(helper.GetHostWindowWrapper()->alphaValue()), 0.75f);

    // A resize of the GUI sizes the library's host view and tells the host, addressed to this instance.
    m_proTools->ClearSentTokens();
    LastGUI()->Resize(C2DSize(320, 240));
    const Rect resized = TessellarTest::HostViewRect(*view);
    EXPECT_EQ(resized.bottom, 240);
    EXPECT_EQ(resized.right, 320);
    SInt32 nameID = -1;
    ASSERT_EQ(process.GetInstanceNameID(&nameID), 0);
    EXPECT_NE(nameID, 0);
    // One resize gives exactly one token; the list was cleared just before, so what attaching may
    // have sent does not count.
    ASSERT_EQ(m_proTools->SentTokens().size(), 1u);
    // The token is built from the instance's name ID, not from the id that the routine calls use.
    const CHostWindowSizeToken token = MakeHostWindowSizeChangedToken(nameID);
    EXPECT_EQ(m_proTools->SentTokens()[0].bytes, std::vector<std::uint8_t>(token.begin(), token.end()));
    EXPECT_EQ(ViewRect(id).right, 320);
    // The host's answer comes back as it is.
    EXPECT_EQ(process.NotifyHostWindowSizeChanged(), 0);

    LastGUI()->Fade(0.5);
    EXPECT_FLOAT_EQ(static_cast<float>(helper.GetHostWindowWrapper()->alphaValue()), 0.5f);

    // Detaching reaches both and closes the GUI.
    SetPort(id, nullptr);
    EXPECT_TRUE(TessellarTest::HostViewHasPort(*view, nullptr));
    EXPECT_FALSE(helper.IsAttached());
    EXPECT_FALSE(m_gui.open);
}

// Only the view objects differ; the GUI pointer in them is shared. The owners delete their views
// at the end of the test body, before TearDown closes the plug-in.
TEST_F(RTASEffectProcessViewTest, EveryViewMadeOnRequestIsNewAndBorrowsTheSameGUI)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id, true);
    CViewOwner first(process.CreatePlugInView());
    CViewOwner second(process.CreatePlugInView());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first.get(), process.GetPlugInView());
    ASSERT_NE(TessellarTest::HostViewGUI(first.get()), nullptr);
    EXPECT_EQ(TessellarTest::HostViewGUI(first.get()), TessellarTest::HostViewGUI(second.get()));
    EXPECT_EQ(TessellarTest::HostViewGUI(first.get()), TessellarTest::HostViewGUI(process.GetPlugInView()));
    // Their GUI is the core's: its size is what they stand for.
    EXPECT_EQ(TessellarTest::HostViewGUI(first.get())->GetSize(), C2DSize(300, 200));
}

TEST_F(RTASEffectProcessViewTest, RemovingAnAttachedInstanceClosesTheGUIBeforeTheCoreDeletesIt)
{
    SInt32 id = 0;
    Insert(id, true);
    SetPort(id, m_hostWindow.port);
    // Without this the later check of openWhenDeleted would also pass for a GUI that was never
    // opened.
    ASSERT_TRUE(m_gui.open);
    EXPECT_EQ((m_proTools->Call<UInt32, SInt32>(20, kStereoType, id)), 0);
    EXPECT_TRUE(m_gui.deleted);
    EXPECT_FALSE(m_gui.openWhenDeleted);
    // The window belongs to the host, so removing the instance must leave it valid.
    EXPECT_TRUE(IsValidWindowPtr(m_hostWindow.window));
}

TEST_F(RTASEffectProcessViewTest, AfterTheLibraryDropsItsViewTheInstanceHasNone)
{
    SInt32 id = 0;
    CRTASEffectProcess& process = Insert(id, true);
    SetPort(id, m_hostWindow.port);
    ASSERT_NE(process.GetPlugInView(), nullptr);
    // Called directly, without removing the instance, so the process and its GUI are still there
    // for the resize below.
    process.Shutdown();
    EXPECT_EQ(process.GetPlugInView(), nullptr);
    // A resize now reaches no view and tells the host nothing.
    m_proTools->ClearSentTokens();
    LastGUI()->Resize(C2DSize(100, 100));
    EXPECT_TRUE(m_proTools->SentTokens().empty());
}

} // namespace
} // namespace RTASEffectProcessViewTests
