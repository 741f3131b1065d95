// The skins catalogue's folders are values: a copy owns every level of its own tree.

#include <gtest/gtest.h>

#include "appengine/plugingui/SkinFile.h"

#include <string>

namespace SkinFolderTests
{
namespace
{

using Velto::Audio::Plugin::CSkinFolder;

// Builds "Skins" with the sub-folders "Dark" and "Light" of three files each, such as Dark1 at
// /skins/Dark1.xml. Each sub-folder is a local of the loop, so the root has to keep a copy of its
// own.
CSkinFolder TwoByThree()
{
    CSkinFolder root("Skins");
    for (const char* name : {"Dark", "Light"})
    {
        CSkinFolder sub(name);
        for (int i = 0; i < 3; ++i)
        {
            const std::string file = std::string(name) + std::to_string(i);
            sub.AddItem(SkinFile(file.c_str(), ("/skins/" + file + ".xml").c_str()));
        }
        root.AddSubFolder(sub);
    }
    return root;
}

TEST(SkinFolder, CopiesAreDeepAndReplaceWhatTheFolderHeld)
{
    EXPECT_STREQ(CSkinFolder(nullptr).GetName(), "") << "a null name is empty";

    const CSkinFolder source = TwoByThree();
    CSkinFolder copy;
    // Assigned to an existing folder instead of being constructed from the source, so that the
    // assignment operator is what runs.
    copy = source;
    EXPECT_STREQ(copy.GetName(), "Skins");
    ASSERT_EQ(copy.GetSubFolders().GetCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto& from = source.GetSubFolders().GetAt(i);
        const auto& to = copy.GetSubFolders().GetAt(i);
        EXPECT_STREQ(to.GetName(), from.GetName());
        ASSERT_EQ(to.GetItems().GetCount(), 3);
        for (int f = 0; f < 3; ++f)
        {
            EXPECT_STREQ(to.GetItems().GetValue(f).name.GetString(), from.GetItems().GetValue(f).name.GetString());
            EXPECT_STREQ(to.GetItems().GetValue(f).path.GetString(), from.GetItems().GetValue(f).path.GetString());
        }
    }
    // Changes an item one level down. A copy that shared its sub-folders with the source would
    // rename the source's Dark1 too.
    copy.GetSubFolder(0).GetItem(1).name = "Renamed";
    EXPECT_STREQ(source.GetSubFolders().GetAt(0).GetItems().GetValue(1).name.GetString(), "Dark1");
    EXPECT_FALSE(copy.IsSameTree(source));

    // Assigning over a fuller folder leaves exactly what the source holds.
    CSkinFolder five("Five");
    for (int i = 0; i < 5; ++i)
        five.AddItem(SkinFile("x", "/x.xml"));
    // With five items and a sub-folder in the target, leftovers of either kind would show in the
    // counts below.
    five.AddSubFolder("Old");
    CSkinFolder one("One");
    one.AddItem(SkinFile("Only", "/only.xml"));
    five = one;
    EXPECT_EQ(five.GetItems().GetCount(), 1);
    EXPECT_EQ(five.GetSubFolders().GetCount(), 0);
    EXPECT_TRUE(five.IsSameTree(one));

    // A folder assigned a copy of its own sub-folder reads it whole.
    CSkinFolder tree = TwoByThree();
    // The source lives inside the target, at index 1, which is "Light". An assignment that emptied
    // the target first would then read a folder it had just destroyed.
    tree = static_cast<const CSkinFolder&>(tree.GetSubFolder(1));
    EXPECT_STREQ(tree.GetName(), "Light");
    EXPECT_EQ(tree.GetItems().GetCount(), 3);
}

// Entries that count themselves, so a test sees every level of a tree go.
struct SCounted
{
    // Copies count as well as default constructions, so a temporary handed to AddItem adds one and
    // takes it off again, and only the entries held by folders remain.
    static inline int alive = 0;
    SCounted() { ++alive; }
    SCounted(const SCounted&) { ++alive; }
    SCounted& operator=(const SCounted&) = default;
    ~SCounted() { --alive; }
    bool operator==(const SCounted&) const { return true; }
};

TEST(SkinFolder, DestroyingATreeDestroysEveryLevel)
{
    {
        // The inner block ends the life of both root and sub before the final count is read.
        Velto::Containers::Folder<SCounted> root("root");
        root.AddItem(SCounted());
        Velto::Containers::Folder<SCounted> sub("sub");
        sub.AddItem(SCounted());
        sub.AddSubFolder("deeper").AddItem(SCounted());
        root.AddSubFolder(sub);
        root.AddSubFolder(sub);
        // One item in root, two in the local sub (its own and the one in "deeper"), and two in
        // each of the two copies root holds: 1 + 2 + 4 = 7.
        EXPECT_EQ(SCounted::alive, 1 + 2 + 2 * 2);
    }
    EXPECT_EQ(SCounted::alive, 0);
}

} // namespace
} // namespace SkinFolderTests
