#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/vsthost/VSTEditorAdapter.h"
#include "audio/vsthost/VSTHostCallback.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/AppKit.h"
#include "support/CountingCommand.h"
#include "support/XvfbFixture.h"

using namespace TessellarTest;
using Velto::Audio::VSTHost::CVSTEditorAdapter;
using Velto::Core::C2DSize;

namespace
{

// An effect whose editor is scripted: the rectangles it reports before and after effEditOpen, its
// answer to "hasCockosViewAsConfig", and a log of every opcode with the pointer it came with.
struct CFakeEffect
{
    // Must stay the first member: Dispatch casts the AEffect pointer it receives straight back to
    // CFakeEffect, which works only while both have the same address.
    AEffect effect{};
    std::vector<VstInt32> opcodes;
    void* openParent = nullptr;
    ERect rectBefore{0, 0, 0, 0};
    ERect rectAfter{0, 0, 0, 0};
    bool hasRect = true;
    bool opened = false;
    // Zero declines the Cocoa view, so Open makes a Carbon window; kCocoaViewAnswer makes it hand
    // over the host widget's view instead.
    VstIntPtr cocoaAnswer = 0;

    CFakeEffect()
    {
        effect.magic = kEffectMagic;
        effect.flags = effFlagsHasEditor | effFlagsCanReplacing;
        effect.dispatcher = &Dispatch;
    }

    void SetRect(ERect& rect, VstInt16 width, VstInt16 height)
    {
        // ERect runs top, left, bottom, right, so 300 x 200 becomes {10, 20, 210, 320}. The origin
        // is not zero, so an adapter that took right and bottom for the size would report 320 x
        // 210 and fail.
        rect = ERect{10, 20, VstInt16(10 + height), VstInt16(20 + width)};
    }

    int Count(VstInt32 opcode) const
    {
        int count = 0;
        for (VstInt32 each : opcodes)
            count += each == opcode ? 1 : 0;
        return count;
    }
    // The editor opcodes in order, idle calls included.
    std::vector<VstInt32> EditorCalls() const
    {
        std::vector<VstInt32> calls;
        for (VstInt32 each : opcodes)
        {
            // Other opcodes are dropped, so a test can compare the exact sequence of the editor
            // conversation without listing unrelated calls.
            if (each == effEditGetRect || each == effEditOpen || each == effEditClose || each == effCanDo ||
                each == effEditIdle || each == effIdle)
                calls.push_back(each);
        }
        return calls;
    }

    static VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
    {
        auto* self = reinterpret_cast<CFakeEffect*>(effect);
        // Logged before the switch, so opcodes that fall through to the default are recorded too.
        self->opcodes.push_back(opcode);
        switch (opcode)
        {
        // Hands out the address of the fake's own rectangle, which stays valid as long as the fake
        // lives. The choice follows opened: rectBefore until effEditOpen arrives, rectAfter until
        // effEditClose.
        case effEditGetRect:
            if (self->hasRect)
                *static_cast<ERect**>(ptr) = self->opened ? &self->rectAfter : &self->rectBefore;
            return 1;
        case effEditOpen:
            self->opened = true;
            self->openParent = ptr;
            return 1;
        case effEditClose:
            // Reopening starts from rectBefore again, as with a fresh editor.
            self->opened = false;
            return 1;
        // Answers one question by its exact text; a different capability string gets 0.
        case effCanDo:
            return std::strcmp(static_cast<const char*>(ptr), "hasCockosViewAsConfig") == 0
                       ? self->cocoaAnswer
                       : 0;
        default:
            return 0;
        }
    }
};

// A host window at (200, 100) whose content holds the slot's editor widget at (10, 20).
struct SHost
{
    SHost()
        : root(log, "root", Velto::Graphics::CColor(200, 200, 200)),
          slot(log, "slot", Velto::Graphics::CColor(90, 90, 90)), window(log)
    {
        // The order is fixed by the parents: root is created in the window and slot is placed in
        // root, so each parent has to exist first. The window is shown last, once its content is
        // complete.
        window.SetPosition(C2DPoint(200, 100));
        window.SetSize(C2DSize(400, 322));
        window.Create(nullptr);
        root.SetSize(C2DSize(400, 300));
        root.Create(window);
        slot.Place(root, C2DRectangle(C2DPoint(10, 20), C2DSize(100, 80)));
        window.SetVisible(true);
    }
    // What the hosting layer's editor window does with the size-changed event.
    void FollowEditorSize(CVSTEditorAdapter& editor)
    {
        // Bound before it is attached, so Execute never runs with null pointers. Call this before
        // Open if the events of opening are to be counted, and keep the host alive longer than the
        // adapter, which holds the follower as a listener.
        follower.Bind(&editor, &slot);
        editor.GetSizeChangedEvent().AddListener(&follower);
    }
    struct CFollower : Velto::Core::ICommand
    {
        void Bind(CVSTEditorAdapter* e, CTestWidget* w) { editor = e, widget = w; }
        void Execute() override
        {
            ++count;
            // Closing reports 0 x 0. That event is counted, but the slot keeps its last size
            // instead of collapsing.
            if (editor->GetSize().GetWidth() > 0)
                widget->SetSize(editor->GetSize());
        }
        CVSTEditorAdapter* editor = nullptr;
        CTestWidget* widget = nullptr;
        int count = 0;
    };
    // Declared first and therefore destroyed last, after the widgets and the window. The log
    // likewise precedes the two widgets that are handed it in the constructor.
    CPoolScope pool;
    std::vector<std::string> log;
    CTestWidget root;
    CTestWidget slot;
    CTestFrameWindow window;
    CFollower follower;
};

CarbonWindowBounds ScreenRectOf(CTestWidget& widget)
{
    // Reads the widget as it is now, so call it after the resize under test. Carbon bounds are
    // edges with top before left: a 300 x 200 widget at screen position (x, y) gives {y, x, y +
    // 200, x + 300}.
    const C2DPoint at = widget.GetScreenPosition();
    const C2DSize size = widget.GetSize();
    return CarbonWindowBounds{static_cast<SInt16>(at.GetY()), static_cast<SInt16>(at.GetX()),
                              static_cast<SInt16>(at.GetY() + size.GetHeight()),
                              static_cast<SInt16>(at.GetX() + size.GetWidth())};
}

bool operator==(const CarbonWindowBounds& a, const CarbonWindowBounds& b)
{
    // All four edges count, so a window of the right size in the wrong place is unequal.
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

} // namespace

// Editors open on a display only: each test has a private Xvfb server.
class VSTEditorAdapter : public TessellarTest::CXvfbFixture
{
};

TEST(VSTEditorAdapterHeadless, WithoutADisplayOpenAnswersFalseAndAsksTheEffectNothing)
{
    // The bridge is reached through static calls, so it is stopped here rather than assumed to be
    // off at this point of the run.
    AppKitStandIn::CX11Bridge::Stop();
    ASSERT_FALSE(AppKitStandIn::CX11Bridge::IsRunning());
    SHost host;
    // Both answers are tried because the refusal has to come before the choice between a Carbon
    // window and a Cocoa view.
    for (VstIntPtr cocoaAnswer : {VstIntPtr(0), CVSTEditorAdapter::kCocoaViewAnswer})
    {
        CFakeEffect fake;
        fake.cocoaAnswer = cocoaAnswer;
        CVSTEditorAdapter editor(&fake.effect);
        EXPECT_FALSE(editor.Open(&host.slot));
        EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
        EXPECT_EQ(editor.GetEditorWindow(), nullptr);
        // UpdateBounds and Close must cope with an editor that never opened.
        editor.UpdateBounds();
        editor.Close();
        // Only the four opcodes about the editor itself are barred; idle calls from UpdateBounds
        // would not fail this check.
        EXPECT_TRUE(std::none_of(fake.opcodes.begin(), fake.opcodes.end(),
                                 [](VstInt32 op)
                                 { return op == effEditGetRect || op == effEditOpen || op == effCanDo || op == effEditClose; }))
            << "asked about its editor";
    }
}

TEST_F(VSTEditorAdapter, OpensInACarbonChildWindowOverTheHostWidget)
{
    SHost host;
    CFakeEffect fake;
    // Equal rectangles before and after mean that the second query changes nothing, which is why
    // one event is expected below.
    fake.SetRect(fake.rectBefore, 300, 200);
    fake.SetRect(fake.rectAfter, 300, 200);
    CVSTEditorAdapter editor(&fake.effect);
    host.FollowEditorSize(editor);
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));

    ASSERT_TRUE(editor.Open(&host.slot));
    // The first rectangle gives a size to start with, effCanDo settles which kind of parent the
    // effect gets, and the rectangle is asked for again after effEditOpen because an effect may
    // know its final size only then.
    EXPECT_EQ((std::vector<VstInt32>{effEditGetRect, effCanDo, effEditOpen, effEditGetRect}),
              fake.EditorCalls());
    EXPECT_EQ(editor.GetSize(), C2DSize(300, 200));
    EXPECT_EQ(host.follower.count, 1);
    EXPECT_EQ(host.slot.GetSize(), C2DSize(300, 200));

    NSWindow* editorWindow = editor.GetEditorWindow();
    ASSERT_NE(editorWindow, nullptr);
    WindowRef carbon = Velto::GUI::GetCarbonWindowRef(editorWindow);
    // The effect embeds into the editor window's X11 window.
    EXPECT_NE(fake.openParent, nullptr);
    // On this path the parent is an X11 window number carried in the pointer argument, not the
    // address of an object, so it is compared as an integer.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fake.openParent),
              AppKitStandIn::CX11Bridge::GetXWindow(editorWindow));
    EXPECT_EQ(editorWindow->parentWindow(), host.window.GetHandle());
    EXPECT_EQ(CarbonStandIn::GetWindowAttributes(carbon), 0x2280200u);
    // Holds only if the Carbon window was placed again after the follower resized the slot from
    // 100 x 80 to 300 x 200.
    EXPECT_TRUE(CarbonStandIn::GetWindowBounds(carbon) == ScreenRectOf(host.slot));
    EXPECT_TRUE(CarbonStandIn::IsWindowShown(carbon));
    // The Cocoa window over the Carbon one follows it.
    EXPECT_TRUE(editorWindow->isVisible());

    editor.Close();
    EXPECT_EQ(fake.Count(effEditClose), 1);
    EXPECT_EQ(editor.GetEditorWindow(), nullptr);
    EXPECT_TRUE(host.window.GetHandle()->childWindows().empty());
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));
    // Going from 300 x 200 back to 0 x 0 is a change as well, so closing adds a second event.
    EXPECT_EQ(host.follower.count, 2);
}

TEST_F(VSTEditorAdapter, AnEffectTakingACocoaViewGetsTheHostViewAndNoWindow)
{
    SHost host;
    CFakeEffect fake;
    fake.cocoaAnswer = CVSTEditorAdapter::kCocoaViewAnswer;
    // Only rectAfter is set. The 120 x 90 checked at the end can therefore come only from a query
    // made after effEditOpen.
    fake.SetRect(fake.rectAfter, 120, 90);
    CVSTEditorAdapter editor(&fake.effect);
    ASSERT_TRUE(editor.Open(&host.slot));
    // Here the parent is the slot's native view itself, unlike the X11 window number of the Carbon
    // path.
    EXPECT_EQ(fake.openParent, static_cast<void*>(host.slot.GetNativeHandle()));
    EXPECT_EQ(editor.GetEditorWindow(), nullptr);
    EXPECT_TRUE(host.window.GetHandle()->childWindows().empty());
    EXPECT_EQ(editor.GetSize(), C2DSize(120, 90));
}

TEST_F(VSTEditorAdapter, OpenWithoutAHostWidgetAnswersFalseAndAsksNothing)
{
    // There is no SHost in this test to bring a pool, so it makes its own.
    CPoolScope pool;
    CFakeEffect fake;
    CVSTEditorAdapter editor(&fake.effect);
    EXPECT_FALSE(editor.Open(nullptr));
    EXPECT_EQ(fake.Count(effEditOpen), 0);
    EXPECT_EQ(fake.Count(effEditClose), 0);
    EXPECT_EQ(editor.GetSize(), C2DSize(0, 0));

    // A widget that was never made has no view either.
    std::vector<std::string> log;
    // Constructed but never created or placed, so it is a valid object without a native view. That
    // is a separate case from the null pointer above.
    CTestWidget unmade(log, "unmade", Velto::Graphics::CColor(0, 0, 0));
    EXPECT_FALSE(editor.Open(&unmade));
    EXPECT_EQ(fake.Count(effEditOpen), 0);
}

TEST_F(VSTEditorAdapter, OpenAgainClosesFirstAndCloseWhenClosedSendsNothing)
{
    SHost host;
    CFakeEffect fake;
    fake.SetRect(fake.rectBefore, 200, 100);
    fake.SetRect(fake.rectAfter, 200, 100);
    CVSTEditorAdapter editor(&fake.effect);
    host.FollowEditorSize(editor);

    editor.Close();
    // Compares the whole log, so it also shows that constructing the adapter sends the effect
    // nothing.
    EXPECT_TRUE(fake.opcodes.empty());
    EXPECT_EQ(host.follower.count, 0) << "0 x 0 already";

    ASSERT_TRUE(editor.Open(&host.slot));
    // Cleared so that the first logged editor call belongs to the second Open.
    fake.opcodes.clear();
    ASSERT_TRUE(editor.Open(&host.slot));
    const std::vector<VstInt32> calls = fake.EditorCalls();
    ASSERT_GE(calls.size(), 2u);
    // The old editor has to be closed before effEditOpen is sent again, or the effect would be
    // asked to run two editors at once.
    EXPECT_EQ(calls.front(), effEditClose);
    EXPECT_EQ(fake.Count(effEditOpen), 1);
    EXPECT_EQ(host.window.GetHandle()->childWindows().size(), 1u) << "the first editor window went";
    // Closed to 0 x 0 and opened to 200 x 100 again: two real changes.
    EXPECT_EQ(host.follower.count, 3);
}

TEST_F(VSTEditorAdapter, SizeChangedFiresOnlyForRealChanges)
{
    struct SCase
    {
        const char* name;
        VstInt16 beforeWidth, beforeHeight, afterWidth, afterHeight;
        // Events counted from a closed editor of 0 x 0. Growing goes 0 x 0, 200 x 100, 260 x 140
        // and fires twice; equal sizes fire once; with no size before opening the first query
        // matches 0 x 0, so only 260 x 140 fires.
        int events;
    } const cases[] = {
        {"grows while opening", 200, 100, 260, 140, 2},
        {"same size before and after", 200, 100, 200, 100, 1},
        {"no size before opening", 0, 0, 260, 140, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own host and fake, so the follower's count starts at 0.
        SHost host;
        CFakeEffect fake;
        fake.SetRect(fake.rectBefore, c.beforeWidth, c.beforeHeight);
        fake.SetRect(fake.rectAfter, c.afterWidth, c.afterHeight);
        CVSTEditorAdapter editor(&fake.effect);
        host.FollowEditorSize(editor);
        ASSERT_TRUE(editor.Open(&host.slot));
        EXPECT_EQ(host.follower.count, c.events);
        EXPECT_EQ(editor.GetSize(), C2DSize(c.afterWidth, c.afterHeight));
        // The Carbon window ends over the widget at its final size.
        EXPECT_TRUE(CarbonStandIn::GetWindowBounds(
                        Velto::GUI::GetCarbonWindowRef(editor.GetEditorWindow())) == ScreenRectOf(host.slot));
    }
}

TEST_F(VSTEditorAdapter, UpdateBoundsPollsTheRectangleUntilTheEffectReportsItsSize)
{
    SHost host;
    CFakeEffect fake;
    fake.SetRect(fake.rectBefore, 200, 100);
    fake.SetRect(fake.rectAfter, 200, 100);
    CVSTEditorAdapter editor(&fake.effect);
    host.FollowEditorSize(editor);
    ASSERT_TRUE(editor.Open(&host.slot));

    fake.opcodes.clear();
    // The editor is open, so rectAfter is the rectangle that the next query returns.
    fake.SetRect(fake.rectAfter, 240, 160);
    editor.UpdateBounds();
    // The idle calls come before the query, so a size the effect settles while idling is picked up
    // in the same round.
    EXPECT_EQ((std::vector<VstInt32>{effIdle, effEditIdle, effEditGetRect}), fake.EditorCalls());
    EXPECT_EQ(editor.GetSize(), C2DSize(240, 160));
    // The count is 2 from opening at 200 x 100 and the change to 240 x 160; this second poll finds
    // the same size and adds none.
    editor.UpdateBounds();
    EXPECT_EQ(host.follower.count, 2) << "an equal size changes nothing";

    // Turning host resizing on ends polling, and turning it off again does not restart it.
    editor.SetHostResizes(true);
    editor.SetHostResizes(false);
    EXPECT_FALSE(editor.IsPollingSize()) << "polling never comes back";
    fake.opcodes.clear();
    editor.UpdateBounds();
    // Idling goes on after polling has ended; only the rectangle query drops out.
    EXPECT_EQ((std::vector<VstInt32>{effIdle, effEditIdle}), fake.EditorCalls());

    // The effect's own report: once per new size, and the Carbon window follows the widget.
    editor.SetSize(400, 300);
    editor.SetSize(400, 300);
    EXPECT_EQ(host.follower.count, 3);
    EXPECT_EQ(host.slot.GetSize(), C2DSize(400, 300));
    EXPECT_TRUE(CarbonStandIn::GetWindowBounds(Velto::GUI::GetCarbonWindowRef(editor.GetEditorWindow())) ==
                ScreenRectOf(host.slot));
}

TEST_F(VSTEditorAdapter, TheCarbonWindowFollowsTheHostWindowsVisibility)
{
    SHost host;
    CFakeEffect fake;
    fake.SetRect(fake.rectAfter, 200, 100);
    CVSTEditorAdapter editor(&fake.effect);
    ASSERT_TRUE(editor.Open(&host.slot));
    WindowRef carbon = Velto::GUI::GetCarbonWindowRef(editor.GetEditorWindow());
    ASSERT_TRUE(CarbonStandIn::IsWindowShown(carbon));

    // Hiding the host has to reach both the Carbon window and the Cocoa window over it, so both
    // are checked.
    host.window.SetVisible(false);
    EXPECT_FALSE(CarbonStandIn::IsWindowShown(carbon));
    EXPECT_FALSE(editor.GetEditorWindow()->isVisible());
    host.window.SetVisible(true);
    EXPECT_TRUE(CarbonStandIn::IsWindowShown(carbon));

    // Opened while the host window is hidden: the editor window stays hidden.
    host.window.SetVisible(false);
    ASSERT_TRUE(editor.Open(&host.slot));
    // Opening again closed the earlier editor, so the window is looked up afresh; the carbon
    // variable still refers to the old one.
    EXPECT_FALSE(CarbonStandIn::IsWindowShown(Velto::GUI::GetCarbonWindowRef(editor.GetEditorWindow())));
}

TEST_F(VSTEditorAdapter, DestructionClosesTheEditor)
{
    SHost host;
    CFakeEffect fake;
    fake.SetRect(fake.rectAfter, 200, 100);
    {
        // The inner scope runs the adapter's destructor while the fake and the host are still
        // alive to be inspected.
        CVSTEditorAdapter editor(&fake.effect);
        ASSERT_TRUE(editor.Open(&host.slot));
    }
    EXPECT_EQ(fake.Count(effEditClose), 1);
    EXPECT_TRUE(host.window.GetHandle()->childWindows().empty());
}

TEST_F(VSTEditorAdapter, TheHostCallbackRelaysTheEffectsSizeReports)
{
    SHost host;
    auto* fake = new CFakeEffect; // the adapter takes over the effect record but does not free it
    fake->SetRect(fake->rectBefore, 200, 100);
    fake->SetRect(fake->rectAfter, 200, 100);
    {
        Velto::Audio::VSTHost::CVSTPluginAdapter adapter(&fake->effect, nullptr, "fake");
        auto* editor = adapter.GetEditorAdapter();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(adapter.GetEditor(), editor);
        ASSERT_TRUE(editor->Open(&host.slot));

        // Asking about another capability must leave polling on; only the sizeWindow question
        // below ends it.
        EXPECT_EQ(Velto::Audio::VSTHost::VSTHostCallback(&fake->effect, audioMasterCanDo, 0, 0,
                                                         const_cast<char*>("sendVstEvents"), 0.0f),
                  1);
        EXPECT_TRUE(editor->IsPollingSize());
        EXPECT_EQ(Velto::Audio::VSTHost::VSTHostCallback(&fake->effect, audioMasterCanDo, 0, 0,
                                                         const_cast<char*>("sizeWindow"), 0.0f),
                  1);
        // An effect that asks for sizeWindow is expected to report its own sizes, so the callback
        // ends the polling.
        EXPECT_FALSE(editor->IsPollingSize());
        // The width travels in the index argument and the height in the value argument.
        EXPECT_EQ(Velto::Audio::VSTHost::VSTHostCallback(&fake->effect, audioMasterSizeWindow, 400, 300,
                                                         nullptr, 0.0f),
                  1);
        EXPECT_EQ(editor->GetSize(), C2DSize(400, 300));
        // Cleared so that the searches below see only what destroying the adapter sends. The fake
        // has to outlive that scope, as its dispatcher is still being called.
        fake->opcodes.clear();
    }
    // The editor closed before the effect did.
    const auto close = std::find(fake->opcodes.begin(), fake->opcodes.end(), effEditClose);
    const auto effectClose = std::find(fake->opcodes.begin(), fake->opcodes.end(), effClose);
    ASSERT_NE(close, fake->opcodes.end());
    // Both iterators point into the same log, so the smaller one is the earlier call.
    EXPECT_LT(close, effectClose);
    delete fake;
}
