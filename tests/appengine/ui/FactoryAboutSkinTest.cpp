// The product's own about box, as the bundles carry it: it loads without a message in its load
// report and shows the product's texts. Its picture is written beside the test for a person to
// look at.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/ui/GUISkinAboutDialog.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/NSWindow.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <filesystem>
#include <string>

namespace FactoryAboutSkinTest
{

const std::string kAboutSkin = std::string(TESSELLAR_FIXTURES_SOURCE_DIR) + "/../../product/data/About/about.xml";

TEST(FactoryAboutSkin, LoadsCleanAndShowsTheProductsTexts)
{
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::AppEngine::CGUISkinAboutDialog about(kAboutSkin.c_str());
    about.GetSkinWidget().SetShowLoadingReport(false);
    about.SetProductInfo(Velto::DataModel::Objects::CProductInfo("Tarnwick Audio", "Tessellar", "1.74",
                                                                 "(c) Tarnwick Audio", "A plug-in host"));
    ASSERT_TRUE(about.Create(nullptr));
    const auto& log = about.GetSkinWidget().GetLog();
    EXPECT_EQ(log.GetMessageCount(Velto::Core::kSeverityError), 0);
    EXPECT_EQ(log.GetMessageCount(Velto::Core::kSeverityWarning), 0);
    EXPECT_STREQ(about.GetTitle(), "About Tessellar");
    const Velto::Core::C2DSize size = about.GetSkinWidget().GetSize();
    EXPECT_GT(size.GetWidth(), 150);
    EXPECT_GT(size.GetHeight(), 100);
    NSApp->standInRunPending();
    ASSERT_NE(about.GetHandle(), nullptr);
    about.GetHandle()->display();
    // Left in the tests' build folder for a person to look at.
    const std::string picture = std::filesystem::path(TESSELLAR_FIXTURES_DIR).parent_path().append("factory-about.png").string();
    EXPECT_TRUE(about.GetHandle()->standInWritePNG(picture.c_str()));
    about.Destroy();
    pool->drain();
}

} // namespace FactoryAboutSkinTest
