// File attributes of skin elements: paths from the root folder and look-ups of derived names; what
// INCLUDE may read.

#include "SkinParserTestSupport.h"
#include "support/LeakCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

// INCLUDE reads regular files inside the skin's own folder and the skin folders it is given:
// nothing outside them however the path gets there, and nothing that is not a plain file (a FIFO
// would block the reader, a folder is no document).
struct SIncludeCase
{
    const char* name;
    const char* file;  // "@DIR@": the skin's folder, "@OUT@": a folder outside it
    bool skinFolders;  // the outside folder given as a skin folder
    std::vector<std::string> messages;
    std::vector<std::string> events;
};

class SkinParserIncludeTest : public testing::TestWithParam<SIncludeCase>
{
};

TEST_P(SkinParserIncludeTest, ReadsOnlyRegularFilesOfTheSkinFolders)
{
    const SIncludeCase& c = GetParam();
    CSkinFolder skin;
    CSkinFolder outside;
    const std::string out = outside.Path();
    outside.Write("x.xml", R"(<ITEM n="outside"/>)");
    skin.Write("sub/ok.xml", R"(<ITEM n="ok"/>)");
    ASSERT_EQ(::symlink((out + "x.xml").c_str(), (skin.Path() + "link.xml").c_str()), 0);
    ASSERT_EQ(::mkfifo((skin.Path() + "fifo").c_str(), 0600), 0);
    Velto::System::CreateFolderTree((skin.Path() + "folder").c_str());
    const std::string outName = out.substr(out.rfind('/', out.size() - 2) + 1);
    std::string file = WithFolder(c.file, skin.Path());
    for (std::size_t at = file.find("@OUT@"); at != std::string::npos; at = file.find("@OUT@"))
        file.replace(at, 5, out);
    for (std::size_t at = file.find("@OUTNAME@"); at != std::string::npos; at = file.find("@OUTNAME@"))
        file.replace(at, 9, outName);
    const std::string main = skin.Write("main.xml", "<SKIN><INCLUDE file=\"" + file + "\"/><ITEM n=\"after\"/></SKIN>");

    CRecorder recorder;
    recorder.Record({"ITEM"});
    if (c.skinFolders)
        recorder.parser.SetSkinFolders({out});
    EXPECT_EQ(recorder.parser.ParseFile(main.c_str()), c.messages.empty());
    std::vector<std::string> expected;
    for (const std::string& message : c.messages)
    {
        std::string text = WithFolder(message, skin.Path());
        for (std::size_t at = text.find("@OUT@"); at != std::string::npos; at = text.find("@OUT@"))
            text.replace(at, 5, out);
        for (std::size_t at = text.find("@OUTNAME@"); at != std::string::npos; at = text.find("@OUTNAME@"))
            text.replace(at, 9, outName);
        expected.push_back(text);
    }
    EXPECT_EQ(recorder.Messages(), expected);
    EXPECT_EQ(recorder.events, c.events);
}

const char* const kOutside = ": a skin may include only files of its own folder or of the skin folders";

INSTANTIATE_TEST_SUITE_P(
    Includes, SkinParserIncludeTest,
    testing::Values(
        SIncludeCase{"InsideTheSkinFolder", "sub/ok.xml", false, {}, {"+ITEM n=ok", "-ITEM", "+ITEM n=after", "-ITEM"}},
        SIncludeCase{"AbsolutePathOutside", "@OUT@x.xml", false, {std::string("E:@OUT@x.xml") + kOutside}, {"+ITEM n=after", "-ITEM"}},
        SIncludeCase{"ParentFolderOutside", "../@OUTNAME@x.xml", false, {std::string("E:@DIR@../@OUTNAME@x.xml") + kOutside}, {"+ITEM n=after", "-ITEM"}},
        SIncludeCase{"LinkLeadingOutside", "link.xml", false, {std::string("E:@DIR@link.xml") + kOutside}, {"+ITEM n=after", "-ITEM"}},
        SIncludeCase{"StandardInput", "/dev/stdin", false, {std::string("E:/dev/stdin") + kOutside}, {"+ITEM n=after", "-ITEM"}},
        SIncludeCase{"FifoInsideTheSkinFolder", "fifo", false, {"E:@DIR@fifo: not a regular file"}, {"+ITEM n=after", "-ITEM"}},
        SIncludeCase{"FolderInsideTheSkinFolder", "folder", false, {"E:@DIR@folder: not a regular file"}, {"+ITEM n=after", "-ITEM"}},
        SIncludeCase{"AGivenSkinFolder", "@OUT@x.xml", true, {}, {"+ITEM n=outside", "-ITEM", "+ITEM n=after", "-ITEM"}}),
    [](const testing::TestParamInfo<SIncludeCase>& info) { return std::string(info.param.name); });

// An INCLUDE of a folder, once handed to the XML library, left memory behind inside it at every
// use: it no longer gets that far.
TEST(SkinParserFiles, IncludingAFolderLeavesNoMemoryBehind)
{
    CSkinFolder skin;
    Velto::System::CreateFolderTree((skin.Path() + "folder").c_str());
    const std::string main = skin.Write("main.xml", R"(<SKIN><REPEAT count="3"><INCLUDE file="folder"/></REPEAT></SKIN>)");
    {
        CRecorder recorder;
        EXPECT_FALSE(recorder.parser.ParseFile(main.c_str()));
        EXPECT_EQ(recorder.Messages().size(), 3u);
    }
    EXPECT_FALSE(TessellarTest::LeaksFound());
}

// A skin opened by a relative path has an absolute folder, so that "$_DIR_$" paths are not joined
// to it twice.
TEST(SkinParserFiles, ASkinOpenedByARelativePathIncludesThroughItsFolder)
{
    CSkinFolder folder;
    folder.Write("skin/parts/a.xml", R"(<ITEM n="a" dir="$_DIR_$"/>)");
    folder.Write("skin/main.xml", R"(<SKIN><INCLUDE file="$_DIR_$parts/a.xml"/><ITEM root="$_DIR_$"/></SKIN>)");
    char* kept = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    CRecorder recorder;
    recorder.Record({"ITEM"});
    const bool parsed = recorder.parser.ParseFile("skin/main.xml");
    EXPECT_EQ(::chdir(kept), 0);
    std::free(kept);
    char* real = ::realpath(folder.Path().c_str(), nullptr);
    const std::string dir = std::string(real) + "/skin/";
    std::free(real);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(recorder.Messages(), std::vector<std::string>{});
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+ITEM dir=" + dir + "parts/ n=a", "-ITEM", "+ITEM root=" + dir, "-ITEM"}));
}

} // namespace
} // namespace SkinParserTest

namespace SkinParserTest
{
namespace
{

using Velto::AppEngine::CDocumentBudget;
using Velto::AppEngine::CSkinFileRule;

// The rule every file a skin names follows, decided on the file that is opened: inside the skin's
// folder or a skin folder, whatever ".." or links the name goes through, and a regular file.
TEST(SkinFileRule, AllowsOnlyRegularFilesInsideItsFolders)
{
    CSkinFolder skin;
    CSkinFolder shared;
    CSkinFolder outside;
    skin.Write("in.png", "picture");
    skin.Write("sub/deeper.png", "picture");
    shared.Write("common.png", "picture");
    outside.Write("secret.png", "secret");
    ASSERT_EQ(::symlink((outside.Path() + "secret.png").c_str(), (skin.Path() + "out.png").c_str()), 0);
    ASSERT_EQ(::symlink((skin.Path() + "in.png").c_str(), (skin.Path() + "alias.png").c_str()), 0);
    ASSERT_EQ(::mkfifo((skin.Path() + "fifo.png").c_str(), 0600), 0);
    const CSkinFileRule rule(skin.Path(), {shared.Path()});
    struct Case
    {
        std::string path;
        CSkinFileRule::EVerdict verdict;
    };
    using V = CSkinFileRule::EVerdict;
    const Case cases[] = {
        {skin.Path() + "in.png", V::kAllowed},
        {skin.Path() + "sub/../sub/deeper.png", V::kAllowed},
        {skin.Path() + "alias.png", V::kAllowed},
        {shared.Path() + "common.png", V::kAllowed},
        {skin.Path() + "missing.png", V::kMissing},
        {skin.Path() + "fifo.png", V::kNotRegular},
        {skin.Path() + "sub", V::kNotRegular},
        {skin.Path() + "out.png", V::kOutside},
        {skin.Path() + "../" + outside.Path().substr(5) + "secret.png", V::kOutside},
        {outside.Path() + "secret.png", V::kOutside},
        {"/dev/stdin", V::kOutside},
        {"/dev/zero", V::kOutside},
    };
    for (const Case& c : cases)
    {
        CSkinFileRule::EVerdict verdict = V::kAllowed;
        const int fd = rule.Open(c.path.c_str(), verdict);
        EXPECT_EQ(verdict, c.verdict) << c.path;
        EXPECT_EQ(fd >= 0, c.verdict == V::kAllowed) << c.path;
        if (fd >= 0)
            ::close(fd);
    }
    // The rule of a file asked for itself (the skin file) only asks for a regular file.
    CSkinFileRule::EVerdict verdict = V::kAllowed;
    EXPECT_LT(CSkinFileRule().Open("/dev/zero", verdict), 0);
    EXPECT_EQ(verdict, V::kNotRegular);
    std::string content;
    EXPECT_EQ(CSkinFileRule().Read((outside.Path() + "secret.png").c_str(), 100, content), V::kAllowed);
    EXPECT_EQ(content, "secret");
    EXPECT_EQ(CSkinFileRule().Read((outside.Path() + "secret.png").c_str(), 3, content), V::kTooLarge);
}

// What a skin reads is charged to its budget file by file: one read and its bytes each.
TEST(SkinFileRule, ReadsAreChargedToTheDocumentBudget)
{
    CSkinFolder skin;
    const std::string main = skin.Write("main.xml", "<SKIN><INCLUDE file=\"part.xml\"/><READ/></SKIN>");
    const std::string part = skin.Write("part.xml", "<ITEM/>");
    skin.Write("data.bin", std::string(1000, 'x'));
    CRecorder recorder;
    std::string content;
    recorder.parser.SetElementStartHandler(
        "READ", new CRecordingStart("READ", recorder.events, [&](const IConstNamedAttributes&) {
            return recorder.parser.ReadSkinFile((skin.Path() + "data.bin").c_str(), content);
        }));
    ASSERT_TRUE(recorder.parser.ParseFile(main.c_str()));
    EXPECT_EQ(content.size(), 1000u);
    const auto& budget = recorder.parser.GetDocumentBudget();
    EXPECT_EQ(budget->GetUsed(CDocumentBudget::kFileReads), 3);
    EXPECT_EQ(budget->GetUsed(CDocumentBudget::kReadBytes),
              static_cast<std::int64_t>(std::filesystem::file_size(main) + std::filesystem::file_size(part) + 1000));

    // A budget without room for the bytes refuses the read and the rest of the document.
    CRecorder small;
    small.parser.SetBudgetLimit(CDocumentBudget::kReadBytes, 500);
    small.parser.SetElementStartHandler("READ", new CRecordingStart("READ", small.events, [&](const IConstNamedAttributes&) {
                                            return small.parser.ReadSkinFile((skin.Path() + "data.bin").c_str(), content);
                                        }));
    EXPECT_FALSE(small.parser.ParseFile(main.c_str()));
    EXPECT_EQ(small.Messages(), (std::vector<std::string>{"E:the skin goes beyond its limit of 500 bytes read from files"}));
}

} // namespace
} // namespace SkinParserTest
