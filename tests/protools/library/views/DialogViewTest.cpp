/*
 * Builds view trees from dialog, item list and control resources made in memory and checks the
 * views that come out. The fixture keeps the resource file of DialogResources open while a test
 * runs; some tests open a CDialogView on it, others hand item bytes straight to BuildItemViews or
 * CreateViewFromItem. Results are compared by type, parent, rectangle, text and error code, and
 * once by a golden image. The effect process tests take the same dialog path from an instance's
 * Initialize, with a host, a bundle on disk and a started plug-in around it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ViewTestSupport.h"
#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/process/EffectProcess.h"
#include "protools/library/process/PluginControl.h"
#include "protools/library/process/ProcessView.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/ControlView.h"
#include "protools/library/views/DialControlEditor.h"
#include "protools/library/views/ItemListView.h"
#include "protools/library/views/MacControlViews.h"
#include "protools/library/views/PictureView.h"
#include "protools/library/views/ProcessViewTree.h"
#include "protools/library/views/SliderControlEditor.h"
#include "protools/library/views/StaticTextView.h"

using CarbonStandIn::MakeCheckerPNG;
using CarbonStandIn::MakeControlResource;
using CarbonStandIn::MakePictureResource;
using CarbonStandIn::MakeSolidPNG;
using CarbonStandIn::TestResource;
using ViewTest::DialogResource;
using ViewTest::Item;
using ViewTest::ItemList;
using ViewTest::OffscreenPort;
using ViewTest::ResourceIDData;

namespace
{

// The kind byte of an item. kDisabled is a flag in its top bit and is combined with a kind by OR:
// a disabled static text is 8 | 0x80 = 0x88.
enum : std::uint8_t
{
    kUserItem = 0,
    kButtonItem = 4,
    kCheckBoxItem = 5,
    kResControlItem = 7,
    kStaticTextItem = 8,
    kEditTextItem = 16,
    kIconItem = 32,
    kPictureItem = 64,
    kDisabled = 0x80,
};

// Returns 0 if the action throws nothing. An exception other than CDAEError is not caught and
// fails the test.
std::int32_t DialogErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CDAEError& e)
    {
        return e.GetCode();
    }
    return 0;
}

// An icon of a frame with a diagonal.
std::vector<std::uint8_t> FrameIcon()
{
    std::vector<std::uint8_t> bits(128, 0);
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            if (x == 0 || y == 0 || x == 31 || y == 31 || x == y)
            {
                // A row is 4 bytes, and the leftmost pixel of a byte is its highest bit. Pixel (9,
                // 9) is in byte 9 * 4 + 1 = 37 with mask 0x80 >> 1 = 0x40.
                bits[y * 4 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return bits;
}

std::vector<TestResource> DialogResources()
{
    // Rectangles are top, left, bottom, right. The slider's and the dial's lie inside the plate's
    // {5, 5, 95, 75}, which is what nests them into it; the items after them start at left 84 or
    // beyond, outside the plate.
    const auto items = ItemList({
        Item(kStaticTextItem, {5, 5, 95, 75}, "!Background (('bk01' plate 3))"),
        Item(kStaticTextItem | kDisabled, {10, 10, 90, 30}, "!Slider (('sl01') ('gain') ())"),
        Item(kStaticTextItem | kDisabled, {35, 35, 75, 75}, "!Dial (('dl01') ('gain') ())"),
        Item(kStaticTextItem, {4, 84, 20, 156}, "Gain"),
        Item(kCheckBoxItem, {22, 84, 40, 156}, "Bypass"),
        Item(kPictureItem, {46, 84, 62, 100}, ResourceIDData(128)),
        Item(kIconItem, {46, 104, 78, 136}, ResourceIDData(128)),
        Item(kUserItem, {80, 84, 96, 156}, ""),
    });
    // No item of list 128 uses CNTL 300; the resource control test needs it.
    return {
        TestResource{FourCC("DLOG"), 1, DialogResource({40, 100, 140, 260}, 128)},
        TestResource{FourCC("DITL"), 128, items},
        TestResource{FourCC("ppat"), 1000,
                     MakeCheckerPNG(2, 2, {0x8888, 0x8888, 0x8888}, {0x9999, 0x9999, 0x9999})},
        TestResource{
            FourCC("PICT"), 128,
            MakePictureResource(MakeCheckerPNG(4, 4, {0xFFFF, 0, 0}, {0xFFFF, 0xFFFF, 0}), {0, 0, 4, 4})},
        TestResource{FourCC("ICON"), 128, FrameIcon()},
        TestResource{FourCC("CNTL"), 300, MakeControlResource({0, 0, 20, 60}, 0, true, 1, 0, 1, 0, "Res")},
    };
}

class DialogViewTest : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test and destroys it after the test body, so views
    // local to a test are gone before this file closes.
    ViewTest::ResourceFile m_resources{DialogResources()};
};

TEST_F(DialogViewTest, ADialogBuiltFromResourcesDrawsAsTheGoldenImage)
{
    ASSERT_TRUE(m_resources.IsOpen());
    OffscreenPort port(160, 100);
    CDialogView dialog;
    dialog.Open();
    // The DLOG bounds {40, 100, 140, 260} become a rectangle with bottom 140 - 40 = 100 and right
    // 260 - 100 = 160, the size of the port.
    const Rect r = dialog.GetRect();
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(r.right, 160);
    EXPECT_FALSE(dialog.IsEnabled());

    auto* plate = dynamic_cast<CCustomView*>(dialog.FindSubView(FourCC("bk01")));
    ASSERT_NE(plate, nullptr);
    EXPECT_TRUE(plate->IsPlate());
    auto* slider = dynamic_cast<CSliderControlEditor*>(dialog.FindSubView(FourCC("sl01")));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetParent(), plate); // nested into the plate that contains it
    EXPECT_FALSE(slider->IsEnabled());     // the item is disabled
    auto* dial = dynamic_cast<CDialControlEditor*>(dialog.FindSubView(FourCC("dl01")));
    ASSERT_NE(dial, nullptr);
    // Both editors found no 'gain' and share the process control view made for it.
    ASSERT_NE(slider->GetControlView(), nullptr);
    EXPECT_EQ(slider->GetControlView(), dial->GetControlView());

    dialog.SetPort(port);
    dialog.Redraw(nullptr);
    EXPECT_TRUE(ViewTest::MatchesGolden(port, "dialog", 40));
    dialog.SetPort(nullptr);
}

TEST_F(DialogViewTest, ItemsBecomeTheViewsOfTheirKinds)
{
    CDialogView dialog;
    dialog.Open();
    // Eight items make eight views; two of them move into the plate and one control view is added,
    // which leaves 8 - 2 + 1 = 7 here, in item order.
    std::vector<CPlugInView*> views;
    for (CPlugInView* v = dialog.GetFirstSubView(); v != nullptr; v = v->GetNextSibling())
    {
        views.push_back(v);
    }
    // Slider and dial went into the plate; the control view they bind to was made at the end.
    ASSERT_EQ(views.size(), 7u);
    EXPECT_EQ(typeid(*views[6]), typeid(CProcessControlView));
    auto* label = dynamic_cast<CStaticTextView*>(views[1]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "Gain");
    auto* check = dynamic_cast<CCheckBoxView*>(views[2]);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetTitle(), "Bypass");
    auto* picture = dynamic_cast<CPictureView*>(views[3]);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetPictureID(0), 128);
    auto* icon = dynamic_cast<CIconView*>(views[4]);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->GetIcon(), nullptr);
    // A user item gets the base class itself. Comparing typeid is needed, since a dynamic_cast to
    // CPlugInView would accept a view of any kind.
    EXPECT_EQ(typeid(*views[5]), typeid(CPlugInView));
}

TEST_F(DialogViewTest, MissingResourcesAndUnknownItemKindsFailTheOpen)
{
    CDialogView missingDialog;
    missingDialog.SetDialogID(2);
    EXPECT_EQ(DialogErrorOf([&] { missingDialog.Open(); }), kDAEErrNullPointer);

    // This file is opened over the fixture's, and its DLOG 1, the default dialog, is found first.
    // That dialog names item list 129, which neither file has. DLOG 2 names list 130, whose one
    // item has kind 12, a value outside the enum above.
    ViewTest::ResourceFile broken{{
        TestResource{FourCC("DLOG"), 1, DialogResource({0, 0, 50, 50}, 129)},
        TestResource{FourCC("DLOG"), 2, DialogResource({0, 0, 50, 50}, 130)},
        TestResource{FourCC("DITL"), 130, ItemList({Item(12, {0, 0, 10, 10}, "")})},
    }};
    CDialogView missingList;
    EXPECT_EQ(DialogErrorOf([&] { missingList.Open(); }), kDAEErrNullPointer);
    CDialogView badKind;
    badKind.SetDialogID(2);
    EXPECT_EQ(DialogErrorOf([&] { badKind.Open(); }), kDAEErrAssertion);
    CItemListView noList;
    EXPECT_EQ(DialogErrorOf([&] { noList.Open(); }), kDAEErrNullPointer);
}

TEST(ItemBuildingTest, ItemsAreReadWithinTheListOnly)
{
    // The count promises two items but the list ends inside the second one's data.
    auto items = ItemList(
        {Item(kStaticTextItem, {0, 0, 10, 10}, "One"), Item(kStaticTextItem, {0, 0, 10, 10}, "Two")});
    // "Two" has an odd length and is followed by a pad byte. Cutting one byte would take just the
    // padding, so two are cut to reach into the text.
    items.resize(items.size() - 2);
    CItemListView list;
    EXPECT_EQ(DialogErrorOf([&] { BuildItemViews(list, items.data(), items.size()); }), kDAEErrAssertion);

    // A count far beyond the data.
    std::vector<std::uint8_t> header{0x7F, 0xFF};
    // An item list starts with a big-endian word holding the count less one: 0x7FFF promises 32768
    // items, and no byte follows.
    CItemListView empty;
    EXPECT_EQ(DialogErrorOf([&] { BuildItemViews(empty, header.data(), header.size()); }), kDAEErrAssertion);
}

TEST(ItemBuildingTest, OddDataIsPaddedAndRectanglesAreRelativeToTheList)
{
    const auto items = ItemList({Item(kStaticTextItem, {10, 10, 30, 110}, "Odd"),
                                 Item(kStaticTextItem | kDisabled, {40, 10, 60, 110}, "Even")});
    CItemListView list;
    // Item rectangles are offset by the list's top left corner, 5 down and 7 across. The first
    // item's top is 10 + 5 = 15 and its left 10 + 7 = 17; the second's bottom, 60 + 5 = 65, is the
    // bottom of the content bounds.
    list.SetRect({5, 7, 100, 200});
    BuildItemViews(list, items.data(), items.size());
    auto* first = dynamic_cast<CStaticTextView*>(list.GetFirstSubView());
    ASSERT_NE(first, nullptr);
    auto* second = dynamic_cast<CStaticTextView*>(first->GetNextSibling());
    ASSERT_NE(second, nullptr);
    // "Odd" has three bytes and one of padding. A reader that did not skip the padding would start
    // the second item a byte early and miss this text.
    EXPECT_EQ(second->GetText(), "Even");
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_FALSE(second->IsEnabled());
    EXPECT_EQ(first->GetRect().top, 15);
    EXPECT_EQ(first->GetRect().left, 17);
    Rect bounds;
    list.GetContentBounds(bounds);
    EXPECT_EQ(bounds.bottom, 65);
    CItemListView none;
    none.GetContentBounds(bounds);
    EXPECT_TRUE(bounds.top == 0 && bounds.left == 0 && bounds.bottom == 0 && bounds.right == 0);
}

// One item and the exact view class it must become. The reference stays valid in the stored cases
// because type_info objects live until the program ends.
struct ItemCase
{
    const char* name;
    std::uint8_t type;
    std::string data;
    const std::type_info& made;
};

class ItemFactoryTest : public ::testing::TestWithParam<ItemCase>
{
};

TEST_P(ItemFactoryTest, DescriptionsReplaceTheStandardViewOfTextAndControlItems)
{
    const ItemCase& c = GetParam();
    const auto items = ItemList({Item(c.type, {0, 0, 20, 80}, c.data)});
    CItemListView list;
    BuildItemViews(list, items.data(), items.size());
    ASSERT_NE(list.GetFirstSubView(), nullptr);
    EXPECT_EQ(typeid(*list.GetFirstSubView()), c.made);
}

// A text that starts with '!' and forms a valid layout replaces the standard view of a text or
// control item. Icon items do not read it, and a text that fails as a layout falls back to the
// standard view, as the slider without its further lists does. ButtonLayout and ButtonLayoutShort
// both end as CButtonView, one from its layout and one as an ordinary button, so this table cannot
// tell them apart; AButtonLayoutNeedsTitleMinimumMaximumAndValue does.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemFactoryTest,
    ::testing::Values(
        ItemCase{"PlateOnText", kStaticTextItem, "!Background (('bk01' plate))", typeid(CCustomView)},
        ItemCase{"PlateOnEditText", kEditTextItem, "!Background (('bk01' plate))", typeid(CCustomView)},
        ItemCase{"PlateOnIconIsNotRead", kIconItem, "!Background (('bk01' plate))", typeid(CIconView)},
        ItemCase{"CheckBox", kCheckBoxItem, "Bypass", typeid(CCheckBoxView)},
        ItemCase{"Button", kButtonItem, "OK", typeid(CButtonView)},
        ItemCase{"ResourceControl", kResControlItem, ResourceIDData(300), typeid(CResControlView)},
        ItemCase{"SliderWithoutItsListIsText", kStaticTextItem, "!Slider (('sl01'))",
                 typeid(CStaticTextView)},
        ItemCase{"ButtonLayout", kButtonItem, "!Button (('bt01') (\"OK\" 0 1 0))", typeid(CButtonView)},
        ItemCase{"ButtonLayoutShort", kButtonItem, "!Button (('bt01') (\"OK\" 0 1))", typeid(CButtonView)},
        ItemCase{"DisabledPicture", kPictureItem | kDisabled, ResourceIDData(128), typeid(CPictureView)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogViewTest, AResourceControlTakesTheControlsSizeAtTheViewsPlace)
{
    OffscreenPort port(100, 60);
    // The item's own rectangle is 2 by 2, so its size cannot be mistaken for that of CNTL 300,
    // which is 20 high and 60 wide. From top 10 and left 20 the view must reach bottom 30 and
    // right 80.
    const auto items = ItemList({Item(kResControlItem, {10, 20, 12, 22}, ResourceIDData(300)),
                                 Item(kCheckBoxItem, {30, 20, 46, 90}, "Bypass")});
    CItemListView list;
    list.SetRect({0, 0, 60, 100});
    BuildItemViews(list, items.data(), items.size());
    auto* control = dynamic_cast<CResControlView*>(list.GetFirstSubView());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetTitle(), "");
    EXPECT_EQ(control->GetResourceID(), 300);
    list.SetPort(port);
    const Rect r = control->GetRect();
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_EQ(r.right, 80);

    auto* check = dynamic_cast<CCheckBoxView*>(control->GetNextSibling());
    ASSERT_NE(check, nullptr);
    // After SetPort the control exists but stays hidden; the first Redraw makes it visible.
    EXPECT_FALSE(IsControlVisible(check->GetControl()));
    list.Redraw(nullptr);
    EXPECT_TRUE(IsControlVisible(check->GetControl()));
    check->MoveBy(10, 5);
    Rect bounds;
    GetControlBounds(check->GetControl(), &bounds);
    EXPECT_EQ(bounds.left, 30);
    EXPECT_EQ(bounds.top, 35);
    list.SetPort(nullptr);
    // A Mac control lives in a window, so taking the port away takes the control too.
    EXPECT_EQ(check->GetControl(), nullptr);
}

} // namespace

namespace
{

// Calls CreateViewFromItem directly, because through BuildItemViews a rejected layout would still
// give an ordinary button.
TEST(MacControlLayoutTest, AButtonLayoutNeedsTitleMinimumMaximumAndValue)
{
    struct Case
    {
        const char* text;
        bool made;
    };
    // Exactly four values are accepted: three or five give no view, and neither does a number
    // where the title belongs.
    for (const Case& c :
         {Case{"!Button (('bt01') (\"OK\" 0 1 0))", true}, Case{"!Button (('bt01') (\"OK\" 0 1))", false},
          Case{"!Button (('bt01') (\"OK\" 0 1 0 5))", false}, Case{"!CheckBox (('cb01') (1 0 1 0))", false}})
    {
        const auto item = Item(kButtonItem, {0, 0, 20, 60}, c.text);
        bool handled = false;
        CPlugInView* view = CreateViewFromItem(item.data(), handled);
        EXPECT_EQ(view != nullptr, c.made) << c.text;
        if (auto* button = dynamic_cast<CMacControlView*>(view))
        {
            EXPECT_EQ(button->GetTitle(), "OK");
            EXPECT_EQ(button->GetMaximum(), 1);
        }
        delete view;
    }
}

TEST_F(DialogViewTest, AnIconLoadsOncePerIdAndGoesWithMinusOne)
{
    CIconView icon;
    icon.SetIconID(128);
    Handle first = icon.GetIcon();
    ASSERT_NE(first, nullptr);
    icon.SetIconID(128);
    EXPECT_EQ(icon.GetIcon(), first);
    icon.SetIconID(-1);
    EXPECT_EQ(icon.GetIcon(), nullptr);
    icon.SetIconID(999); // missing: an empty icon view
    EXPECT_EQ(icon.GetIcon(), nullptr);
}

// An effect process with the layer's own view: a dialog of its dialog resource (-1), whose slider
// shows control 2, 'Mode'.
class CDialogEffectProcess : public CEffectProcess
{
public:
    CDialogEffectProcess()
    {
        // Controls are numbered from 1 in the order they are added. Bypass must come first to be
        // control 1 for SetBypassControl, and 'Mode' second to be the control 2 used below.
        AddControl(new CPluginControl_OnOff(FourCC("bypa"), "Bypass", 0, 1, nullptr, nullptr));
        AddControl(new CPluginControl_Discrete(FourCC("Mode"), "Mode", 0, 3, 0, 0));
        SetBypassControl(1);
    }
};

std::vector<TestResource> EffectDialogResources()
{
    return {
        TestResource{FourCC("DLOG"), -1, DialogResource({40, 100, 140, 260}, 200)},
        TestResource{FourCC("DITL"), 200,
                     ItemList({Item(kStaticTextItem, {10, 10, 30, 110}, "!Slider (('sl01') ('Mode') ())")})},
        TestResource{FourCC("ppat"), 1000,
                     MakeCheckerPNG(2, 2, {0x8888, 0x8888, 0x8888}, {0x9999, 0x9999, 0x9999})},
    };
}

TEST(EffectProcessDialogTest, TheInstancesViewIsTheDialogOfItsResourceAndShowsItsControls)
{
    ProToolsStandIn::CProToolsHost host;
    // Locals are destroyed in reverse order: the process first, then the plug-in, its bundle and
    // the host, so what an object depends on outlives it.
    CTestBundleOnDisk bundle(EffectDialogResources());
    CScopedPlugIn plugIn(bundle.Bundle(), new CTestProcessGroup());
    ASSERT_EQ(plugIn.result, 0);
    // Whatever file the host has current, the dialog comes from the bundle's.
    UseResFile(0);
    CDialogEffectProcess process;
    process.Initialize();
    Rect rect{1, 2, 3, 4};
    process.GetViewRect(&rect);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 100);
    EXPECT_EQ(rect.right, 160);
    auto* slider = dynamic_cast<CControlEditor*>(GetTopViewOf(process.GetView())->FindSubView(FourCC("sl01")));
    ASSERT_NE(slider, nullptr);

    // With a port the slider shows control 2 and is found at its place.
    OffscreenPort port(160, 100);
    process.SetControlValue(2, LongToControlValue(2, 0, 3));
    process.SetViewPort(reinterpret_cast<OpaqueGrafPtr*>(port.Get()));
    EXPECT_EQ(ControlValueToLong(slider->GetValue(), 0, 3), 2);
    // -1 is neither a control number nor the 0 that stands for no control, so a call that wrote
    // nothing would be noticed.
    SInt32 index = -1;
    // A Point is v, h. Row 20, column 50 is inside the slider's {10, 10, 30, 110}; row 60 in the
    // second lookup is below it. A miss is no error: the call returns 0 and sets the index to 0.
    EXPECT_EQ(process.GetControlIndexAtPoint(Point{20, 50}, &index), 0);
    EXPECT_EQ(index, 2);
    index = -1;
    EXPECT_EQ(process.GetControlIndexAtPoint(Point{60, 50}, &index), 0);
    EXPECT_EQ(index, 0);

    // The user's edit on the view reaches the control.
    slider->SetValue(LongToControlValue(3, 0, 3));
    EXPECT_EQ(ControlValueToLong(process.GetControl(2)->GetValue(), 0, 3), 3);
    // A highlight request of the host reaches the view that shows the control.
    EXPECT_EQ(process.SetControlHighlight(2, true, 4, 5, "text"), 0);
    SInt16 on = 0;
    SInt16 first = 0;
    EXPECT_EQ(process.GetControlHighlight(2, &on, &first), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(first, 4);

    // Without the port the view lets go of the control.
    process.SetViewPort(nullptr);
    // The last lookup left 0 here and 0 is expected again, so without this reset the check would
    // pass on an unwritten index.
    index = -1;
    EXPECT_EQ(process.GetControlIndexAtPoint(Point{20, 50}, &index), 0);
    EXPECT_EQ(index, 0);
    process.Shutdown();
}

TEST(EffectProcessDialogTest, WithoutItsDialogResourceTheInstanceDoesNotInitialise)
{
    ProToolsStandIn::CProToolsHost host;
    CTestBundleOnDisk bundle({TestResource{FourCC("DLOG"), 1, DialogResource({0, 0, 10, 10}, 200)}});
    CScopedPlugIn plugIn(bundle.Bundle(), new CTestProcessGroup());
    // The plug-in itself starts; what fails is the instance. The bundle has DLOG 1 but not the -1
    // that the process asks for, so Initialize throws and leaves no view behind.
    ASSERT_EQ(plugIn.result, 0);
    CDialogEffectProcess process;
    EXPECT_EQ(DialogErrorOf([&] { process.Initialize(); }), kDAEErrNullPointer);
    EXPECT_EQ(process.GetView(), nullptr);
}

} // namespace
