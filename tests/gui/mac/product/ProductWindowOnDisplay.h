#pragma once

// The product's window on a real display (a private Xvfb server, no window manager, nothing
// answering for the user): a product instance's GUI made as the bundles make it, with the factory
// skin and about box, in a titled window of the skin's size, key and shown, and a user on a
// connection of their own who acts through the server (XTest).

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/plugingui/PluginGUIFactory.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/pluginhost/gui/LoadAudioPluginActionFactory.h"
#include "gui/CustomWidget.h"
#include "gui/mac/DesktopTestSupport.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/foundation/FoundationTesting.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "product/ProductIdentity.h"
#include "support/X11User.h"
#include "support/XvfbFixture.h"

namespace ProductWindowTests
{

namespace fs = std::filesystem;
using namespace Velto;
using namespace TessellarTest;
using AppKitStandIn::CX11Bridge;

inline std::string Picture(const std::string& name)
{
    return fs::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

// Picks the item of the product's menu by its title, with a real click where it shows.
inline std::unique_ptr<CTimerScript> PickFromMenu(CX11User& user, const std::string& title, bool& picked)
{
    return std::make_unique<CTimerScript>(
        NSEventTrackingRunLoopMode, 0.05,
        [&user, title, &picked](double) -> bool
        {
            NSMenu* menu = NSMenu::standInTrackedMenu();
            if (menu == nullptr)
                return true;
            NSWindow* shown = NSWindow::standInOrderedWindows().back();
            // Rows of 20 pixels, separators of 9, below a 2-pixel edge.
            double top = 2;
            for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
            {
                NSMenuItem* item = menu->itemAtIndex(i);
                if (item->title() == title && !item->isSeparatorItem())
                {
                    int x = 0;
                    int y = 0;
                    ContentOnScreen(shown, 40, top + 10, x, y);
                    user.ClickAt(x, y);
                    picked = true;
                    return false;
                }
                top += item->isSeparatorItem() ? 9 : 20;
            }
            ADD_FAILURE() << "the menu has no " << title;
            user.Type(XK_Escape);
            return false;
        });
}

class ProductWindowOnDisplay : public CXvfbFixture
{
protected:
    void SetUp() override
    {
        const std::string why = m_display.Start("1400x800x24");
        if (why == "Xvfb is not installed")
            GTEST_SKIP() << why;
        ASSERT_TRUE(why.empty()) << why;
        m_name = m_display.GetName();
        root = fs::temp_directory_path() / ("tessellar-product-x11-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "home");
        FoundationStandIn::SetHomeDirectoryForTesting((root / "home").c_str());
        pool = new NSAutoreleasePool();

        const auto& identity = PluginsFilters::GetProductIdentity(PluginsFilters::EProductVariant::kFx);
        settings = std::make_unique<Audio::Plugin::CAudioPluginDllConfig>(&identity.GetPackageInfo(),
                                                                          TESSELLAR_PRODUCT_DATA_DIR);
        Audio::Plugin::CPluginInternalsParams params;
        PluginsFilters::FillPluginInternalsParams(PluginsFilters::EProductVariant::kFx, params);
        // The GUI as the bundles make it: the plug-in GUI with the hosting GUI's slots.
        params.gui = Audio::Plugin::CreatePluginGUI();
        gui = dynamic_cast<Audio::Plugin::CAudioPluginSkinGUI*>(params.gui);
        ASSERT_NE(gui, nullptr);
        gui->SetPollValues(true);
        Audio::PluginHost::RegisterLoadAudioPluginActionFactory(*gui, &gui->GetChangeCommand(), nullptr);
        auto* core = new Audio::Plugin::CAudioPluginInternalsBase(params, *settings);
        plugin = std::make_unique<Audio::Plugin::CAudioPluginFromCore>("TessellarFx", params, core);

        window = std::make_unique<GUI::CFrameWindow>();
        window->SetPosition(Core::C2DPoint(20, 20));
        window->SetSize(Core::C2DSize(400, 300));
        window->SetTitle("Tarnwick's Tessellar - insert 1");
        window->Create(static_cast<NSWindow*>(nullptr));
        content = std::make_unique<GUI::CCustomWidget>(false);
        content->SetSize(Core::C2DSize(400, 278));
        content->Create(*window);
        ASSERT_TRUE(gui->Open(content.get()));
        gui->SetVisible(true);
        const Core::C2DSize size = gui->GetSize();
        content->SetSize(size);
        window->SetVisible(true);
        window->GetHandle()->makeKeyWindow();
        user = std::make_unique<CX11User>(m_name);
        ASSERT_TRUE(Settle([&] { return user->IsMapped(CX11Bridge::GetXWindow(window->GetHandle())); }));
    }

    void TearDown() override
    {
        user.reset();
        if (gui != nullptr)
            gui->Close();
        content.reset();
        window.reset();
        plugin.reset();
        settings.reset();
        if (pool != nullptr)
            pool->drain();
        FoundationStandIn::SetHomeDirectoryForTesting(nullptr);
        std::error_code ignored;
        fs::remove_all(root, ignored);
        CXvfbFixture::TearDown();
    }

    NSWindow* Product() const { return window->GetHandle(); }
    // The chain's parameter as the host sees it (its index is the skin's "dsp.input" number).
    DataModel::ICaptureParam& Param(int index) { return plugin->GetCore().GetHostInputParams()->GetAt(index); }

    // Opens the product's menu as its Menu button does and picks the item with a real click.
    void FromTheMenu(const std::string& title)
    {
        // The menu opens where the pointer is: over the product's window.
        int x = 0;
        int y = 0;
        ContentOnScreen(Product(), 60, 60, x, y);
        user->MoveTo(x, y);
        int turns = 0;
        Settle([&] { return ++turns > 10; }); // the move reaches the window
        bool picked = false;
        const std::unique_ptr<CTimerScript> pick = PickFromMenu(*user, title, picked);
        gui->OpenMenu();
        EXPECT_TRUE(picked) << title;
    }

    fs::path root;
    NSAutoreleasePool* pool = nullptr;
    std::unique_ptr<Audio::Plugin::CAudioPluginDllConfig> settings;
    Audio::Plugin::CAudioPluginSkinGUI* gui = nullptr; // the core's
    std::unique_ptr<Audio::Plugin::CAudioPluginFromCore> plugin;
    std::unique_ptr<GUI::CFrameWindow> window;
    std::unique_ptr<GUI::CCustomWidget> content;
    std::unique_ptr<CX11User> user;
};

} // namespace ProductWindowTests
