/*
 * Checks which native window each combination of style flags produces: its class, its style mask
 * and the state of its zoom button. Every row creates a new window, because the flags are set
 * before creation.
 */
#include <gtest/gtest.h>

#include "gui/GenericWindow.h"
#include "gui/mac/WidgetTestSupport.h"

namespace
{

struct GenericWindowCase
{
    const char* name;
    std::uint32_t flags;
    // True when the native window must be an NSPanel; of the flags in the table, only the floating
    // one asks for that.
    bool panel;
    // Compared as a whole, so an extra style bit fails as surely as a lacking one.
    NSUInteger mask;
    // Hidden and enabled are checked apart: the floating row expects a zoom button that is hidden
    // yet still enabled.
    bool zoomHidden;
    bool zoomEnabled;
};

} // namespace

TEST(GenericWindow, StyleFlagsChooseTheNativeWindow)
{
    using namespace Velto::GUI;
    const GenericWindowCase cases[] = {
        // What a window element without attributes gives.
        {"defaults (55)", kWindowCloseBox | kWindowMinimizeBox | kWindowMaximizeBox | kWindowSystemMenu | kWindowTitleBar,
         false, NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask | NSResizableWindowMask, false,
         true},
        {"floating without maximize", kWindowCloseBox | kWindowMinimizeBox | kWindowTitleBar | kWindowFloating, true,
         NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask | NSUtilityWindowMask, true, true},
        {"titled without maximize", kWindowTitleBar | kWindowCloseBox, false, NSTitledWindowMask | NSClosableWindowMask,
         false, false},
        {"borderless and system menu have no native effect", kWindowBorderless | kWindowSystemMenu, false, 0, false,
         false},
    };
    for (const GenericWindowCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TessellarTest::CPoolScope pool;
        CGenericWindow window;
        EXPECT_EQ(0u, window.GetStyleFlags());
        // Has to come before Create, which picks the window class and mask from the flags.
        window.SetStyleFlags(c.flags);
        ASSERT_TRUE(window.Create(nullptr));
        NSWindow* native = window.GetHandle();
        EXPECT_EQ(c.panel, native->isKindOfClass(NSPanel::classObject()));
        EXPECT_EQ(c.mask, native->styleMask());
        EXPECT_EQ(c.zoomHidden, native->standardWindowButton(NSWindowZoomButton)->isHidden());
        EXPECT_EQ(c.zoomEnabled, native->standardWindowButton(NSWindowZoomButton)->isEnabled());
    }
}
