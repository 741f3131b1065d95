/*
 * Checks a popup that opens a whole panel of editors, built from a dialog resource, over the
 * control it edits. The fixture writes the resources to a file and creates the popup from a layout
 * text naming the dialog and the editors to link. While the panel is open, its slider works on the
 * popup's control; once it closes, the slider is unbound and the panel has no port. Dragging is
 * simulated with a mouse script that is consumed inside MouseDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ViewTestSupport.h"
#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacMouse.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/ItemListView.h"
#include "protools/library/views/SliderControlEditor.h"
#include "protools/library/views/ViewPopupControlEditor.h"

using CarbonStandIn::TestResource;
using ViewTest::DialogResource;
using ViewTest::Item;
using ViewTest::ItemList;
using ViewTest::OffscreenPort;

namespace
{

// The lowest 32-bit value, far from where the drag ends, so it would be noticed if it reached the
// unbound slider.
constexpr SInt32 kPanelLowest = static_cast<SInt32>(0x80000000u);

// The panel: dialog 2, a vertical slider 'big1' of 100 pixels in a 60 x 120 panel.
std::vector<TestResource> PanelResources()
{
    // The dialog refers to its item list by number, so the 200 passed to DialogResource has to
    // match the id of the DITL entry.
    return {
        TestResource{FourCC("DLOG"), 2, DialogResource({0, 0, 120, 60}, 200)},
        TestResource{FourCC("DITL"), 200,
                     ItemList({Item(8, {10, 20, 110, 40}, "!Slider (('big1') ('pnl1') ())")})},
    };
}

class ViewPopupTest : public ::testing::Test
{
protected:
    ViewPopupTest()
    {
        m_top.SetRect({0, 0, 100, 200});
        m_control = new CControlView;
        m_control->SetID(FourCC("gain"));
        m_top.AddSubView(m_control, false);
        const auto item = Item(4, {20, 20, 36, 60}, "!ViewPopup (('vp01' plate) ('gain') (2 'big1' 'miss'))");
        bool handled = false;
        m_popup = dynamic_cast<CViewPopupControlEditor*>(CreateViewFromItem(item.data(), handled));
        // If creation fails the pointer stays null and the first test reports it, instead of the
        // fixture crashing here.
        if (m_popup != nullptr)
        {
            m_top.AddSubView(m_popup, false);
            m_popup->Open();
        }
        m_top.Open();
        m_control->SetValue(0);
        m_top.SetPort(m_port);
    }
    ~ViewPopupTest() override
    {
        CarbonStandIn::ScriptMouseForTesting({});
        m_top.SetPort(nullptr);
    }

    // A member initializer, so the resource file is open and current before the constructor body
    // creates and opens the popup that needs dialog 2.
    ViewTest::ResourceFile m_resources{PanelResources()};
    OffscreenPort m_port{200, 100};
    CCustomView m_top;
    CControlView* m_control;
    CViewPopupControlEditor* m_popup = nullptr;
};

TEST_F(ViewPopupTest, ThePanelIsBuiltAndItsEditorsStayUnboundWhileClosed)
{
    ASSERT_NE(m_popup, nullptr);
    ASSERT_NE(m_popup->GetPanel(), nullptr);
    // Links are numbered in list order: 0 is 'big1' and 1 is 'miss'. An id that matches no editor
    // gives null and does not keep the popup from being built.
    auto* slider = dynamic_cast<CSliderControlEditor*>(m_popup->GetLinkedEditor(0));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetControlView(), nullptr);
    EXPECT_EQ(m_popup->GetLinkedEditor(1), nullptr); // 'miss' is not in the panel
}

TEST_F(ViewPopupTest, ThePanelOpensWithTheLinkedValueUnderTheMouse)
{
    auto* slider = dynamic_cast<CSliderControlEditor*>(m_popup->GetLinkedEditor(0));
    ASSERT_NE(slider, nullptr);
    Rect rect;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    SInt16 fit = 1;
    m_popup->GetPopupRect(rect, {300, 400}, fit);
    const Point value = slider->GetValuePoint();
    // The panel is shifted by the slider's value point, so that this point falls exactly on the
    // mouse at v 300, h 400. The height of 120 is that of the dialog.
    EXPECT_EQ(rect.top, 300 - value.v);
    EXPECT_EQ(rect.left, 400 - value.h);
    EXPECT_EQ(rect.bottom - rect.top, 120);
    EXPECT_EQ(fit, 0);
}

TEST_F(ViewPopupTest, DraggingTheSliderInThePanelEditsThePopupsControl)
{
    auto* slider = dynamic_cast<CSliderControlEditor*>(m_popup->GetLinkedEditor(0));
    ASSERT_NE(slider, nullptr);
    const Point click{28, 40};
    // The top arrow strip ends at 17: the drag stays below it.
    const Point up{18, 40};
    std::vector<SInt32> seen;
    // Samples the control at each mouse step, since the value after the call shows just the end of
    // the drag.
    CarbonStandIn::SetMouseStepHookForTesting([&](std::size_t) { seen.push_back(m_control->GetValue()); });
    CarbonStandIn::ScriptMouseForTesting(
        {{click, true}, {click, true}, {{23, 40}, true}, {up, true}, {up, false}});
    EventRecord e{};
    e.what = 1;
    e.where = click;
    m_top.MouseDown(e);
    // The hook refers to locals of this test, so it must be removed before they go out of scope.
    CarbonStandIn::SetMouseStepHookForTesting(nullptr);
    // The knob (85 pixels of travel) followed the mouse 10 pixels up, passing 5 on the way.
    EXPECT_EQ(m_control->GetValue(), LongToControlValue(ControlValueToLong(0, 0, 85) + 10, 0, 85));
    // The stop at v = 23 is 5 pixels above the click at 28. Finding its value among the samples
    // proves that the control is edited during the drag and not just on release.
    EXPECT_NE(
        std::find(seen.begin(), seen.end(), LongToControlValue(ControlValueToLong(0, 0, 85) + 5, 0, 85)),
        seen.end());
    EXPECT_EQ(slider->GetControlView(), nullptr);
    EXPECT_EQ(m_popup->GetPanel()->GetPort(), nullptr);
    m_control->SetValue(kPanelLowest);
    m_control->UpdateEditors();
    EXPECT_NE(slider->GetValue(), kPanelLowest); // unbound again: the change does not reach it
}

TEST(ViewPopupLayoutTest, TheListGivesTheDialogAndUpToFourLinks)
{
    // Refused are a fifth link, a list without the dialog number in front, and a number where a
    // link id belongs.
    for (const auto& [list, ok] : {std::pair{"(2)", true}, std::pair{"(2 'a001' 'a002' 'a003' 'a004')", true},
                                   std::pair{"(2 'a001' 'a002' 'a003' 'a004' 'a005')", false},
                                   std::pair{"('a001')", false}, std::pair{"(2 3)", false}})
    {
        // No resource file is opened here and the popup is not opened either, so the layout text
        // alone decides whether a view is created.
        const auto item = Item(4, {0, 0, 10, 10}, std::string("!ViewPopup (('vp01') ('gain') ") + list + ")");
        bool handled = false;
        CPlugInView* view = CreateViewFromItem(item.data(), handled);
        EXPECT_EQ(view != nullptr, ok) << list;
        // The view was not added to a parent, so the test frees it; deleting the null of a refused
        // layout does nothing.
        delete view;
    }
}

} // namespace
