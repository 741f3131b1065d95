// File attributes of skin elements: paths from the root folder and look-ups of derived names.

#include "SkinParserTestSupport.h"

namespace SkinParserTest
{
namespace
{

using Velto::AppEngine::CNamePartList;
using Velto::Containers::CNamedAttributes;

CNamePartList PartList(std::initializer_list<const char*> parts)
{
    CNamePartList list;
    list.SetSize(static_cast<int>(parts.size()), false);
    int i = 0;
    for (const char* part : parts)
        list[i++] = part;
    return list;
}

std::string Taken(char* path)
{
    std::string text = path != nullptr ? path : "(null)";
    delete[] path;
    return text;
}

// A reader whose root folder is the skin folder: set through a public state, as nested skins get it.
struct CFilesFixture
{
    CSkinFolder folder;
    CMemMessageLog log;
    CSkinParser parser{&log};

    CFilesFixture()
    {
        const std::string main = folder.Write("main.xml", "<SKIN><GRAB/></SKIN>");
        parser.SetElementStartHandler("GRAB", new CRecordingStart("GRAB", events, [this](const IConstNamedAttributes&) {
                                          root = parser.GetRootFolder();
                                          return true;
                                      }));
        parser.ParseFile(main.c_str());
    }
    // Look-ups run while the root folder is set, as element handlers run them.
    template <class F> std::string During(F&& f)
    {
        std::string answer;
        parser.SetElementStartHandler("LOOK", new CRecordingStart("LOOK", events, [&](const IConstNamedAttributes&) {
                                          answer = f();
                                          return true;
                                      }));
        parser.ParseFile((folder.Path() + "look.xml").c_str());
        return answer;
    }

    std::vector<std::string> events;
    std::string root;
};

TEST(SkinParserFiles, AttributesBecomePathsFromTheRootFolder)
{
    CFilesFixture f;
    f.folder.Write("look.xml", "<LOOK/>");
    f.folder.Write("knob_pushed.png", "x");
    EXPECT_EQ(f.root, f.folder.Path());
    const std::string dir = f.folder.Path();

    CNamedAttributes image;
    image.SetValue("image", "knob.png");
    image.SetValue("abs", "/abs\\folder//k.png");
    image.SetValue("dotted", "skin.d/knob");
    EXPECT_EQ(f.During([&] { return Taken(f.parser.GetFileAttribute(image, "image", "_mask", "_mask")); }), dir + "knob_mask.png");
    EXPECT_EQ(f.During([&] { return Taken(f.parser.GetFileAttribute(image, "image", "_mask", nullptr)); }), "(null)");
    EXPECT_EQ(f.During([&] { return Taken(f.parser.GetFileAttribute(image, "abs", nullptr, nullptr)); }), "/abs/folder/k.png");
    // The extension is looked for in the file name only: a '.' in a folder name is no extension.
    EXPECT_EQ(f.During([&] { return Taken(f.parser.GetFileAttribute(image, "dotted", "_mask", "_mask")); }), dir + "skin.d/knob");

    // image_pushed when present; else knob_pushed.png when it exists; else nothing.
    EXPECT_EQ(f.During([&] { return Taken(f.parser.FindFileAttribute(image, PartList({"image", "_pushed"}))); }), dir + "knob_pushed.png");
    EXPECT_EQ(f.During([&] { return Taken(f.parser.FindFileAttribute(image, PartList({"image", "_hover"}))); }), "(null)");
    CNamedAttributes withPushed(image);
    withPushed.SetValue("image_pushed", "p.png");
    EXPECT_EQ(f.During([&] { return Taken(f.parser.FindFileAttribute(withPushed, PartList({"image", "_pushed"}))); }), dir + "p.png");
    EXPECT_EQ(f.During([&] { return Taken(f.parser.GetFileAttributeByParts(withPushed, PartList({"image", "_pushed"}))); }), dir + "p.png");

    // Suffix parts: image_hover_pushed, then knob_hover_pushed.png, knob_pushed.png.
    EXPECT_EQ(f.During([&] { return Taken(f.parser.FindFileAttributeWithSuffixes(image, PartList({"image"}), PartList({"_hover", "_pushed"}))); }),
              dir + "knob_pushed.png");
    EXPECT_EQ(f.During([&] { return Taken(f.parser.FindExistingFileAttribute(image, PartList({}))); }), "(null)");
}

TEST(SkinParserFiles, ExistenceAnswersAreCachedUntilCleared)
{
    CFilesFixture f;
    const std::string path = f.folder.Path() + "later.png";
    EXPECT_FALSE(f.parser.FileExists(path.c_str()));
    f.folder.Write("later.png", "x");
    EXPECT_FALSE(f.parser.FileExists(path.c_str()));
    f.parser.ClearFileCache();
    EXPECT_TRUE(f.parser.FileExists(path.c_str()));
    EXPECT_FALSE(f.parser.FileExists(""));
    EXPECT_FALSE(f.parser.FileExists(nullptr));
}

} // namespace
} // namespace SkinParserTest
