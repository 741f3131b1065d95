// Files a skin names and what a skin's tree of documents may cost: pictures, masks, fonts, cursors
// and nested skins are read only from the skin's folders and never waited on, and the nested skins
// and pictures of a skin charge the one budget of the skin that holds them.

#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "appengine/parser/DocumentBudget.h"
#include "appengine/ui/SkinUILoader.h"
#include "appengine/ui/SubSkinLightWidget.h"
#include "graphics/toolkit/ResourcesManager.h"
#include "support/CraftedPng.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace TessellarTest;
using Velto::AppEngine::CDocumentBudget;
using Velto::AppEngine::CGUISubSkinLightWidget;

namespace SkinUIFilesTest
{

namespace fs = std::filesystem;

// A skin folder of this process with two pictures (the fixture knob, red in its first 16 x 16
// frame, and the meter), and a folder beside it that is not the skin's.
struct CSkinFiles
{
    explicit CSkinFiles(const std::string& name)
        : folder(ProcessTempPath(("skinfiles-" + name).c_str())),
          outside(ProcessTempPath(("skinfiles-outside-" + name).c_str()))
    {
        fs::remove_all(folder);
        fs::remove_all(outside);
        fs::create_directories(folder);
        fs::create_directories(outside);
        fs::copy_file(SkinPictures() + "knob.png", folder / "ok.png");
        fs::copy_file(SkinPictures() + "meter.png", folder / "other.png");
        fs::copy_file(SkinPictures() + "knob.png", outside / "secret.png");
    }
    ~CSkinFiles()
    {
        fs::remove_all(folder);
        fs::remove_all(outside);
    }

    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    }
    std::string In(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
    fs::path outside;
};

std::string AllReports()
{
    std::string all;
    for (const std::string& report : Reports())
        all += report + "\n";
    return all;
}

Velto::AppEngine::CSkinParser& ParserOf(CHeadlessSkinScene& scene)
{
    return scene.skin.GetLoader().GetHandler().GetParser();
}

std::vector<CGUISubSkinLightWidget*> SubSkins(Velto::AppEngine::CGUISkinWidget& skin)
{
    std::vector<CGUISubSkinLightWidget*> found;
    Velto::AppEngine::CGUISkinData& data = skin.GetSkinData();
    for (std::size_t i = 0; i < data.GetLightWidgetCount(); ++i)
        if (auto* subSkin = dynamic_cast<CGUISubSkinLightWidget*>(data.GetLightWidget(i)))
            found.push_back(subSkin);
    return found;
}

} // namespace SkinUIFilesTest

using namespace SkinUIFilesTest;

// A FIFO named as a picture, a font or a nested skin would block the GUI thread for good when
// opened; standard input likewise. Absolute paths and links leading out of the skin's folder are
// refused as well. The skin still shows what it can, and says why for each file; a font that is
// not loaded fails its skin, as any font that does not register does.
TEST(SkinUIFiles, FilesASkinNamesAreReadOnlyFromItsFoldersAndNeverWaitedOn)
{
    CSkinFiles files("fifos");
    for (const char* fifo : {"fifo.png", "fifo.ttf", "fifo.xml", "fifo_mask.png"})
        ASSERT_EQ(::mkfifo(files.In(fifo).c_str(), 0600), 0);
    fs::create_symlink(files.outside / "secret.png", files.folder / "link.png");
    const std::string secret = (files.outside / "secret.png").string();
    const std::string outsideRule = ": a skin may use only files of its own folder or of the skin folders";
    {
        const std::string path = files.Write("main.xml", R"(<SKIN background_color="#000000">
  <ROW>
    <IMAGE image="ok.png"/>
    <IMAGE image="fifo.png"/>
    <IMAGE image="/dev/stdin"/>
    <IMAGE image=")" + secret + R"("/>
    <IMAGE image="link.png"/>
    <IMAGE image="other.png" cursor=")" + (files.outside / "arrow.png").string() + R"("/>
    <VUIML_WIDGET src="fifo.xml" width="10" height="10"/>
  </ROW>
</SKIN>)");
        ReportCapture reports;
        CHeadlessSkinScene scene(120, 80);
        EXPECT_TRUE(scene.Open(path));
        const std::string all = AllReports();
        for (const std::string& expected : {
                 files.In("fifo.png") + ": not a regular file",
                 "/dev/stdin" + outsideRule,
                 secret + outsideRule,
                 files.In("link.png") + outsideRule,
                 (files.outside / "arrow.png").string() + outsideRule,
                 files.In("fifo.xml") + ": not a regular file",
             })
            EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
        EXPECT_EQ(all.find(files.In("ok.png")), std::string::npos) << all;
        // The picture inside the folder shows.
        EXPECT_EQ(scene.Pixel(8, 8), 0xFF0000u) << all;
    }
    {
        const std::string path = files.Write("fonts.xml", R"(<SKIN>
  <LOAD_FONT file="fifo.ttf"/>
  <LOAD_FONT file="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"/>
</SKIN>)");
        ReportCapture reports;
        CHeadlessSkinScene scene;
        EXPECT_FALSE(scene.Open(path));
        const std::string all = AllReports();
        for (const std::string& expected : {
                 files.In("fifo.ttf") + ": not a regular file",
                 "Could not load font " + files.In("fifo.ttf"),
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" + outsideRule,
             })
            EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    }
}

// A picture that cannot be used is named in the load report with the reason, as every other file
// a skin names is: a damaged file, a file that is no PNG, one whose text chunk declares 2 GiB it
// does not hold, and one larger than a skin may read, which is refused before it is read (nothing
// of the budget goes to it); a picture that does not exist is warned of. The skin shows what it
// can.
TEST(SkinUIFiles, PicturesThatCannotBeUsedAreNamedWithTheReason)
{
    CSkinFiles files("refused-pictures");
    const std::string valid = Velto::Tests::CraftedPng(
        4, 4, std::string("\x78\x01\x00\x10\x00\xEF\xFF", 7) + std::string(16, '\0'));
    std::ofstream(files.In("truncated.png"), std::ios::binary) << valid.substr(0, valid.size() - 20);
    std::ofstream(files.In("gif.png"), std::ios::binary) << "GIF89a and some more bytes";
    std::ofstream(files.In("text.png"), std::ios::binary) << Velto::Tests::PngWithOverlongChunk("tEXt");
    {
        std::ofstream large(files.In("large.png"), std::ios::binary);
    }
    fs::resize_file(files.In("large.png"), Velto::AppEngine::CSkinParser::kMaxFileBytes + 1);
    const std::string path = files.Write("main.xml", R"(<SKIN background_color="#000000"><ROW>
  <IMAGE image="ok.png"/><IMAGE image="truncated.png"/><IMAGE image="gif.png"/><IMAGE image="text.png"/>
  <IMAGE image="large.png"/><IMAGE image="missing.png"/></ROW></SKIN>)");
    Velto::GUI::CResourcesManager::GetInstance().Clear(true);
    ReportCapture reports;
    CHeadlessSkinScene scene;
    scene.Open(path);
    const std::string all = AllReports();
    for (const std::string& expected : {
             files.In("truncated.png") + ": the picture cannot be used: unexpected end of data",
             files.In("gif.png") + ": the picture cannot be used: Not a PNG file",
             files.In("text.png") + ": the picture cannot be used: unexpected end of data",
             files.In("large.png") + ": file is larger than 16777216 bytes",
             "warning: " + files.In("missing.png") + ": the picture does not exist",
         })
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    EXPECT_EQ(all.find(files.In("ok.png")), std::string::npos) << all;
    const auto& budget = ParserOf(scene).GetDocumentBudget();
    const std::int64_t read = static_cast<std::int64_t>(
        fs::file_size(path) + fs::file_size(files.In("ok.png")) + fs::file_size(files.In("truncated.png")) +
        fs::file_size(files.In("gif.png")) + fs::file_size(files.In("text.png")));
    EXPECT_EQ(budget->GetUsed(CDocumentBudget::kReadBytes), read) << "nothing of the large file";
    EXPECT_EQ(budget->GetUsed(CDocumentBudget::kFileReads), 5) << "the skin and four pictures";
    EXPECT_EQ(scene.Pixel(8, 8), 0xFF0000u) << all;
}

// A cursor file is read as pictures and fonts are: by the skin's rule (a FIFO is refused without
// waiting on it) and charged to the skin's budget, once however many widgets name it. Its bytes
// used to go uncounted.
TEST(SkinUIFiles, CursorFilesAreChargedToTheSkinsBudgetOnce)
{
    CSkinFiles files("cursors");
    std::ofstream(files.In("hand.cur")) << std::string(1000, 'c');
    ASSERT_EQ(::mkfifo(files.In("fifo.cur").c_str(), 0600), 0);
    const std::string path = files.Write("main.xml", R"(<SKIN background_color="#000000"><ROW>
  <IMAGE image="ok.png" cursor="hand.cur"/><IMAGE image="ok.png" cursor="hand.cur"/>
  <IMAGE image="other.png" cursor="fifo.cur"/></ROW></SKIN>)");
    Velto::GUI::CResourcesManager::GetInstance().Clear(true);
    ReportCapture reports;
    CHeadlessSkinScene scene;
    scene.Open(path);
    const std::string all = AllReports();
    EXPECT_NE(all.find(files.In("fifo.cur") + ": not a regular file"), std::string::npos) << all;
    const std::string unused = "'" + files.In("hand.cur") + "': could not load cursor";
    ASSERT_NE(all.find(unused), std::string::npos) << all;
    EXPECT_EQ(all.find(unused, all.find(unused) + 1), std::string::npos) << "read once\n" << all;
    const auto& budget = ParserOf(scene).GetDocumentBudget();
    const std::int64_t read = static_cast<std::int64_t>(fs::file_size(path) + fs::file_size(files.In("ok.png")) +
                                                        fs::file_size(files.In("other.png")) + 1000);
    EXPECT_EQ(budget->GetUsed(CDocumentBudget::kReadBytes), read) << all;
    EXPECT_EQ(budget->GetUsed(CDocumentBudget::kFileReads), 4) << "the skin, two pictures and one cursor";
}

// Every nested skin (a file or inline markup) charges the budget of the skin that holds it: four
// inline skins of 600 elements each fit a skin of 3,000 elements but not one of 2,000, which is
// refused with its Error rather than taking 2,000 elements for each of its nested skins.
TEST(SkinUIFiles, NestedSkinsShareTheBudgetOfTheSkinThatHoldsThem)
{
    CSkinFiles files("nested");
    std::string nested;
    const std::string inner = "&lt;SKIN&gt;&lt;REPEAT count=&quot;600&quot;&gt;&lt;ROW/&gt;&lt;/REPEAT&gt;&lt;/SKIN&gt;";
    for (int i = 0; i < 4; ++i)
        nested += R"(<VUIML_WIDGET width="10" height="10" innerVUIML=")" + inner + R"("/>)";
    const std::string path = files.Write("main.xml", "<SKIN><ROW>" + nested + "</ROW></SKIN>");
    {
        ReportCapture reports;
        CHeadlessSkinScene scene;
        ParserOf(scene).SetBudgetLimit(CDocumentBudget::kElements, 2000);
        EXPECT_FALSE(scene.Open(path));
        EXPECT_NE(AllReports().find("the skin goes beyond its limit of 2000 elements"), std::string::npos)
            << AllReports();
    }
    ReportCapture reports;
    CHeadlessSkinScene scene;
    ParserOf(scene).SetBudgetLimit(CDocumentBudget::kElements, 3000);
    ASSERT_TRUE(scene.Open(path)) << AllReports();
    const std::vector<CGUISubSkinLightWidget*> subSkins = SubSkins(scene.skin);
    ASSERT_EQ(subSkins.size(), 4u);
    for (CGUISubSkinLightWidget* subSkin : subSkins)
        EXPECT_TRUE(subSkin->IsLoaded());
    const auto& budget = ParserOf(scene).GetDocumentBudget();
    const std::int64_t held = budget->GetUsed(CDocumentBudget::kElements);
    EXPECT_GE(held, 4 * 600);
    EXPECT_LE(held, 3000);

    // A nested skin that goes gives back what it held.
    subSkins[0]->Clear();
    EXPECT_LE(budget->GetUsed(CDocumentBudget::kElements), held - 600);
}

// The bytes a skin reads and the pixels it decodes are bounded for the whole skin: a budget that
// holds both pictures shows them, one that holds only the first refuses the skin and says why.
TEST(SkinUIFiles, PicturesAreChargedByTheirBytesAndPixels)
{
    struct Case
    {
        const char* name;
        CDocumentBudget::EKind kind;
        std::int64_t both; // what both pictures (and the skin file) need
        const char* text;
    };
    CSkinFiles files("pictures");
    const std::string path = files.Write("main.xml", R"(<SKIN background_color="#000000"><ROW>
  <IMAGE image="ok.png"/><IMAGE image="other.png"/></ROW></SKIN>)");
    // The knob picture is 16 x 64 pixels, the meter 12 x 72.
    const std::int64_t bytes = static_cast<std::int64_t>(fs::file_size(path) + fs::file_size(files.In("ok.png")) +
                                                         fs::file_size(files.In("other.png")));
    const Case cases[] = {
        {"pixels", CDocumentBudget::kPixels, 16 * 64 + 12 * 72, "pixels of decoded pictures"},
        {"bytes", CDocumentBudget::kReadBytes, bytes, "bytes read from files"},
    };
    for (const Case& c : cases)
    {
        for (const std::int64_t limit : {c.both, c.both - 1})
        {
            // Pictures already decoded would not be read again.
            Velto::GUI::CResourcesManager::GetInstance().Clear(true);
            ReportCapture reports;
            CHeadlessSkinScene scene;
            ParserOf(scene).SetBudgetLimit(c.kind, limit);
            const bool fits = limit == c.both;
            EXPECT_EQ(scene.Open(path), fits) << c.name << " " << limit << "\n" << AllReports();
            EXPECT_EQ(AllReports().find(std::string("the skin goes beyond its limit of ") + std::to_string(limit) +
                                        " " + c.text) != std::string::npos,
                      !fits)
                << c.name << "\n" << AllReports();
            if (fits)
            {
                EXPECT_EQ(scene.Pixel(8, 8), 0xFF0000u) << c.name;
            }
            EXPECT_LE(ParserOf(scene).GetDocumentBudget()->GetUsed(c.kind), limit) << c.name;
        }
    }
}
