/*
 * Tests a light widget that shows one skin inside another, using small skin files written into a
 * temporary folder. A test finds the nested widget in the enclosing skin's data, changes its
 * source directly or through the model objects, runs the application's pending work and reads a
 * pixel, whose colour tells which nested skin is showing. A reload caused by a source change is
 * posted, so it is visible only after standInRunPending, while Clear and LoadIfNeeded act at once.
 * The data that makes a sub-skin persistent is also tested alone, against streams in memory.
 */
#include <gtest/gtest.h>

#include "HeadlessSkinScene.h"
#include "appengine/parser/SkinLoadingReport.h"
#include "appengine/ui/SubSkinLightWidget.h"
#include "appengine/ui/SubSkinPersistentData.h"
#include "core/ScriptRun.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "serialization/MemDataObject.h"
#include "support/CountingCommand.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace TessellarTest;
using Velto::AppEngine::CGUISubSkinLightWidget;
using Velto::AppEngine::CSubSkinPersistentData;

// Named: the test programs are unity builds.
namespace SubSkinTest
{

// A folder of skins of this process: the enclosing skin, nested skins of one colour each (with
// a persistent "level" in their models), removed at the end.
struct SkinFolder
{
    // Cleared first, so files left by an earlier folder cannot be picked up. Each SkinFolder of a
    // process uses the same path, so one has to be gone before the next is made.
    SkinFolder() : path(ProcessTempPath("subskins"))
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        Nested("green.xml", "#00FF00");
        Nested("blue.xml", "#0000FF");
    }
    ~SkinFolder() { std::filesystem::remove_all(path); }

    std::string Write(const std::string& name, const std::string& text) const
    {
        // The name may contain folders, as in skins/main.xml, and they are made on the way. The
        // stream closes at the end of its statement, so the returned path can be opened at once.
        const std::filesystem::path file = path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return file.string();
    }
    // The level starts at 1, which lets a test tell a restored value such as 7 from a fresh model.
    std::string Nested(const std::string& name, const char* color) const
    {
        return Write(name, std::string(R"(<SKIN><MODEL><PARAM id="level" min="0" max="10" default="1" persistent="true"/></MODEL>)"
                                       R"(<BOX color=")") +
                               color + R"(" width="20" height="20"/></SKIN>)");
    }
    // The enclosing skin: a red box, then the sub-skin with the given attributes.
    std::string Main(const std::string& attributes, const std::string& name = "main.xml") const
    {
        // The attributes go into the tag as they are, so markup inside a value has to be escaped
        // already, as in the innerVUIML cases. A relative src is resolved from the folder of the
        // skin that names it.
        return Write(name, R"(<SKIN background_color="#000000"><MODEL><EXPOSED_OBJECTS object_ids="sub.src;sub.loaded"/></MODEL>)"
                           R"(<ROW><BOX color="#FF0000" width="10" height="10"/>)"
                           R"(<VUIML_WIDGET id="sub" )" +
                               attributes + R"(/></ROW></SKIN>)");
    }

    std::filesystem::path path;
};

// Returns the first sub-skin in the order of the light widgets, or null. The pointer ends with the
// enclosing skin, so a test that destroys and reopens it has to search again.
CGUISubSkinLightWidget* FindSubSkin(Velto::AppEngine::CGUISkinWidget& skin)
{
    Velto::AppEngine::CGUISkinData& data = skin.GetSkinData();
    for (std::size_t i = 0; i < data.GetLightWidgetCount(); ++i)
        if (auto* subSkin = dynamic_cast<CGUISubSkinLightWidget*>(data.GetLightWidget(i)))
            return subSkin;
    return nullptr;
}

// Searches the nested skin's own model, not the enclosing one. Clear empties that model, so the
// parameter must be looked up again after a reload.
Velto::DataModel::ICaptureParam* NestedLevel(CGUISubSkinLightWidget& subSkin)
{
    return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
        subSkin.GetSkinData().GetSkinModel().GetObjects(), "level", false);
}

// The source as an object of the enclosing model, named by the widget's id plus .src. Setting it
// only asks for a reload.
Velto::DataModel::ICaptureString* SourceString(Velto::AppEngine::CGUISkinWidget& skin)
{
    return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureString>(
        skin.GetSkinData().GetSkinModel().GetObjects(), "sub.src", false);
}

// The colour where the sub-skin shows (right of the red box).
constexpr int kSubX = 15;
// The red box takes x 0 to 10 and the nested 20 x 20 box follows, so (15, 5) is inside the nested
// skin when there is one and on the black background when there is none.
constexpr int kSubY = 5;

} // namespace SubSkinTest

using namespace SubSkinTest;

TEST(SubSkin, TheSourceIsTheFileThenTheInlineMarkupThenNothing)
{
    struct Case
    {
        const char* attributes;
        bool loaded;
        std::uint32_t color;
    };
    // Green can come only from the file and blue only from the markup, so the second case, which
    // has both, shows which one wins.
    const Case cases[] = {
        {R"(src="green.xml")", true, 0x00FF00u},
        {R"(src="green.xml" innerVUIML="&lt;SKIN&gt;&lt;BOX color=&quot;#0000FF&quot; width=&quot;20&quot; height=&quot;20&quot;/&gt;&lt;/SKIN&gt;")",
         true, 0x00FF00u},
        {R"(src="" innerVUIML="&lt;SKIN&gt;&lt;BOX color=&quot;#0000FF&quot; width=&quot;20&quot; height=&quot;20&quot;/&gt;&lt;/SKIN&gt;")",
         true, 0x0000FFu},
        {R"(width="20" height="20")", false, 0x000000u},
    };
    SkinFolder folder;
    for (const Case& c : cases)
    {
        CHeadlessSkinScene scene;
        ASSERT_TRUE(scene.Open(folder.Main(c.attributes))) << c.attributes;
        CGUISubSkinLightWidget* subSkin = FindSubSkin(scene.skin);
        ASSERT_NE(subSkin, nullptr);
        EXPECT_EQ(subSkin->IsLoaded(), c.loaded) << c.attributes;
        EXPECT_EQ(scene.Pixel(kSubX, kSubY), c.color) << c.attributes;
        auto* loaded = Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCaptureParam>(
            scene.skin.GetSkinData().GetSkinModel().GetObjects(), "sub.loaded", false);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetValue(), c.loaded ? 1.0 : 0.0) << c.attributes;
    }
}

TEST(SubSkin, WritingTheSourceReloadsLaterAndAMissingFileFallsBackWithoutAReport)
{
    SkinFolder folder;
    ReportCapture reports;
    CHeadlessSkinScene scene;
    ASSERT_TRUE(scene.Open(folder.Main(R"(src="green.xml")")));
    CGUISubSkinLightWidget* subSkin = FindSubSkin(scene.skin);
    Velto::DataModel::ICaptureString* source = SourceString(scene.skin);
    ASSERT_NE(source, nullptr);
    CCounter loads;
    subSkin->GetLoadedEvent().AddListener(loads);

    source->SetValue("blue.xml");
    EXPECT_STREQ(source->GetValue(), "blue.xml");
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x00FF00u) << "not inside the notification that changed it";
    NSApp->standInRunPending();
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x0000FFu);

    // The same file spelled otherwise is no change.
    const int before = loads.count;
    // Both spellings mean blue.xml once the backslash and the leading dot are normalised, so the
    // loaded event must not fire.
    source->SetValue(".\\blue.xml");
    source->SetValue("./blue.xml");
    NSApp->standInRunPending();
    EXPECT_EQ(loads.count, before);

    source->SetValue("missing.xml");
    NSApp->standInRunPending();
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x00FF00u) << "the skin-declared source";
    EXPECT_TRUE(subSkin->IsLoaded());
    // front() is evaluated only when the check fails, thus only when there is a report.
    EXPECT_TRUE(Reports().empty()) << Reports().front();
    // loads is declared after scene and destroyed before it, so it must be detached here.
    subSkin->GetLoadedEvent().DetachListener(&loads);
}

// Source changes made before the reload they ask for has run are one reload, of the source as it
// is when it runs (ten thousand changes were ten thousand loads); one that a stopped skin's scripts
// asked for is not made.
// A scene of the enclosing skin with the green nested skin loaded.
struct CGreenScene
{
    // The initialisers run in the order the members are declared: the folder is written, the skin
    // opened, then the sub-skin found. On destruction the scene goes before the folder and its
    // files. Check opened before using subSkin.
    CGreenScene() : opened(scene.Open(folder.Main(R"(src="green.xml")"))), subSkin(FindSubSkin(scene.skin)) {}
    SkinFolder folder;
    CHeadlessSkinScene scene;
    bool opened;
    CGUISubSkinLightWidget* subSkin;
};

TEST(SubSkin, SourceChangesWaitingForTheirReloadAreOneReload)
{
    CGreenScene green;
    ASSERT_TRUE(green.opened);
    CHeadlessSkinScene& scene = green.scene;
    CGUISubSkinLightWidget* subSkin = green.subSkin;
    Velto::DataModel::ICaptureString* source = SourceString(scene.skin);
    ASSERT_NE(source, nullptr);
    CCounter loads;
    subSkin->GetLoadedEvent().AddListener(loads);
    // The last pass, i = 9999, writes green.xml, the source already loaded. The extra write of
    // blue.xml makes the one reload a visible change.
    for (int i = 0; i < 10000; ++i)
        source->SetValue(i % 2 == 0 ? "blue.xml" : "green.xml");
    source->SetValue("blue.xml");
    EXPECT_TRUE(subSkin->IsLoadWaiting());
    NSApp->standInRunPending();
    EXPECT_FALSE(subSkin->IsLoadWaiting());
    // Cleared, then loaded: two notifications of one load.
    EXPECT_EQ(loads.count, 2);
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x0000FFu);

    const std::shared_ptr<Velto::Core::CSkinActivity>& activity = subSkin->GetSkinData().GetSkinModel().GetSkinActivity();
    ASSERT_NE(activity, nullptr);
    // After this a load asked for by the nested skin's scripts must be dropped. Elsewhere
    // SetSourceFile alone leads to a reload; here PostLoad asks as well, and still no event fires
    // and blue stays.
    activity->Stop("a test stopped it");
    loads.count = 0;
    subSkin->SetSourceFile("green.xml");
    subSkin->PostLoad(std::make_shared<bool>(true), nullptr, true);
    NSApp->standInRunPending();
    EXPECT_EQ(loads.count, 0) << "a stopped skin's scripts asked for it";
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x0000FFu);
    subSkin->GetLoadedEvent().DetachListener(&loads);
}

// A nested skin cleared while a script runs (its own, maybe) is taken out of the window and the
// model at once, and destroyed only once the loop turns with nothing running.
TEST(SubSkin, ANestedSkinClearedWhileAScriptRunsGoesWhenTheLoopTurns)
{
    CGreenScene green;
    ASSERT_TRUE(green.opened);
    CGUISubSkinLightWidget* subSkin = green.subSkin;
    ASSERT_TRUE(subSkin->IsLoaded());
    const std::size_t before = subSkin->GetRetiredCount();
    {
        const Velto::Core::CScriptRunScope running("green.as", 3);
        subSkin->Clear();
        EXPECT_FALSE(subSkin->IsLoaded());
        EXPECT_EQ(NestedLevel(*subSkin), nullptr) << "the next load's model is empty";
        EXPECT_EQ(subSkin->GetRetiredCount(), before + 2) << "the skin data and its background wait";
    }
    // Leaving the script scope frees nothing by itself; the destruction waits for the pending
    // work.
    EXPECT_EQ(subSkin->GetRetiredCount(), before + 2) << "the loop has not turned";
    NSApp->standInRunPending();
    EXPECT_EQ(subSkin->GetRetiredCount(), 0u);
    EXPECT_NE(green.scene.Pixel(kSubX, kSubY), 0x00FF00u);
}

TEST(SubSkin, AFileOutsideTheSkinFoldersIsRefusedWithAnError)
{
    struct Case
    {
        const char* src;
        bool loads;
    };
    SkinFolder folder;
    const std::filesystem::path outside = ProcessTempPath("subskin-outside.xml");
    std::ofstream(outside) << R"(<SKIN><BOX color="#0000FF" width="20" height="20"/></SKIN>)";
    // The enclosing skin goes into skins, so that is its own folder. deeper has to exist for
    // deeper/../inner.xml to name a real path.
    std::filesystem::create_directories(folder.path / "skins" / "deeper");
    // The link lies inside the folder but its target does not, so the check has to go by the
    // resolved file.
    std::filesystem::create_symlink(outside, folder.path / "skins" / "link.xml");
    std::filesystem::copy_file(folder.path / "green.xml", folder.path / "skins" / "inner.xml");
    // These strings have to outlive cases, which keeps only their c_str pointers. From skins, two
    // steps up lead to the folder that holds both the subskins folder and the outside file.
    const std::string outsideName = outside.filename().string();
    const std::string up = "../../" + outsideName;
    const std::string absolute = outside.string();
    const Case cases[] = {
        {"inner.xml", true},
        {"deeper/../inner.xml", true},
        {up.c_str(), false},
        {absolute.c_str(), false},
        {"link.xml", false},
    };
    for (const Case& c : cases)
    {
        ReportCapture reports;
        CHeadlessSkinScene scene;
        const std::string main = folder.Main(std::string("src=\"") + c.src + "\"", "skins/main.xml");
        ASSERT_TRUE(scene.Open(main)) << c.src << " does not fail the enclosing skin";
        CGUISubSkinLightWidget* subSkin = FindSubSkin(scene.skin);
        EXPECT_EQ(subSkin->IsLoaded(), c.loads) << c.src;
        EXPECT_EQ(scene.Pixel(kSubX, kSubY) == 0x00FF00u, c.loads) << c.src;
        if (!c.loads)
        {
            ASSERT_FALSE(Reports().empty()) << c.src;
            EXPECT_NE(Reports().back().find("may be loaded only from the skin's own folder or the skin folders"),
                      std::string::npos)
                << Reports().back();
        }
    }
    std::filesystem::remove(outside);
}

TEST(SubSkin, APersistentSubSkinComesBackWithItsSourceAndValues)
{
    SkinFolder folder;
    const std::string main = folder.Main(R"(src="green.xml" persistent="true")");
    Velto::Serialization::CMemDataObject saved;
    {
        CHeadlessSkinScene scene;
        ASSERT_TRUE(scene.Open(main));
        CGUISubSkinLightWidget* subSkin = FindSubSkin(scene.skin);
        // Both the source and, below, the nested value are moved away from what the skin files
        // declare, so only saved state can bring them back.
        subSkin->SetSourceFile("blue.xml");
        NSApp->standInRunPending();
        ASSERT_EQ(scene.Pixel(kSubX, kSubY), 0x0000FFu);
        NestedLevel(*subSkin)->SetValue(7.0);
        ASSERT_TRUE(scene.skin.SerializeTo(saved));

        // Closing and opening the same widget keeps them too.
        scene.skin.Destroy();
        ASSERT_TRUE(scene.Open(main));
        subSkin = FindSubSkin(scene.skin);
        EXPECT_STREQ(subSkin->GetSourceFile(), "blue.xml");
        EXPECT_EQ(NestedLevel(*subSkin)->GetValue(), 7.0);
    }
    // A new widget from the saved state.
    CHeadlessSkinScene scene;
    // Restored before the skin is open: the widget has to keep the state and apply it when Open
    // builds the sub-skin.
    ASSERT_TRUE(scene.skin.DeSerializeFrom(saved));
    ASSERT_TRUE(scene.Open(main));
    CGUISubSkinLightWidget* subSkin = FindSubSkin(scene.skin);
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x0000FFu);
    ASSERT_NE(NestedLevel(*subSkin), nullptr);
    EXPECT_EQ(NestedLevel(*subSkin)->GetValue(), 7.0);

    // The skin-declared source with its own values, also when nothing changed its source.
    CHeadlessSkinScene fresh;
    ASSERT_TRUE(fresh.Open(main));
    EXPECT_EQ(fresh.Pixel(kSubX, kSubY), 0x00FF00u);
    EXPECT_EQ(NestedLevel(*FindSubSkin(fresh.skin))->GetValue(), 1.0);
}

TEST(SubSkin, AReloadAfterUnloadIsSafe)
{
    SkinFolder folder;
    CHeadlessSkinScene scene;
    const std::string main = folder.Main(R"(src="green.xml")");
    ASSERT_TRUE(scene.Open(main));
    CGUISubSkinLightWidget* subSkin = FindSubSkin(scene.skin);

    // Unloaded by hand, then loaded again: the same cells and widgets come back once.
    subSkin->Clear();
    EXPECT_FALSE(subSkin->IsLoaded());
    EXPECT_NE(scene.Pixel(kSubX, kSubY), 0x00FF00u);
    EXPECT_EQ(subSkin->GetSkinData().GetLayoutCellCount(), 0u);
    EXPECT_TRUE(subSkin->LoadIfNeeded());
    EXPECT_TRUE(subSkin->IsLoaded());
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x00FF00u);
    EXPECT_EQ(subSkin->GetSkinData().GetLayoutCellCount(), 1u) << "the nested root's cell, once";

    // A reload posted before the enclosing skin goes never reaches it.
    subSkin->SetSourceFile("blue.xml");
    // The request is still waiting here and its sub-skin goes with the skin, so subSkin must not
    // be used below.
    scene.skin.Destroy();
    NSApp->standInRunPending();
    EXPECT_FALSE(scene.skin.IsLoaded());

    ASSERT_TRUE(scene.Open(main));
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x00FF00u);
}

TEST(SubSkin, ASkinThatNestsItselfStopsWithAnError)
{
    SkinFolder folder;
    ReportCapture reports;
    CHeadlessSkinScene scene;
    const std::string main = folder.Main(R"(src="main.xml")");
    ASSERT_TRUE(scene.Open(main));
    EXPECT_EQ(scene.Pixel(5, 5), 0xFF0000u);
    bool reported = false;
    // The whole list is searched, as the report about the depth need not be the last one. The
    // limit itself is left out of the text, so it may change.
    for (const std::string& report : Reports())
        reported = reported || report.find("Nested skins go deeper than") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST(SubSkinPersistentData, SerializesItsSourceTypeSourceAndState)
{
    struct Case
    {
        int type;
        bool written;
        const char* typeText;
    };
    const Case cases[] = {{0, true, "file"}, {1, true, "string"}, {2, false, nullptr}};
    for (const Case& c : cases)
    {
        CSubSkinPersistentData data;
        data.SetSourceType(c.type);
        data.SetSource("skin.xml");
        Velto::Serialization::CMemDataObject stream;
        EXPECT_EQ(data.SerializeTo(stream), c.written) << c.type;
        CSubSkinPersistentData read;
        // Set to 1 beforehand: type 0 proves that reading replaces it, and type 2, for which
        // SerializeTo returns false, proves that it is otherwise kept. Even then the source has
        // been written and is read back.
        read.SetSourceType(1);
        EXPECT_TRUE(read.DeSerializeFrom(stream));
        EXPECT_EQ(read.GetSource(), "skin.xml");
        EXPECT_EQ(read.GetSourceType(), c.written ? c.type : 1) << "an unknown type keeps the type";
    }

    // A stream that leaves things out keeps them, only when it says it is incremental.
    class CIncremental final : public Velto::Serialization::CMemDataObject
    {
    public:
        bool IsIncremental() const override { return true; }
    };
    CSubSkinPersistentData data;
    data.SetSource("kept.xml");
    CIncremental partial;
    // The stream is empty in both calls. Marked incremental, it succeeds and leaves kept.xml in
    // place; unmarked, below, it fails.
    EXPECT_TRUE(data.DeSerializeFrom(partial));
    EXPECT_EQ(data.GetSource(), "kept.xml");
    Velto::Serialization::CMemDataObject empty;
    EXPECT_FALSE(data.DeSerializeFrom(empty));

    // Cloned with all three; never equal, so every restore reaches the sub-skin.
    std::unique_ptr<Velto::DataModel::Objects::IDynamicPropertyValue> clone(data.Clone());
    EXPECT_EQ(static_cast<CSubSkinPersistentData*>(clone->GetInterface(data.GetTypeId()))->GetSource(), "kept.xml");
    EXPECT_FALSE(data.IsEqual(*clone));
}

TEST(SubSkinPersistentData, AValueOfAnotherTypeRestoresTheDeclaredSourceWithEmptyState)
{
    SkinFolder folder;
    CHeadlessSkinScene scene;
    ASSERT_TRUE(scene.Open(folder.Main(R"(src="green.xml" persistent="true")")));
    CGUISubSkinLightWidget* subSkin = FindSubSkin(scene.skin);
    subSkin->SetSourceFile("blue.xml");
    NSApp->standInRunPending();
    NestedLevel(*subSkin)->SetValue(9.0);

    auto* property = Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureCustomProperty>(
        scene.skin.GetSkinData().GetSkinModel().GetObjects(), "sub.persistent_data", false);
    ASSERT_NE(property, nullptr);
    // The cast to a reference throws when the property holds another type. The reference is read
    // before SetValue replaces the value.
    const auto& value = dynamic_cast<const CSubSkinPersistentData&>(property->GetValue());
    EXPECT_EQ(value.GetSource(), "blue.xml");

    // Green and level 1 are what the skins declare, while blue and 9 were set before, so both have
    // to be reset and not just one.
    property->SetValue(Velto::DataModel::Objects::CEmptyDynamicPropertyValue());
    NSApp->standInRunPending();
    EXPECT_EQ(scene.Pixel(kSubX, kSubY), 0x00FF00u);
    EXPECT_EQ(NestedLevel(*subSkin)->GetValue(), 1.0);
}

// A nested skin of a fixed size below other widgets: what it switches to shows where it stands,
// as what it showed first did, and nothing above it is covered.
TEST(SubSkin, SwitchedContentIsLaidOutWhereTheNestedSkinStands)
{
    struct Case
    {
        const char* object;
        const char* value;
    };
    // The second case writes the markup while src still names green.xml. At the first load the
    // file would win, but here the one written last has to show.
    const Case cases[] = {
        {"sub.src", "blue.xml"},
        {"sub.innerVUIML", R"(<SKIN><BOX color="#0000FF" width="20" height="20"/></SKIN>)"},
    };
    SkinFolder folder;
    const std::string main =
        folder.Write("fixed.xml", R"(<SKIN background_color="#000000" layout_type="column" margin="4">)"
                                  R"(<MODEL><EXPOSED_OBJECTS object_ids="sub.src;sub.innerVUIML"/></MODEL>)"
                                  R"(<BOX color="#FF0000" width="40" height="30"/>)"
                                  R"(<VUIML_WIDGET id="sub" src="green.xml" width="40" height="30"/></SKIN>)");
    for (const Case& c : cases)
    {
        CHeadlessSkinScene scene;
        ASSERT_TRUE(scene.Open(main)) << c.object;
        CGUISubSkinLightWidget* subSkin = FindSubSkin(scene.skin);
        ASSERT_NE(subSkin, nullptr);
        const Velto::Core::C2DPoint before = subSkin->GetPositionInHost();
        // The 20 x 20 nested box is centred in the 40 x 30 widget below the red box.
        const Velto::Core::C2DPoint middle(4 + 20, 4 + 30 + 15);
        // The widget starts at (4, 4 + 30) = (4, 34), and centring leaves (40 - 20) / 2 = 10 and
        // (30 - 20) / 2 = 5 pixels before the box: (14, 39). So the position is that of the nested
        // content, not of the 40 x 30 area.
        ASSERT_EQ(Velto::Core::C2DPoint(14, 39), before) << c.object;
        ASSERT_EQ(scene.Pixel(middle.GetX(), middle.GetY()), 0x00FF00u) << c.object;

        auto* source = Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureString>(
            scene.skin.GetSkinData().GetSkinModel().GetObjects(), c.object, false);
        ASSERT_NE(source, nullptr) << c.object;
        source->SetValue(c.value);
        NSApp->standInRunPending();

        EXPECT_EQ(before, subSkin->GetPositionInHost()) << c.object;
        EXPECT_EQ(scene.Pixel(middle.GetX(), middle.GetY()), 0x0000FFu) << c.object;
        // (24, 19) is the middle of the red box, which covers x 4 to 44 and y 4 to 34.
        EXPECT_EQ(scene.Pixel(24, 19), 0xFF0000u) << c.object << ": the box above stays uncovered";
    }
}
