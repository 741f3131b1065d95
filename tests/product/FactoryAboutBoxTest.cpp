// The factory about box as the plug-in shows it: the product's name and version and the skin's
// name, a Close button that runs the window's close action, and no error or warning in its load
// report. Its picture is written into the build folder for a person to look at.

#include "appengine/model/SkinModel.h"
#include "appengine/ui/HeadlessSkinScene.h"
#include "appengine/ui/GUISkinAboutDialog.h"
#include "audio/dsp/ProductInfo.h"
#include "datamodel/Action.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "platform/appkit/NSWindow.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

TEST(FactoryAboutBox, LoadsCleanlyWithTheProductAndTheSkinNamed)
{
    setenv("TESSELLAR_HEADLESS", "1", 1);
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    {
        const TessellarTest::ReportCapture reports;
        Velto::AppEngine::CGUISkinAboutDialog about(TESSELLAR_PRODUCT_DATA_DIR "/About/about.xml");
        about.SetProductInfo(Velto::DataModel::Objects::CProductInfo("Tarnwick Audio", "Tarnwick's Tessellar", "1.74",
                                                                    "Copyright Tarnwick Audio", ""));
        about.SetVariable("SKIN_NAME", "Tessellar");
        about.SetVariable("SKIN_AUTHOR", "Tarnwick Audio");
        ASSERT_TRUE(about.Create(nullptr));
        EXPECT_STREQ(about.GetTitle(), "About Tarnwick's Tessellar");
        auto* close = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstAction>(
            about.GetSkinWidget().GetSkinUI().GetSkinModel().GetObjects(), "CloseWindow", false);
        EXPECT_NE(close, nullptr);
        const Velto::Core::C2DSize size = about.GetSkinWidget().GetSize();
        EXPECT_GT(size.GetWidth(), 200);
        EXPECT_GT(size.GetHeight(), 100);
        about.GetHandle()->displayIfNeeded();
        const std::string picture =
            std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("factory_about_box.png").string();
        EXPECT_TRUE(about.GetHandle()->standInWritePNG(picture.c_str()));
        about.Destroy();
        EXPECT_TRUE(TessellarTest::Reports().empty()) << TessellarTest::Reports().front();
    }
    pool->drain();
    unsetenv("TESSELLAR_HEADLESS");
}

} // namespace
