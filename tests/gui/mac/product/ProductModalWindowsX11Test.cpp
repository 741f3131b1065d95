// The product's window on a real display (a private Xvfb server, no window manager, nothing
// answering for the user): a product instance's GUI made as the bundles make it, with the factory
// skin and about box, in a titled window. Its dialogs, opened through the product's own menu with
// real clicks (XTest) or through the product's own calls, stay on screen, owned by the product's
// window, until the user clicks their button; the click ends them with the button's answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ProductWindowOnDisplay.h"
#include "audio/plugin/ProcessorIOMap.h"
#include "audio/pluginhost/gui/AudioPluginIOWindow.h"
#include "gui/DropDownDialog.h"
#include "gui/mac/OSXGUIUtils.h"

namespace ProductModalWindowsX11Tests
{
namespace
{

using namespace ProductWindowTests;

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
    // Where it showed on the screen (its content, top-down).
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The answer that presses Escape (on the keyboard, wherever the server sends it).
const char* const kEscape = "<Escape>";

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
                user.Geometry(x, seen.left, seen.top, seen.width, seen.height);
                CXvfbServer::SaveScreenshot(user.Get(), Picture("product_modal_" + picture + ".png").c_str());
                seen.answered = true;
            }
            int screenX = 0;
            int screenY = 0;
            if (button == kEscape)
            {
                // Once; should the box stay, it is ended after a while so that the test goes on.
                if (*tries == 0)
                    user.Type(XK_Escape);
                if (++*tries < 100)
                    return true;
                ADD_FAILURE() << "Escape left the dialog open";
                NSApp->abortModal();
                return false;
            }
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

// Escape answers a message box as its close box does, whatever its buttons: a box of one button
// (an error, a notice) goes too; a "Cancel" button takes it where there is one.
TEST_F(ProductWindowOnDisplay, EscapeClosesAMessageBoxAndPressesItsCancelButton)
{
    struct Case
    {
        std::vector<const char*> buttons;
        int answer;
    };
    const Case cases[] = {
        {{"OK"}, -1},
        {{"Save", "Discard"}, -1},
        {{"OK", "Cancel"}, 1},
    };
    for (const Case& c : cases)
    {
        GUI::CMessageBoxParams box;
        box.title = "Tarnwick's Tessellar";
        box.text = "The preset could not be saved.";
        box.buttonCount = static_cast<std::int32_t>(c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i)
            box.buttons[i] = c.buttons[i];
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), kEscape, seen, "escape");
        EXPECT_EQ(GUI::OSXGUIUtils::ShowMessageBox(box), c.answer) << c.buttons.size() << " buttons";
        EXPECT_TRUE(seen.answered);
        EXPECT_EQ(NSApp->modalWindow(), nullptr);
    }
}

// Dialogs open over the window they belong to, wherever it was moved: the about box, the
// settings, a message box; one taller than the room above and below it stays on the screen with
// its title bar.
TEST_F(ProductWindowOnDisplay, DialogsOpenOverTheProductsWindowInsideTheScreen)
{
    const auto productPlace = [this](int& left, int& top, int& width, int& height)
    { user->Geometry(CX11Bridge::GetXWindow(Product()), left, top, width, height); };
    const auto expectOver = [&](const SSeen& seen, const char* what)
    {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        productPlace(left, top, width, height);
        ASSERT_TRUE(seen.answered) << what;
        const int screenWidth = DisplayWidth(user->Get(), DefaultScreen(user->Get()));
        const int screenHeight = DisplayHeight(user->Get(), DefaultScreen(user->Get()));
        EXPECT_NEAR(seen.left + seen.width / 2, left + width / 2, 2) << what << " centred across the window";
        EXPECT_GE(seen.left, 0) << what;
        EXPECT_LE(seen.left + seen.width, screenWidth) << what;
        // Its title bar on the screen, and its middle over the window's as far as the screen allows.
        EXPECT_GE(seen.top, static_cast<int>(NSWindow::kTitleBarHeight)) << what;
        const int wanted = std::clamp(top + height / 2 - seen.height / 2, static_cast<int>(NSWindow::kTitleBarHeight),
                                      std::max(static_cast<int>(NSWindow::kTitleBarHeight), screenHeight - seen.height));
        EXPECT_NEAR(seen.top, wanted, 2) << what;
    };
    // Moved towards the lower right, as far as the screen lets the skin's window go.
    window->SetPosition(Core::C2DPoint(150, 260));
    ASSERT_TRUE(Settle(
        [&]
        {
            int left = 0;
            int top = 0;
            int width = 0;
            int height = 0;
            productPlace(left, top, width, height);
            return left == 150;
        }));
    {
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "", seen, "about_over");
        FromTheMenu("About");
        expectOver(seen, "the about box");
    }
    {
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "Cancel", seen, "settings_over");
        FromTheMenu("Global Settings...");
        expectOver(seen, "the settings");
    }
    {
        SSeen seen;
        const std::unique_ptr<CTimerScript> answer = AnswerDialog(*user, Product(), "OK", seen, "alert_over");
        GUI::OSXGUIUtils::ShowInfoMessage(Product(), "The preset was saved.", "Tarnwick's Tessellar");
        expectOver(seen, "the message box");
    }
}

} // namespace
} // namespace ProductModalWindowsX11Tests
