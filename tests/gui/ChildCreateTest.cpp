/*
 * Checks that a native button and a frame window can both be created through one creation
 * interface under a light widget, a widget or a window, and that creation fails under a light
 * widget without a native host. ParentCases lists the parents with their expected results as
 * functions of a ChildScene, and two table tests run every row on a fresh scene. The other tests
 * cover placement by a light widget's position, a button used as window content, and adapters over
 * foreign views and windows, which are detached first and deleted afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LightWidgetTestSupport.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/mac/Button.h"
#include "gui/mac/WidgetAdapter.h"

using namespace TessellarTest;
using Velto::GUI::Widgets::CButton;
using Velto::GUI::IChildCreate;
using Velto::GUI::IObjectAdapter;

namespace
{

// Two windows. The first holds a content widget, and inside it (at 20, 30) a light-widget adapter
// over root > mid (40, 20) > inner (10, 10): inner lies at (50, 30) in the adapter's view. The
// second window has no content widget of its own. A light widget outside any tree and one in a
// tree whose host is no native widget complete the parents.
struct ChildScene
{
    // The initialisers run in the order the members are declared, so log exists before the widgets
    // that take it by reference, and root before the adapter built over it. A member moved below
    // one that uses it would break this.
    ChildScene()
        : window(log), empty(log), content(log, "content", Velto::Graphics::CColor(1, 2, 3)),
          root(new CPanel(log, "root", C2DRectangle(0, 0, 200, 100))),
          mid(new CPanel(log, "mid", C2DRectangle(40, 20, 100, 60))),
          inner(new CPanel(log, "inner", C2DRectangle(10, 10, 40, 30))), adapter(*root, true),
          loose(log, "loose", C2DRectangle(5, 5, 10, 10)), foreignRoot(log, "foreignRoot", C2DRectangle(0, 0, 50, 50)),
          foreignChild(log, "foreignChild", C2DRectangle(5, 5, 10, 10))
    {
        root->AddChild(*mid, true);
        mid->AddChild(*inner, true);
        // The recording host is what makes this tree foreign: it has a host, so it differs from
        // loose, but that host is no native widget.
        foreignRoot.SetHost(&recordingHost, nullptr);
        foreignRoot.AddChild(foreignChild, false);

        // Parents are created before their children: the window first, because content takes its
        // size from the client area, then content, then the adapter inside it.
        window.SetPosition(C2DPoint(100, 100));
        window.SetSize(C2DSize(300, 200));
        window.Create(nullptr);
        content.SetSize(window.GetClientSize());
        content.Create(window);
        adapter.SetPosition(C2DPoint(20, 30));
        adapter.Create(content);

        empty.SetPosition(C2DPoint(450, 100));
        empty.SetSize(C2DSize(200, 150));
        empty.Create(nullptr);
    }
    // foreignChild is a member added with false and is destroyed before foreignRoot, so it is
    // taken out of the tree while both still exist.
    ~ChildScene() { foreignRoot.RemoveChild(foreignChild); }

    // Declared first and therefore destroyed last, after every window and widget of the scene.
    CPoolScope pool;
    std::vector<std::string> log;
    CTestFrameWindow window;
    CTestFrameWindow empty;
    CTestWidget content;
    CPanel* root;
    CPanel* mid;
    CPanel* inner;
    Velto::GUI::CLightWidgetAdapter adapter;
    CRecordingHost recordingHost;
    CPanel loose;
    CPanel foreignRoot;
    CPanel foreignChild;
};

// Where a child made through the creation interface must end up.
struct ParentCase
{
    const char* name;
    // Takes the interface rather than a concrete type, so one row serves both the button and the
    // window test.
    std::function<bool(IChildCreate&, ChildScene&)> create;
    // When false, the tests call neither placed nor owner, and expect the child to have no handle.
    bool created;
    // Where a native widget child (placed at (2, 3) beforehand) lies.
    std::function<bool(CButton&, ChildScene&)> placed;
    // The window holding a native widget child, owning a window child.
    std::function<NSWindow*(ChildScene&)> owner;
};

// The rows capture nothing from a scene and receive it as an argument, so the table can be built
// before the scene that each row runs on.
std::vector<ParentCase> ParentCases()
{
    // Fillers for the rows whose creation fails; they keep the std::function members callable
    // although no test reaches them.
    const auto none = [](CButton&, ChildScene&) { return false; };
    const auto noWindow = [](ChildScene&) -> NSWindow* { return nullptr; };
    const auto firstWindow = [](ChildScene& s) { return s.window.GetHandle(); };
    return {
        {"light widget in an adapter", [](IChildCreate& c, ChildScene& s) { return c.Create(*s.inner); }, true,
         [](CButton& b, ChildScene& s) {
             // The light parent has no view, so the button goes into the adapter's view at inner's
             // place plus its own: (40 + 10 + 2, 20 + 10 + 3) = (52, 33).
             return b.GetHandle()->superview() == s.adapter.GetHandle() && b.GetPositionInParent() == C2DPoint(52, 33);
         },
         firstWindow},
        {"widget", [](IChildCreate& c, ChildScene& s) { return c.Create(s.content); }, true,
         [](CButton& b, ChildScene& s) {
             return b.GetHandle()->superview() == s.content.GetHandle() && b.GetPositionInParent() == C2DPoint(2, 3);
         },
         firstWindow},
        {"window", [](IChildCreate& c, ChildScene& s) { return c.Create(s.empty); }, true,
         // It becomes the window's (borrowed) content widget.
         [](CButton& b, ChildScene& s) {
             return s.empty.GetContentWidget() == &b && s.empty.GetHandle()->contentView() == b.GetHandle();
         },
         [](ChildScene& s) { return s.empty.GetHandle(); }},
        {"light widget outside any tree", [](IChildCreate& c, ChildScene& s) { return c.Create(s.loose); }, false,
         none, noWindow},
        {"light widget whose host is no native widget",
         [](IChildCreate& c, ChildScene& s) { return c.Create(s.foreignChild); }, false, none, noWindow},
    };
}

class CChildWindow final : public Velto::GUI::CFrameWindow
{
};

} // namespace

TEST(ChildCreate, ANativeWidgetIsMadeUnderEveryKindOfParentWithItsOwnView)
{
    for (const ParentCase& c : ParentCases())
    {
        SCOPED_TRACE(c.name);
        // A new scene for each row, since a child made as the content of the empty window would
        // change the parent that later rows see.
        ChildScene scene;
        CButton button;
        // Set before creation, because under a light widget the position is read then and shifted
        // into the host's coordinates.
        button.SetPosition(C2DPoint(2, 3));
        button.SetSize(C2DSize(60, 20));
        EXPECT_EQ(c.create(button, scene), c.created);
        NSView* view = button.GetHandle();
        if (!c.created)
        {
            EXPECT_EQ(view, nullptr);
            continue;
        }
        // Ends the whole test, not just this row, because the next lines call through the view.
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isKindOfClass(NSButton::classObject())) << "the kind keeps its own view";
        EXPECT_TRUE(c.placed(button, scene));
        EXPECT_EQ(button.GetOwnerHandle(), c.owner(scene));
    }
}

TEST(ChildCreate, AWindowIsMadeOwnedByTheWindowOfEveryKindOfParent)
{
    for (const ParentCase& c : ParentCases())
    {
        SCOPED_TRACE(c.name);
        ChildScene scene;
        // Declared after the scene, so the child window is gone before the window that owns it.
        CChildWindow child;
        EXPECT_EQ(c.create(child, scene), c.created);
        EXPECT_EQ(child.GetHandle() != nullptr, c.created);
        if (c.created)
        {
            EXPECT_EQ(child.GetParentWindow(), c.owner(scene));
            // Closed explicitly while its owner still exists.
            child.Destroy();
        }
    }
}

TEST(ChildCreate, CreatingInALightWidgetPlacesTheWidgetByItsPositionInTheHost)
{
    ChildScene scene;
    CButton button;
    // No position is set, so the button starts from (0, 0) and must land exactly on inner's place
    // in the host, (50, 30).
    button.SetSize(C2DSize(30, 20));
    ASSERT_TRUE(Velto::GUI::CreateInLightWidget(button, *scene.inner));
    EXPECT_EQ(button.GetHandle()->superview(), scene.adapter.GetHandle());
    EXPECT_EQ(button.GetPositionInParent(), C2DPoint(50, 30));

    CButton unplaced;
    EXPECT_FALSE(Velto::GUI::CreateInLightWidget(unplaced, scene.loose));
    EXPECT_EQ(unplaced.GetPosition(), C2DPoint(0, 0)) << "not moved without a host";
}

TEST(ObjectAdapter, ADetachedWidgetAdapterLetsTheViewGoAndCanBeDeleted)
{
    ChildScene scene;
    NSView* foreign = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 20, 20));
    scene.content.GetHandle()->addSubview(foreign);
    // The superview keeps its own reference, so after this release it alone holds the view;
    // removing the view at the end of the test therefore deallocates it.
    foreign->release();
    // Later counts are compared with this one, so adapters that already exist do not matter.
    const std::size_t before = Velto::GUI::GetLiveAdapterCount();
    // The lookup returns a widget; the cast across to the adapter interface gives null if the
    // object does not implement it.
    auto* adapter = dynamic_cast<IObjectAdapter*>(Velto::GUI::GetOrCreateWidget(foreign));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(Velto::GUI::GetLiveAdapterCount(), before + 1);

    adapter->Detach();
    // Compares the exact class, as an adopted view would pass a mere kind-of check through its
    // subclass.
    EXPECT_EQ(object_getClass(foreign), NSView::classObject()) << "its own class again";
    EXPECT_EQ(Velto::GUI::GetWidgetFromHandle(foreign), nullptr);
    EXPECT_EQ(Velto::GUI::GetLiveAdapterCount(), before + 1) << "listed for unload until deleted";

    delete adapter;
    EXPECT_EQ(Velto::GUI::GetLiveAdapterCount(), before) << "a deleted adapter leaves the unload list";
    foreign->removeFromSuperview(); // deallocates the view: nothing may reach the adapter now
}

TEST(ObjectAdapter, ADetachedWindowAdapterLetsTheWindowGoAndCanBeDeleted)
{
    // This test has no ChildScene, so it needs a pool scope of its own.
    CPoolScope pool;
    NSWindow* native = NSWindow::alloc()->initWithContentRect(NSMakeRect(10, 10, 200, 100),
                                                              NSTitledWindowMask | NSClosableWindowMask,
                                                              NSBackingStoreBuffered, true);
    const std::size_t before = Velto::GUI::GetAdoptedWindowCount();
    auto* adapter = dynamic_cast<IObjectAdapter*>(Velto::GUI::AdoptWindow(native));
    ASSERT_NE(adapter, nullptr);

    adapter->Detach();
    EXPECT_EQ(object_getClass(native), NSWindow::classObject()) << "its own class again";
    EXPECT_EQ(Velto::GUI::GetWindowFromHandle(native), nullptr);
    // Unlike a view's adapter, which is counted until it is deleted, a window's adapter leaves the
    // count as soon as it detaches.
    EXPECT_EQ(Velto::GUI::GetAdoptedWindowCount(), before);

    delete adapter;
    native->performClose(); // released when closed: nothing may reach the adapter now
}

// Goes through the button's own Create instead of the table, and checks that becoming a window's
// content does not replace the button's view with a plain one.
TEST(ChildCreate, AWidgetKindMadeAsAWindowsContentKeepsItsOwnView)
{
    ChildScene scene;
    CButton button;
    button.SetSize(C2DSize(60, 20));
    ASSERT_TRUE(button.Create(scene.empty));
    EXPECT_TRUE(button.GetHandle()->isKindOfClass(NSButton::classObject()));
    EXPECT_EQ(scene.empty.GetContentWidget(), &button);
}
