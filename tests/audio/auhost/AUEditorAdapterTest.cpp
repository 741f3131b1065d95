/*
 * Checks how CAUEditorAdapter shows a unit's editor for a host widget: either a Cocoa view placed
 * inside the widget or a Carbon control in a window of its own laid over it. Fake components are
 * registered once per process, and the views they make record what they saw in g_fakes. A typical
 * test builds SUnit, then the adapter, then SHost, so teardown detaches the size listener first
 * and closes the unit last. SHost logs each size event and resizes its slot to match, which the
 * expected bounds depend on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "audio/auhost/AUEditorAdapter.h"
#include "audio/auhost/AUPluginAdapter.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/audiounit/AUCarbonView.h"
#include "platform/audiounit/AudioUnitBase.h"
#include "platform/audiounit/Components.h"

using namespace TessellarTest;
using Velto::Audio::AUHost::CAUEditorAdapter;
using Velto::Core::C2DSize;

namespace
{

// Packs four characters into one code, first character in the highest byte: "aufx" becomes
// 0x61756678. The array length of 5 counts the terminating null, so a literal of any other length
// does not compile.
constexpr OSType FourCC(const char (&code)[5])
{
    return (static_cast<OSType>(code[0]) << 24) | (static_cast<OSType>(code[1]) << 16) |
           (static_cast<OSType>(code[2]) << 8) | static_cast<OSType>(code[3]);
}

constexpr OSType kMaker = FourCC("TsEd");
constexpr ComponentDescription kCocoaUnit{FourCC("aufx"), FourCC("ecoc"), kMaker, 0, 0};
constexpr ComponentDescription kCarbonUnit{FourCC("aufx"), FourCC("ecar"), kMaker, 0, 0};
// Describes a Cocoa view whose class is never registered, and also lists a working Carbon view, so
// it exercises the fallback from one to the other.
constexpr ComponentDescription kBrokenCocoaUnit{FourCC("aufx"), FourCC("ebrk"), kMaker, 0, 0};
// Its Carbon view component opens but refuses to make a control, which gives a failure halfway
// through Open.
constexpr ComponentDescription kControlLessUnit{FourCC("aufx"), FourCC("enoc"), kMaker, 0, 0};
constexpr ComponentDescription kViewLessUnit{FourCC("aufx"), FourCC("enov"), kMaker, 0, 0};
constexpr ComponentDescription kCarbonView{kAudioUnitCarbonViewComponentType, FourCC("ecvw"), kMaker, 0, 0};
constexpr ComponentDescription kControlLessView{kAudioUnitCarbonViewComponentType, FourCC("encv"), kMaker, 0,
                                                0};

// What the fakes saw and made.
struct SFakes
{
    NSView* cocoaView = nullptr; // the last view a factory made
    int factoriesMade = 0;
    // Starts at -1 so that a recorded request of 0 x 0 can be told from a factory that was never
    // called.
    NSSize preferredSize{-1, -1};
    HIViewRef control = nullptr; // the last control a Carbon view made
    Float32Point askedSize{0, 0};
    int carbonViewsOpen = 0;
};
// Shared by the fakes of all tests and reset by SUnit's constructor, so a test should not hold two
// SUnit objects at once if it reads the counts.
SFakes g_fakes;

// The view's folder: a name with a space, which reaches the host percent-escaped.
std::string ViewBundleFolder()
{
    const std::filesystem::path folder = BuildOutputPath("Tessellar Editor Fake.bundle");
    // Both units with a Cocoa description ask for this folder; creating one that already exists is
    // not an error.
    std::filesystem::create_directories(folder);
    return folder.string();
}

id InterfaceVersion(id, SEL)
{
    return nullptr;
}

// Records the requested size but makes a 260 x 180 view regardless, so a test can tell the view's
// own size from the one asked for. The view is autoreleased: the caller must retain it to keep it,
// and a pool must be in place, which SHost provides.
NSView* MakeView(id, SEL, AudioUnit, NSSize preferred)
{
    ++g_fakes.factoriesMade;
    g_fakes.preferredSize = preferred;
    NSView* view = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 260, 180));
    view->autorelease();
    g_fakes.cocoaView = view;
    return view;
}

void RegisterViewFactories()
{
    Protocol* protocol = objc_getProtocol("AUCocoaUIBase");
    // The runtime may already know the protocol, so a new one is allocated only when the lookup
    // finds none.
    if (protocol == nullptr)
        protocol = objc_allocateProtocol("AUCocoaUIBase");
    // A class with the messages but not the protocol, and a real factory.
    for (const char* name : {"TsEdNotAFactory", "TsEdViewFactory"})
    {
        // Class names are unique in the Objective-C runtime, so this may run only once per
        // process; the call_once in RegisterUnits sees to that.
        Class cls = objc_allocateClassPair(NSObject::classObject(), name, 0);
        class_addMethod(cls, sel_registerName("interfaceVersion"), objc_imp(&InterfaceVersion), "I@:");
        class_addMethod(cls, sel_registerName("uiViewForAudioUnit:withSize:"), objc_imp(&MakeView),
                        "@@:^{}{}");
        if (std::string(name) == "TsEdViewFactory")
            class_addProtocol(cls, protocol);
        objc_registerClassPair(cls);
    }
}

// The constructor and destructor keep carbonViewsOpen balanced, so a count of 0 after Close or a
// failed Open proves that the view component was released.
class CFakeCarbonView : public AudioUnitStandIn::CAudioUnitCarbonViewObject
{
public:
    explicit CFakeCarbonView(bool makesControl) : m_makesControl(makesControl) { ++g_fakes.carbonViewsOpen; }
    ~CFakeCarbonView() override { --g_fakes.carbonViewsOpen; }
    // Chooses its own size (250 x 150), whatever it is asked for.
    OSStatus CreateCarbonView(AudioUnit, WindowRef, HIViewRef parent, const Float32Point& location,
                              const Float32Point& size, HIViewRef* outControl) override
    {
        // Recorded before the failure exit, so the requested size is known even when no control is
        // made.
        g_fakes.askedSize = size;
        // Leaves outControl unwritten, so the caller has only the status to go by.
        if (!m_makesControl)
            return -1;
        *outControl = CarbonStandIn::CreateView(parent, HIRect{{location.x, location.y}, {250, 150}});
        g_fakes.control = *outControl;
        return noErr;
    }

private:
    bool m_makesControl;
};

AudioUnitStandIn::CAudioUnitTraits Traits(const ComponentDescription& description)
{
    AudioUnitStandIn::CAudioUnitTraits traits;
    traits.description = description;
    traits.inputBusChannels = {2};
    traits.outputBusChannels = {2};
    return traits;
}

// Safe to call from every test: the registration runs on the first call only. Each traits object
// must be complete before it is passed to unit(), because the factory keeps a copy taken at that
// moment.
void RegisterUnits()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       using namespace AudioUnitStandIn;
                       RegisterViewFactories();
                       // The traits are captured by value since the factories outlive the locals
                       // below. Each opened component gets a new unit built from that copy.
                       auto unit = [](CAudioUnitTraits traits) -> UnitFactory
                       { return [traits] { return std::make_unique<CAudioUnitBase>(traits); }; };
                       CAudioUnitTraits cocoa = Traits(kCocoaUnit);
                       cocoa.cocoaBundlePath = ViewBundleFolder();
                       // The class without the protocol comes first, so an adapter that simply
                       // took the first name would fail the Cocoa test.
                       cocoa.cocoaViewClasses = {"TsEdNotAFactory", "TsEdViewFactory"};
                       RegisterComponent(kCocoaUnit, "Tests: Cocoa View", "", unit(cocoa));
                       CAudioUnitTraits carbon = Traits(kCarbonUnit);
                       carbon.uiComponents = {AudioComponentDescription{
                           kCarbonView.componentType, kCarbonView.componentSubType, kMaker, 0, 0}};
                       RegisterComponent(kCarbonUnit, "Tests: Carbon View", "", unit(carbon));
                       // Copied from the Carbon traits to keep their uiComponents entry; without
                       // it there would be nothing to fall back on.
                       CAudioUnitTraits broken = carbon;
                       broken.description = kBrokenCocoaUnit;
                       broken.cocoaBundlePath = ViewBundleFolder();
                       broken.cocoaViewClasses = {"TsEdNoSuchClass"};
                       RegisterComponent(kBrokenCocoaUnit, "Tests: Broken Cocoa View", "", unit(broken));
                       CAudioUnitTraits controlLess = Traits(kControlLessUnit);
                       controlLess.uiComponents = {AudioComponentDescription{
                           kControlLessView.componentType, kControlLessView.componentSubType, kMaker, 0, 0}};
                       RegisterComponent(kControlLessUnit, "Tests: No Control", "", unit(controlLess));
                       RegisterComponent(kViewLessUnit, "Tests: No View", "", unit(Traits(kViewLessUnit)));
                       RegisterComponent(kCarbonView, "Tests: Carbon View Component", "",
                                         [] { return std::make_unique<CFakeCarbonView>(true); });
                       RegisterComponent(kControlLessView, "Tests: Control-less View Component", "",
                                         [] { return std::make_unique<CFakeCarbonView>(false); });
                   });
}

// An opened unit, closed at the end.
struct SUnit
{
    // Takes the description by value because FindNextComponent needs the address of a modifiable
    // one, while the constants are constexpr. Registration has to come before the lookup.
    explicit SUnit(ComponentDescription description)
    {
        RegisterUnits();
        g_fakes = SFakes{};
        unit = OpenComponent(FindNextComponent(nullptr, &description));
    }
    ~SUnit() { CloseComponent(unit); }
    AudioUnit unit = nullptr;
};

// A host window whose content holds the slot's editor widget at (10, 20), following the editor's
// size as the hosting layer's editor window does.
struct SHost : Velto::Core::ICommand
{
    explicit SHost(CAUEditorAdapter& followed)
        : root(log, "root", Velto::Graphics::CColor(200, 200, 200)),
          slot(log, "slot", Velto::Graphics::CColor(90, 90, 90)), window(log), editor(followed)
    {
        window.SetPosition(C2DPoint(60, 50));
        window.SetSize(C2DSize(500, 422));
        window.Create(nullptr);
        root.SetSize(C2DSize(500, 400));
        root.Create(window);
        slot.Place(root, C2DRectangle(C2DPoint(10, 20), C2DSize(100, 80)));
        window.SetVisible(true);
        // Added last, once the slot is placed, because Execute resizes the slot.
        editor.GetSizeChangedEvent().AddListener(this);
    }
    // The editor is declared before the host in the tests and so outlives it; without this, a
    // later size event would reach a destroyed listener.
    ~SHost() override { editor.GetSizeChangedEvent().DetachListener(this); }
    // Runs on each size event. The size is logged first, including the 0 x 0 sent on closing.
    void Execute() override
    {
        sizes.push_back(editor.GetSize());
        // A closed editor reports zero size; skipping it leaves the slot at its last real size
        // instead of collapsing it.
        if (editor.GetSize().GetWidth() > 0)
            slot.SetSize(editor.GetSize());
    }
    // Gives the slot's rectangle in the order top, left, bottom, right, so y comes before x. A 250
    // x 150 slot at screen x 70, y 80 gives 80, 70, 230, 320.
    CarbonWindowBounds SlotOnScreen()
    {
        const C2DPoint at = slot.GetScreenPosition();
        return CarbonWindowBounds{static_cast<SInt16>(at.GetY()), static_cast<SInt16>(at.GetX()),
                                  static_cast<SInt16>(at.GetY() + slot.GetSize().GetHeight()),
                                  static_cast<SInt16>(at.GetX() + slot.GetSize().GetWidth())};
    }

    // Declared first so that it is destroyed last, after the widgets and the window.
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestWidget slot;
    CTestFrameWindow window;
    CAUEditorAdapter& editor;
    std::vector<C2DSize> sizes;
};

bool SameBounds(const CarbonWindowBounds& a, const CarbonWindowBounds& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

} // namespace

TEST(AUEditorAdapter, HasViewForACocoaDescriptionOrACarbonComponentList)
{
    const struct
    {
        // The broken unit still counts as having a view: HasView is expected to answer from what
        // the unit describes, not from whether the class can be loaded.
        ComponentDescription description;
        bool hasView;
    } cases[] = {{kCocoaUnit, true}, {kCarbonUnit, true}, {kBrokenCocoaUnit, true}, {kViewLessUnit, false}};
    for (const auto& c : cases)
    {
        SUnit opened(c.description);
        ASSERT_NE(opened.unit, nullptr);
        EXPECT_EQ(CAUEditorAdapter::HasView(opened.unit), c.hasView);
    }
}

TEST(AUEditorAdapter, TheCocoaViewComesFromTheFirstConformingFactoryClass)
{
    SUnit opened(kCocoaUnit);
    CAUEditorAdapter editor(opened.unit);
    SHost host(editor);
    ASSERT_TRUE(editor.Open(&host.slot));
    EXPECT_EQ(g_fakes.factoriesMade, 1) << "the class without the protocol was passed over";
    EXPECT_EQ(g_fakes.preferredSize.width, 0);
    EXPECT_EQ(g_fakes.preferredSize.height, 0);
    ASSERT_NE(editor.GetCocoaView(), nullptr);
    EXPECT_EQ(editor.GetCocoaView()->superview(), host.slot.GetNativeHandle());
    EXPECT_EQ(editor.GetEditorWindow(), nullptr);
    EXPECT_EQ(editor.GetSize(), C2DSize(260, 180));
    EXPECT_EQ(host.slot.GetSize(), C2DSize(260, 180));

    // The view resizes itself: one event per new size.
    editor.GetCocoaView()->setFrameSize(NSMakeSize(300, 200));
    // The first call sees the new size and sends an event, which also resizes the slot; the second
    // finds nothing changed and must stay silent.
    editor.UpdateBounds();
    editor.UpdateBounds();
    EXPECT_EQ(host.sizes, (std::vector<C2DSize>{C2DSize(260, 180), C2DSize(300, 200)}));
    // If the slot resized its subviews, following the editor's size could change the editor's view
    // again.
    EXPECT_FALSE(host.slot.GetNativeHandle()->autoresizesSubviews());

    NSView* view = editor.GetCocoaView();
    // Keeps the view alive past Close, so that its superview can still be read afterwards.
    view->retain();
    editor.Close();
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
    view->release();
}

TEST(AUEditorAdapter, WithoutAUsableCocoaViewTheCarbonViewOpensOverTheWidget)
{
    SUnit opened(kBrokenCocoaUnit);
    CAUEditorAdapter editor(opened.unit);
    SHost host(editor);
    ASSERT_TRUE(editor.Open(&host.slot));
    EXPECT_EQ(g_fakes.factoriesMade, 0);
    // The adapter asks for 320 x 200, but the fake picks 250 x 150, and that is the size that must
    // be reported.
    EXPECT_EQ(g_fakes.askedSize.x, 320);
    EXPECT_EQ(g_fakes.askedSize.y, 200);
    // The first size seen is the control's own.
    ASSERT_FALSE(host.sizes.empty());
    EXPECT_EQ(host.sizes.front(), C2DSize(250, 150));
    EXPECT_TRUE(HIViewIsVisible(editor.GetCarbonControl()));
    NSWindow* editorWindow = editor.GetEditorWindow();
    ASSERT_NE(editorWindow, nullptr);
    WindowRef carbon = Velto::GUI::GetCarbonWindowRef(editorWindow);
    // Holds only if the window is placed to match the slot after the slot has grown from 100 x 80
    // to 250 x 150.
    EXPECT_TRUE(SameBounds(CarbonStandIn::GetWindowBounds(carbon), host.SlotOnScreen()));
    EXPECT_TRUE(CarbonStandIn::IsWindowShown(carbon));
    EXPECT_EQ(g_fakes.carbonViewsOpen, 1);

    editor.Close();
    EXPECT_EQ(g_fakes.carbonViewsOpen, 0);
    EXPECT_TRUE(host.window.GetHandle()->childWindows().empty());
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
}

TEST(AUEditorAdapter, UpdateBoundsFollowsBothDimensionsOfTheCarbonControl)
{
    SUnit opened(kCarbonUnit);
    CAUEditorAdapter editor(opened.unit);
    SHost host(editor);
    ASSERT_TRUE(editor.Open(&host.slot));
    // Starting from 250 x 150, the first frame changes only the height, the second only the width,
    // and the third nothing. Comparing just one dimension would miss an event.
    const struct
    {
        double width, height;
    } frames[] = {{250, 190}, {280, 190}, {280, 190}};
    for (const auto& frame : frames)
    {
        HIRect rect{{0, 0}, {frame.width, frame.height}};
        HIViewSetFrame(editor.GetCarbonControl(), &rect);
        editor.UpdateBounds();
        EXPECT_EQ(editor.GetSize(), C2DSize(static_cast<int>(frame.width), static_cast<int>(frame.height)));
    }
    EXPECT_EQ(host.sizes, (std::vector<C2DSize>{C2DSize(250, 150), C2DSize(250, 190), C2DSize(280, 190)}));
    // The Carbon window stays over the widget at the new size.
    EXPECT_TRUE(
        SameBounds(CarbonStandIn::GetWindowBounds(Velto::GUI::GetCarbonWindowRef(editor.GetEditorWindow())),
                   host.SlotOnScreen()));
}

TEST(AUEditorAdapter, AFailedOpenLeavesNoWindowNorComponent)
{
    {
        SUnit opened(kControlLessUnit);
        CAUEditorAdapter editor(opened.unit);
        SHost host(editor);
        EXPECT_FALSE(editor.Open(&host.slot));
        EXPECT_EQ(editor.GetEditorWindow(), nullptr);
        EXPECT_TRUE(host.window.GetHandle()->childWindows().empty());
        // The view component was opened before it refused to make a control, so the failed Open
        // must also have closed it.
        EXPECT_EQ(g_fakes.carbonViewsOpen, 0);
        EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
        EXPECT_TRUE(host.sizes.empty());
    }
    {
        SUnit opened(kViewLessUnit);
        CAUEditorAdapter editor(opened.unit);
        SHost host(editor);
        EXPECT_FALSE(editor.Open(&host.slot));
        EXPECT_FALSE(editor.Open(nullptr));
        EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
    }
    SUnit opened(kCarbonUnit);
    CAUEditorAdapter editor(opened.unit);
    // This unit does have a working view, so the missing widget alone causes the failure.
    EXPECT_FALSE(editor.Open(nullptr)) << "no host widget";
    EXPECT_EQ(g_fakes.carbonViewsOpen, 0);
}

TEST(AUEditorAdapter, OpenAgainClosesFirstAndCloseWhenClosedChangesNothing)
{
    SUnit opened(kCarbonUnit);
    CAUEditorAdapter editor(opened.unit);
    SHost host(editor);
    // Nothing is open yet, so no 0 x 0 event may be sent.
    editor.Close();
    EXPECT_TRUE(host.sizes.empty());
    ASSERT_TRUE(editor.Open(&host.slot));
    ASSERT_TRUE(editor.Open(&host.slot));
    EXPECT_EQ(g_fakes.carbonViewsOpen, 1);
    EXPECT_EQ(host.window.GetHandle()->childWindows().size(), 1u);
    // The 0 x 0 in the middle comes from the second Open closing the first editor before it builds
    // a new one.
    EXPECT_EQ(host.sizes, (std::vector<C2DSize>{C2DSize(250, 150), C2DSize(0, 0), C2DSize(250, 150)}));
}

TEST(AUEditorAdapter, TheCarbonWindowFollowsTheHostWindowsVisibility)
{
    SUnit opened(kCarbonUnit);
    CAUEditorAdapter editor(opened.unit);
    SHost host(editor);
    ASSERT_TRUE(editor.Open(&host.slot));
    // Fetched once and reused below, so the test expects the same window to be hidden and shown
    // again, not replaced.
    WindowRef carbon = Velto::GUI::GetCarbonWindowRef(editor.GetEditorWindow());
    host.window.SetVisible(false);
    EXPECT_FALSE(CarbonStandIn::IsWindowShown(carbon));
    host.window.SetVisible(true);
    EXPECT_TRUE(CarbonStandIn::IsWindowShown(carbon));
}

TEST(AUEditorAdapter, ThePluginAdapterOwnsAnEditorForAUnitWithAView)
{
    // No SUnit or SHost is used here, so the registration and the autorelease pool have to be set
    // up by hand.
    RegisterUnits();
    CPoolScope pool;
    for (const auto& [description, hasEditor] :
         {std::pair{kCarbonUnit, true}, std::pair{kViewLessUnit, false}})
    {
        ComponentDescription wanted = description;
        AudioUnit unit = OpenComponent(FindNextComponent(nullptr, &wanted));
        Velto::Audio::AUHost::CAUPluginAdapter adapter(unit, "Unit", "Tests", {});
        EXPECT_EQ(adapter.GetEditor() != nullptr, hasEditor);
    }
}
