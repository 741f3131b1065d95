// The product's window on a real display (a private Xvfb server, no window manager, nothing
// answering for the user): a product instance's GUI made as the bundles make it, with the factory
// skin and about box, in a titled window. Its dialogs, opened through the product's own menu with
// real clicks (XTest) or through the product's own calls, stay on screen, owned by the product's
// window, until the user clicks their button; the click ends them with the button's answer.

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
#include "audio/plugin/ProcessorIOMap.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/pluginhost/gui/AudioPluginIOWindow.h"
#include "audio/pluginhost/gui/LoadAudioPluginActionFactory.h"
#include "gui/CustomWidget.h"
#include "gui/DropDownDialog.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/X11Bridge.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/foundation/FoundationTesting.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "product/ProductIdentity.h"
#include "gui/mac/DesktopTestSupport.h"
#include "support/X11User.h"
#include "support/XvfbFixture.h"

namespace ProductModalWindowsX11Tests
{
namespace
{

namespace fs = std::filesystem;
using namespace Velto;
using namespace TessellarTest;
using AppKitStandIn::CX11Bridge;

constexpr int kScreenWidth = 1400;
constexpr int kScreenHeight = 800;

std::string Picture(const std::string& name)
{
    return fs::path(TESSELLAR_FIXTURES_DIR).parent_path().append(name).string();
}

// What the user does with the dialog of the modal run: looks at it after half a second, then
// answers. The answer is a button's title, or, for the about box (whose button is the skin's), a
// click at the middle of its lowest part, moving up until the box goes.
struct SSeen
{
    bool mapped = false;
    bool ownedByProduct = false;
    std::string type;
    std::string title;
    bool answered = false;
};

std::unique_ptr<CTimerScript> AnswerDialog(CX11User& user, NSWindow* product, const std::string& button,
                                           SSeen& seen, const std::string& picture)
{
    auto firstSeen = std::make_shared<double>(0.0);
    auto tries = std::make_shared<int>(0);
    return std::make_unique<CTimerScript>(
        NSModalPanelRunLoopMode, 0.05,
        [&user, product, button, &seen, firstSeen, tries, picture](double) -> bool
        {
            NSWindow* modal = NSApp->modalWindow();
            if (modal == nullptr)
                return true;
            const double now = CFAbsoluteTimeGetCurrent();
            if (*firstSeen == 0.0)
                *firstSeen = now;
            if (now - *firstSeen < 0.5)
                return true;
            const Window x = CX11Bridge::GetXWindow(modal);
            if (!seen.answered)
            {
                seen.mapped = user.IsMapped(x);
                seen.ownedByProduct = user.TransientFor(x) == CX11Bridge::GetXWindow(product);
                const std::vector<std::string> types = user.AtomNames(x, "_NET_WM_WINDOW_TYPE");
                seen.type = types.empty() ? "" : types.front();
                seen.title = user.Text(x, "_NET_WM_NAME");
                CXvfbServer::SaveScreenshot(user.Get(), Picture("product_modal_" + picture + ".png").c_str());
                seen.answered = true;
            }
            int screenX = 0;
            int screenY = 0;
            if (!button.empty())
            {
                NSButton* found = FindButton(modal->contentView(), button);
                if (found == nullptr)
                {
                    ADD_FAILURE() << "no button " << button;
                    NSApp->abortModal();
                    return false;
                }
                ScreenCentre(found, screenX, screenY);
                user.ClickAt(screenX, screenY);
                return false;
            }
            const NSRect content = modal->contentRectForFrameRect(modal->frame());
            const int up = 4 + 6 * (*tries)++;
            if (up > content.size.height / 2)
            {
                ADD_FAILURE() << "no click near the bottom closed the window";
                NSApp->abortModal();
                return false;
            }
            ContentOnScreen(modal, content.size.width / 2, content.size.height - up, screenX, screenY);
            user.ClickAt(screenX, screenY);
            return true;
        });
}

// Picks the item of the product's menu by its title, with a real click where it shows.
std::unique_ptr<CTimerScript> PickFromMenu(CX11User& user, const std::string& title, bool& picked)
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
        gui->Show(true);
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

void ExpectADialogOfTheProduct(const SSeen& seen)
{
    EXPECT_TRUE(seen.answered) << "the dialog never showed";
    EXPECT_TRUE(seen.mapped) << "the dialog was gone within half a second";
    EXPECT_TRUE(seen.ownedByProduct) << "the dialog is the product window's";
    EXPECT_EQ(seen.type, "_NET_WM_WINDOW_TYPE_DIALOG");
}

TEST_F(ProductWindowOnDisplay, AboutAndGlobalSettingsFromTheMenuStayUntilTheirButtonIsClicked)
{
    {
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "", seen, "about");
        FromTheMenu("About");
        ExpectADialogOfTheProduct(seen);
        EXPECT_EQ(seen.title, "About Tarnwick's Tessellar");
        EXPECT_EQ(NSApp->modalWindow(), nullptr);
    }
    {
        const char* saved = settings->GetDataPath().GetGlobalSettingsFilePath();
        ASSERT_NE(saved, nullptr);
        fs::remove(saved);
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "Ok", seen, "global_settings");
        FromTheMenu("Global Settings...");
        ExpectADialogOfTheProduct(seen);
        EXPECT_EQ(seen.title, "Tarnwick's Tessellar Global Settings");
        EXPECT_TRUE(fs::exists(saved)) << "Ok saved the global settings";
    }
    {
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "Cancel", seen, "preset_settings");
        FromTheMenu("Preset Settings...");
        ExpectADialogOfTheProduct(seen);
    }
    CXvfbServer::SaveScreenshot(user->Get(), Picture("product_modal_after.png").c_str());
    EXPECT_TRUE(user->IsMapped(CX11Bridge::GetXWindow(Product()))) << "the product's window stays";
}

TEST_F(ProductWindowOnDisplay, AnAlertTheShellChoiceAndTheAudioIOWindowGoThroughTheSameModalRun)
{
    {
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "OK", seen, "alert");
        GUI::OSXGUIUtils::ShowInfoMessage(Product(), "The preset was saved.", "Tarnwick's Tessellar");
        ExpectADialogOfTheProduct(seen);
        EXPECT_EQ(seen.title, "Tarnwick's Tessellar");
    }
    {
        GUI::Dialogs::CDropDownDialog dialog;
        dialog.SetTitle("VST Plug-In Shell - Select");
        dialog.SetMessage("Please select the plug-in to insert:");
        dialog.AddItem("Synth");
        dialog.AddItem("Delay");
        ASSERT_TRUE(dialog.Create(Product()));
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "Ok", seen, "shell_choice");
        int index = -1;
        EXPECT_TRUE(dialog.Run(index)) << "Ok confirms";
        EXPECT_EQ(index, 0);
        ExpectADialogOfTheProduct(seen);
    }
    {
        Audio::DSP::CProcessorIOMap map;
        Audio::PluginHost::CAudioPluginIOWindow io(map, nullptr, 2, 2);
        io.SetTitle("Ping Pong Pan Audio I/O");
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "Cancel", seen, "audio_io");
        EXPECT_FALSE(io.ShowModal(content.get())) << "Cancel answers no";
        ExpectADialogOfTheProduct(seen);
        EXPECT_EQ(seen.title, "Ping Pong Pan Audio I/O");
    }
}

} // namespace
} // namespace ProductModalWindowsX11Tests
