// The product's window on a real display (a private Xvfb server, no window manager, nothing
// answering for the user): a product instance's GUI made as the bundles make it, with the factory
// skin and about box, in a titled window. Its dialogs, opened through the product's own menu with
// real clicks (XTest) or through the product's own calls, stay on screen, owned by the product's
// window, until the user clicks their button; the click ends them with the button's answer.

#include <gtest/gtest.h>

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
