/*
 * Creates the about dialog from small skin files and checks its title, texts, size, closing and
 * failure. Product info and extra variables are set before Create, which loads the skin and
 * replaces the $...$ names in it. The test skin exposes the results as string objects, and the
 * tests read them back from the skin's model by id.
 */
#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/model/SkinModel.h"
#include "appengine/ui/GUISkinAboutDialog.h"
#include "datamodel/Action.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace GUISkinAboutDialogTest
{

using Velto::AppEngine::CGUISkinAboutDialog;
using Velto::Core::C2DSize;

// Closes the file before returning, because the stream is a temporary of the statement above the
// return. The dialog gets only the path and reads the file when it is created.
std::string WriteAboutSkin(const std::string& name, const std::string& text)
{
    const auto path = TessellarTest::ProcessTempPath("about-" + name + ".xml");
    std::ofstream(path) << text;
    return path.string();
}

// The skin publishes the variables it was given as strings, and its size follows "size".
const char* const kAboutSkin = R"(<?xml version="1.0"?>
<SKIN background_color="#203040" margin="4">
  <MODEL>
    <STRING id="name" default="$SOFTWARE_NAME$" exposed="true"/>
    <STRING id="version" default="$SOFTWARE_VERSION$" exposed="true"/>
    <STRING id="copyright" default="$SOFTWARE_COPYRIGHT$" exposed="true"/>
    <STRING id="comment" default="$SOFTWARE_COMMENT$" exposed="true"/>
    <STRING id="extra" default="$EXTRA$" exposed="true"/>
    <PARAM id="size" min="10" max="200" default="40" exposed="true"/>
  </MODEL>
  <BOX id="box" color="#FF0000" width="60" height="30"/>
</SKIN>
)";

// Registers the elements the test skin uses and holds the pool. Tests declare it before the
// dialog, so the dialog is destroyed first and the pool is drained last.
struct AboutScene
{
    AboutScene()
    {
        TessellarTest::RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
    }
    ~AboutScene() { pool->drain(); }

    std::string Text(CGUISkinAboutDialog& about, const char* id)
    {
        auto* text = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCaptureString>(
            about.GetSkinWidget().GetSkinUI().GetSkinModel().GetObjects(), id, false);
        return text != nullptr && text->GetValue() != nullptr ? text->GetValue() : "<none>";
    }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
};

TEST(GUISkinAboutDialog, TheSkinGetsTheProductTextsAndTheTitleNamesTheProduct)
{
    AboutScene scene;
    const std::string path = WriteAboutSkin("texts", kAboutSkin);
    CGUISkinAboutDialog about(path.c_str());
    // Has to come before Create: the texts are put in while the skin is loaded. The same holds for
    // the extra variable below.
    about.SetProductInfo(
        Velto::DataModel::Objects::CProductInfo("Vendor", "Tessellar", "1.2.3", "(c) Us", "Hosts"));
    about.SetVariable("EXTRA", "more");
    ASSERT_TRUE(about.Create(nullptr));
    EXPECT_STREQ(about.GetTitle(), "About Tessellar");
    EXPECT_EQ(scene.Text(about, "name"), "Tessellar");
    EXPECT_EQ(scene.Text(about, "version"), "1.2.3");
    EXPECT_EQ(scene.Text(about, "copyright"), "(c) Us");
    EXPECT_EQ(scene.Text(about, "comment"), "Hosts");
    EXPECT_EQ(scene.Text(about, "extra"), "more");
    // The panel's content is the skin's size.
    EXPECT_EQ(about.GetContentWidget()->GetSize(), about.GetSkinWidget().GetSize());
}

// No product info is set. The names in the skin are still replaced, by empty texts, and the title
// keeps the blank after "About".
TEST(GUISkinAboutDialog, EmptyProductInfoGivesABareTitleAndEmptyTexts)
{
    AboutScene scene;
    const std::string path = WriteAboutSkin("empty", kAboutSkin);
    CGUISkinAboutDialog about(path.c_str());
    ASSERT_TRUE(about.Create(nullptr));
    EXPECT_STREQ(about.GetTitle(), "About ");
    EXPECT_EQ(scene.Text(about, "name"), "");
    EXPECT_EQ(scene.Text(about, "comment"), "");
}

TEST(GUISkinAboutDialog, CloseWindowClosesOnlyAfterTheRunningEvent)
{
    AboutScene scene;
    const std::string path = WriteAboutSkin("close", kAboutSkin);
    CGUISkinAboutDialog about(path.c_str());
    ASSERT_TRUE(about.Create(nullptr));
    // The skin text does not declare this action; the dialog adds it to the skin's objects under
    // this id.
    auto* close = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstAction>(
        about.GetSkinWidget().GetSkinUI().GetSkinModel().GetObjects(), "CloseWindow", false);
    ASSERT_NE(close, nullptr);
    // Only requests the closing. The action belongs to the skin that closing would take down, so
    // the window has to survive until the call has returned.
    close->Execute();
    EXPECT_NE(about.GetHandle(), nullptr) << "not closed from inside the action";
    // Runs the posted work, which is where the window really closes and the handle becomes null.
    NSApp->standInRunPending();
    EXPECT_EQ(about.GetHandle(), nullptr);
}

TEST(GUISkinAboutDialog, AResizedSkinResizesTheContent)
{
    AboutScene scene;
    const std::string path = WriteAboutSkin("resize", kAboutSkin);
    CGUISkinAboutDialog about(path.c_str());
    ASSERT_TRUE(about.Create(nullptr));
    // The content follows within this call; no pending work has to run before the check.
    about.GetSkinWidget().SetSize(C2DSize(123, 77));
    EXPECT_EQ(about.GetContentWidget()->GetSize(), C2DSize(123, 77));
}

// A skin that cannot be read makes Create return false and leaves no window behind.
TEST(GUISkinAboutDialog, AMissingSkinFailsTheCreation)
{
    AboutScene scene;
    CGUISkinAboutDialog about("/nonexistent/about.xml");
    // Turns off the report that a failing load would otherwise produce.
    about.GetSkinWidget().SetShowLoadingReport(false);
    EXPECT_FALSE(about.Create(nullptr));
    EXPECT_EQ(about.GetHandle(), nullptr);
}

} // namespace GUISkinAboutDialogTest
