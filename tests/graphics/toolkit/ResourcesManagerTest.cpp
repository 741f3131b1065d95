// The per-bundle resource holder: one instance, its purge reaching the picture cache, and the
// cursor cache with shared entries that every clear drops.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../TestPictures.h"
#include "graphics/toolkit/ResourcesManager.h"
#include "gui/Cursor.h"
#include "platform/appkit/AppKit.h"

using Velto::GUI::CCursor;
using Velto::GUI::CResourcesManager;
using Velto::GUI::ICursor;

namespace ResourcesManagerTests
{

int g_loads = 0;

// Stands in for a cursor file reader that understands "*.cur" files.
NSCursor* LoadCursorFile(const char* name)
{
    ++g_loads;
    const std::string text(name);
    if (text.size() < 4 || text.compare(text.size() - 4, 4, ".cur") != 0)
        return nullptr;
    return static_cast<NSCursor*>(NSCursor::crosshairCursor()->retain());
}

std::uint32_t White(int, int, int, int)
{
    return 0xFFFFFFFFu;
}

TEST(ResourcesManager, OneInstanceWhosePurgeReachesThePictureCache)
{
    CResourcesManager& instance = CResourcesManager::GetInstance();
    EXPECT_EQ(&instance, &CResourcesManager::GetInstance());
    // Cursor files give nothing on this platform, and nothing is remembered for them.
    EXPECT_EQ(instance.GetCursor("arrow.cur"), nullptr);
    EXPECT_EQ(instance.GetCursorEntryCount(), 0u);

    const std::string folder = GraphicsTest::MakeScratchFolder("resources-manager");
    const std::string path = folder + "/picture.png";
    ASSERT_TRUE(GraphicsTest::WritePng(GraphicsTest::Snapshot(*GraphicsTest::MakeBitmap(2, 2, &White)), path));
    const std::size_t before = instance.graphicResources.GetImageEntryCount();
    delete instance.graphicResources.GetImage(path.c_str(), nullptr);
    EXPECT_EQ(instance.graphicResources.GetImageEntryCount(), before + 1);
    instance.Clear(false);
    EXPECT_EQ(instance.graphicResources.GetImageEntryCount(), 0u);
}

TEST(ResourcesManager, CachesEachCursorOnceAndDropsThemAtEveryClear)
{
    g_loads = 0;
    NSCursor* native = NSCursor::crosshairCursor();
    const auto retains = native->retainCount();
    {
        CResourcesManager resources(&LoadCursorFile);
        EXPECT_EQ(resources.GetCursor(nullptr), nullptr);
        EXPECT_EQ(resources.GetCursor(""), nullptr);
        EXPECT_EQ(g_loads, 0);

        std::unique_ptr<ICursor> first(resources.GetCursor("cross.cur"));
        std::unique_ptr<ICursor> second(resources.GetCursor("cross.cur"));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(g_loads, 1);
        EXPECT_EQ(second->GetNativeCursor(), native);
        EXPECT_EQ(static_cast<CCursor&>(*first).GetShareCount(), 3); // two callers and the cache

        // Names are compared exactly; a name that gives no cursor is tried again next time.
        std::unique_ptr<ICursor> other(resources.GetCursor("Cross.cur"));
        EXPECT_EQ(g_loads, 2);
        EXPECT_EQ(resources.GetCursor("cross.png"), nullptr);
        EXPECT_EQ(resources.GetCursor("cross.png"), nullptr);
        EXPECT_EQ(g_loads, 4);
        EXPECT_EQ(resources.GetCursorEntryCount(), 2u);

        // A purge keeps pictures still in use but lets every cursor go; the callers' copies live on.
        resources.Clear(false);
        EXPECT_EQ(resources.GetCursorEntryCount(), 0u);
        EXPECT_EQ(static_cast<CCursor&>(*first).GetShareCount(), 2);
        EXPECT_EQ(first->GetNativeCursor(), native);
        std::unique_ptr<ICursor> again(resources.GetCursor("cross.cur"));
        EXPECT_EQ(g_loads, 5);
        EXPECT_EQ(static_cast<CCursor&>(*again).GetShareCount(), 2);
    }
    EXPECT_EQ(native->retainCount(), retains);
}

TEST(Cursor, StandardKindsAndCursorFiles)
{
    std::unique_ptr<CCursor> beam(CCursor::CreateStandard(12));
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->GetNativeCursor(), NSCursor::IBeamCursor());
    std::unique_ptr<CCursor> unknown(CCursor::CreateStandard(99));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetNativeCursor(), NSCursor::arrowCursor());
    EXPECT_EQ(CCursor::CreateFromFile("hand.cur"), nullptr);
    EXPECT_EQ(CCursor::CreateFromFile(nullptr), nullptr);
}

} // namespace ResourcesManagerTests
