// The knob, meter and slider elements and the shared control attributes: image and mask look-up
// on real PNG files, the values controls and viewers publish, and skins that bind them.

#include <gtest/gtest.h>

#include "SkinUITestSupport.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/GUISkinWidget.h"
#include "appengine/ui/SkinUIKnobElements.h"
#include "core/MessageLog.h"
#include "datamodel/ParamInfo.h"
#include "graphics/Bitmap.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/mac/Window.h"
#include "gui/widgets/ImageParamJoystick.h"
#include "gui/widgets/ImageParamKnob.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/SkinLinearParamSlider.h"
#include "gui/widgets/WidgetInputEvents.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace TessellarTest;
using Velto::AppEngine::CGUISkinData;
using Velto::AppEngine::CSkinParser;
using Velto::Containers::CNamedAttributes;
using Velto::Core::C2DPoint;
using Velto::Core::C2DSize;

namespace KnobElementsTest
{

// The folder and the name are joined with no separator, so this relies on SkinPictures() ending in
// a slash. The skin texts below join their picture names to the same folder in the same way.
std::string Fixture(const char* name)
{
    return TessellarTest::SkinPictures() + name;
}

// Sets up the element handler without a window or a loaded skin, so that a test can call its
// look-up and configuration methods directly and read what they logged.
struct CHandlerRig
{
    CHandlerRig()
        : data(nullptr, nullptr, &log), parser(&log), handler(&log, &parser, &data, nullptr, nullptr)
    {
        // Outside a parse the reader has no skin folder of its own: the pictures are a skin folder.
        parser.SetSkinFolders({TessellarTest::SkinPictures()});
    }
    ~CHandlerRig()
    {
        // The handler is reset before the data is released because it was built with a pointer to
        // that data. Both steps run in the destructor's body, while all the members, the log among
        // them, still exist.
        handler.Reset();
        data.Release();
    }

    // The order of these members matters. They are constructed from top to bottom and destroyed
    // from bottom to top, and each later one is given the address of one or more earlier ones, so
    // the log has to come first and the handler last.
    Velto::CoreUtilities::CMemMessageLog log;
    CGUISkinData data;
    CSkinParser parser;
    CSkinUIElementsHandler handler;
};

// Fixture pictures (made by tests/fixtures/skinui/make-pictures.sh) named by absolute paths.
CNamedAttributes PictureAttributes(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    CNamedAttributes attributes;
    // A value that ends in ".png" becomes a full path and any other value passes through as
    // written: "knob.png" gets the picture folder in front, "true" stays "true". "missing.png"
    // gets the folder too, so that its look-up fails because the file is absent and not because
    // the path is relative.
    for (const auto& [name, value] : pairs)
    {
        const bool picture = std::string(value).ends_with(".png");
        // The string that Fixture returns is a temporary that lives until the end of this
        // statement, so its c_str() is valid for the length of the SetValue call and no longer.
        attributes.SetValue(name, picture ? Fixture(value).c_str() : value);
    }
    return attributes;
}

int MaskAt(const Velto::Graphics::ISharedBitmap& mask, int x, int y)
{
    // Only the first channel of the mask pixel is read. The callers compare it with loose bounds,
    // below 50 for a part that lets the mouse through and above 200 for one that takes it, so
    // exact grey values in the pictures do not matter.
    return Velto::Graphics::GetMaskPixel(mask, C2DPoint(x, y)).c0;
}

} // namespace KnobElementsTest

using namespace KnobElementsTest;

TEST(SkinUIControlAttributes, ImagesAndTheirMasksAreLookedUpInOrder)
{
    // What a case expects of the mouse mask. kNone means that the returned mask pointer is null;
    // the other two values are told apart by sampling pixels of the mask.
    enum EMouseMask
    {
        kNone,
        kRightHalf, // knob_mouse_mask.png, thumb.png's alpha: only the right half takes the mouse
        kAll,       // knob_mask.png: the whole image
    };
    struct
    {
        const char* name;
        CNamedAttributes attributes;
        std::initializer_list<const char*> parts;
        bool image;
        bool alpha;
        EMouseMask mouseMask;
    } const cases[] = {
        // knob.png has no alpha of its own; combined with knob_mask.png it has.
        {"an image finds its mask and its mouse-mask file",
         PictureAttributes({{"image", "knob.png"}}),
         {"image"},
         true,
         true,
         kRightHalf},
        {"without its mouse mask it is hit through its mask",
         PictureAttributes({{"image", "knob.png"}, {"ignore_mouse_mask_file", "true"}}),
         {"image"},
         true,
         true,
         kAll},
        {"without its mask it is plain, with its mouse mask",
         PictureAttributes({{"image", "knob.png"}, {"ignore_mask_file", "true"}}),
         {"image"},
         true,
         false,
         kRightHalf},
        {"ignoring all mask files wins",
         PictureAttributes(
             {{"image", "knob.png"}, {"ignore_mask_files", "true"}, {"ignore_mask_file", "false"}}),
         {"image"},
         true,
         false,
         kNone},
        {"an image with alpha is hit through its alpha",
         PictureAttributes({{"image", "thumb.png"}}),
         {"image"},
         true,
         true,
         kRightHalf},
        {"a plain image without mask files has no mouse mask",
         PictureAttributes({{"image", "meter.png"}}),
         {"image"},
         true,
         false,
         kNone},
        {"a state without its own file takes the plain one",
         PictureAttributes({{"image", "knob.png"}}),
         {"image", "_disabled"},
         true,
         true,
         kRightHalf},
        {"a file that does not exist",
         PictureAttributes({{"image", "missing.png"}}),
         {"image"},
         false,
         false,
         kNone},
        {"no attribute", PictureAttributes({}), {"image"}, false, false, kNone},
    };
    // One rig serves all the cases, so its log adds up over the whole loop. That is what lets the
    // single entry expected after the loop prove that every case but the one with the missing
    // picture stayed silent.
    CHandlerRig rig;
    for (const auto& c : cases)
    {
        CSkinUIElementsHandler::CLoadedImage loaded = rig.handler.LoadImageWithMasks(c.attributes, c.parts);
        EXPECT_EQ(loaded.image != nullptr, c.image) << c.name;
        EXPECT_EQ(loaded.alpha, c.alpha) << c.name;
        // This has to be an ASSERT, since the checks below dereference the mask. The comparison
        // covers both directions: a mask that is missing and a mask that should not be there.
        ASSERT_EQ(loaded.mouseMask != nullptr, c.mouseMask != kNone) << c.name;
        if (c.mouseMask == kRightHalf)
        {
            const int width = loaded.image->GetSize().GetWidth();
            // The samples are taken one pixel inside the left and right edges, in columns 1 and
            // width - 2, well away from the middle where the mask changes over.
            EXPECT_LT(MaskAt(*loaded.mouseMask, 1, 1), 50) << c.name << ": left half";
            EXPECT_GT(MaskAt(*loaded.mouseMask, width - 2, 1), 200) << c.name << ": right half";
        }
        if (c.mouseMask == kAll)
        {
            EXPECT_GT(MaskAt(*loaded.mouseMask, 1, 1), 200) << c.name;
        }
    }
    // The picture the skin names and that does not exist is warned of; masks looked up beside a
    // picture are taken only where they exist, and say nothing.
    ASSERT_EQ(rig.log.GetEntryCount(), 1);
    EXPECT_EQ(rig.log.GetEntry(0)->GetSeverity(), Velto::Core::kSeverityWarning);
    const std::string warning = rig.log.GetEntry(0)->GetText();
    // Only the tail of the message is compared, because the path in front of it depends on where
    // the pictures lie on the machine.
    EXPECT_NE(warning.find("missing.png: the picture does not exist"), std::string::npos) << warning;
}

// Configures a control from prefixed attributes and then one from no attributes at all, so both
// the treatment of odd values and the defaults are pinned down.
TEST(SkinUIControlAttributes, ViewerConfigurationReadsItsPrefixAndResponseCurve)
{
    CHandlerRig rig;
    auto param = std::make_unique<Velto::DataModel::Objects::CCaptureParam>();
    param->GetParamInfo().SetMin(0.0);
    param->GetParamInfo().SetMax(100.0);
    Velto::DataModel::Controls::CParamControl control(*param);
    // "y_zoom" is there as a decoy: the call below passes the prefix "x_", so a zoom of 2 would
    // show that the prefix had been ignored.
    const CNamedAttributes attributes = PictureAttributes({{"x_positions_count", "0"},
                                                           {"x_zoom", "4"},
                                                           {"y_zoom", "2"},
                                                           {"x_response_curve", "Log"},
                                                           {"x_fine_ratio", "-5"},
                                                           {"x_reverse", "true"}});
    EXPECT_TRUE(rig.handler.ConfigureParamControl(control, attributes, "x_"));
    EXPECT_EQ(control.GetPositionsCount(), 1) << "0 is stored as 1";
    EXPECT_EQ(control.GetZoom(), 4.0) << "its own prefix only";
    EXPECT_TRUE(control.IsReverse());
    EXPECT_EQ(control.GetFineRatio(), 1) << "a ratio of 0 or less counts as 1";
    // "Log" is not "log": the mapping stays linear (reverse and zoom 4 apply).
    Velto::DataModel::Controls::CParamControl linear(*param);
    // This control gets the same count, zoom and direction by hand but no response curve. If both
    // controls map position 0.3 to the same value, the curve named in the attributes had no
    // effect.
    linear.SetPositionsCount(1);
    linear.SetZoom(4);
    linear.SetReverse(true);
    EXPECT_DOUBLE_EQ(control.PositionToValue(0.3), linear.PositionToValue(0.3));
    Velto::DataModel::Controls::CParamControl plain(*param);
    EXPECT_TRUE(rig.handler.ConfigureParamControl(plain, PictureAttributes({}), ""));
    EXPECT_EQ(plain.GetFineRatio(), 10);
    EXPECT_EQ(plain.GetPositionsCount(), -1) << "absent: the parameter's own count";
    // Both controls are declared after the rig and so are destroyed before it. Their captures are
    // taken out of the data while they still exist, ahead of the data.Release() in the rig's
    // destructor. The control named linear never went through the handler and needs no such step.
    rig.data.RemoveCapture(control);
    rig.data.RemoveCapture(plain);
}

namespace KnobElementsTest
{

std::string WriteKnobSkin(const std::string& name, const std::string& text)
{
    const auto path = TessellarTest::ProcessTempPath("knobs-" + name + ".xml");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before a caller can load it. Opening it truncates an older file, so the loops
    // below can reuse one name for different skins.
    std::ofstream(path) << text;
    return path.string();
}

// A window with a plain content widget in which the skin widget is opened.
struct CKnobScene
{
    CKnobScene()
    {
        // The elements must be registered before a skin is opened, or its tags would have no
        // handler. The registry is a shared instance, so these two calls are repeated on it for
        // each scene that a test builds.
        RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
        Velto::AppEngine::RegisterKnobSliderMeterElements(
            Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
        window.SetPosition(C2DPoint(100, 100));
        // The height is 60 pixels of content plus 22 for the title bar, which is why content row 0
        // lies at screen row 100 + 22 = 122 in the tests that compare screen positions.
        window.SetSize(C2DSize(200, 60 + 22));
        window.Create(nullptr);
        content.SetSize(C2DSize(200, 60));
        content.Create(window);
        window.SetVisible(true);
    }
    // A destructor's body runs before the members are destroyed, so the pool is drained while the
    // window, the content and the skin still exist. Draining also disposes of the pool itself, so
    // it must not be deleted as well.
    ~CKnobScene() { pool->drain(); }

    std::uint32_t Pixel(int x, int y)
    {
        // Any pending repaint is carried out first, so a test can change a value and read the
        // result at once without a run loop. The coordinates count from the content's top left
        // corner and must lie inside the picture, as the index is not checked.
        window.GetHandle()->displayIfNeeded();
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        // The pixels are stored row by row. The mask drops the top byte, so a result can be
        // compared with a plain 0xRRGGBB colour.
        return pixels[y * width + x] & 0xFFFFFF;
    }
    // Finds a parameter that can be written, by its id in the skin's model. Dotted ids such as
    // "k1.value" reach the values that an element publishes. The result is null when the object is
    // not of this type, so a read-only value has to be fetched with ConstParam.
    Velto::DataModel::ICaptureParam* Param(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::ICaptureParam>(
            skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
    }
    Velto::DataModel::IConstCaptureParam* ConstParam(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<Velto::DataModel::IConstCaptureParam>(
            skin.GetSkinUI().GetSkinModel().GetObjects(), id, false);
    }

    // Declared first so that the pool is in place before the window, the content and the skin are
    // constructed. These are then destroyed in reverse order: the skin, then the content it was
    // opened in, then the window.
    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    Velto::AppEngine::CGUISkinWidget skin;
};

std::string KnobSkin()
{
    const std::string dir = TessellarTest::SkinPictures();
    // The elements form two chains: k2 is bound to the position that k1 publishes, and the linear
    // meter to the value that m1 publishes. With a margin and spacing of 4, knobs 16 wide and
    // meters 12 wide, the cells start at x = 4, 24, 44, 60 and 76. Tests use these numbers, so a
    // change to the row moves their sample points.
    return R"(<SKIN background_color="#202020" margin="4" spacing="4">
  <MODEL>
    <PARAM id="gain" min="0" max="1" default="0"/>
    <PARAM id="steps" type="integer" min="0" max="9" default="0"/>
    <PARAM id="level" min="0" max="1" default="0"/>
  </MODEL>
  <ROW spacing="4" v_align="top">
    <IMAGE_PARAM_KNOB id="k1" param_id="gain" image=")" +
           dir + R"(knob.png" images_count="4"/>
    <IMAGE_PARAM_KNOB id="k2" param_id="k1.value" image=")" +
           dir + R"(knob.png" images_count="4" positions_count="-1"/>
    <IMAGE_PARAM_METER id="m1" param_id="level" image=")" +
           dir + R"(meter.png" images_count="3"/>
    <IMAGE_PARAM_METER param_id="k1.positions_count" image=")" +
           dir + R"(meter.png" images_count="3"/>
    <IMAGE_PARAM_KNOB id="k3" param_id="steps" image=")" +
           dir + R"(knob.png" images_count="4"/>
    <IMAGE_PARAM_LINEAR_METER param_id="m1.value" orientation="horizontal" image=")" +
           dir + R"(track.png" image_selected=")" + dir + R"(track_selected.png" thumb_image=")" + dir +
           R"(thumb.png"/>
  </ROW>
</SKIN>)";
}

} // namespace KnobElementsTest

using namespace KnobElementsTest;

TEST(SkinUIKnobElements, KnobsAndMetersFollowTheirParameters)
{
    CKnobScene scene;
    const std::string path = WriteKnobSkin("bound", KnobSkin());
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    Velto::DataModel::ICaptureParam* gain = scene.Param("gain");
    Velto::DataModel::ICaptureParam* level = scene.Param("level");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(level, nullptr);
    // Knob k1 at (4, 4), 16 x 16: frame 0 red, frame 3 yellow.
    EXPECT_EQ(scene.Pixel(12, 12), 0xFF0000u);
    gain->SetValue(1.0);
    EXPECT_EQ(scene.Pixel(12, 12), 0xFFFF00u);
    // Meter m1 at (44, 4), 12 x 24: frame 0 has an 8-pixel bar at its bottom.
    EXPECT_EQ(scene.Pixel(50, 10), 0x203040u);
    // The sampled point is 6 pixels below the meter's top, above the short bar of the first frame,
    // so its colour changes only if another frame is drawn.
    level->SetValue(1.0);
    EXPECT_EQ(scene.Pixel(50, 10), 0x40E0FFu) << "the full bar";
}

TEST(SkinUIKnobElements, ControlsPublishARealPositionAndACountRange)
{
    CKnobScene scene;
    const std::string path = WriteKnobSkin("published", KnobSkin());
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    Velto::DataModel::ICaptureParam* value = scene.Param("k1.value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetInfo().GetType(), Velto::DataModel::Objects::kParamTypeReal);
    EXPECT_EQ(value->GetInfo().GetMax(), 1.0);
    Velto::DataModel::IConstCaptureParam* count = scene.ConstParam("k1.positions_count");
    ASSERT_NE(count, nullptr);
    // INT_MAX fits into a double without rounding, so an exact comparison is sound here.
    EXPECT_EQ(count->GetInfo().GetMax(), static_cast<double>(INT_MAX));
    EXPECT_EQ(count->GetValue(), 4.0) << "the knob's four frames";

    // The second knob is continuous and drives the first one's position through "k1.value".
    value->StartCapture();
    // 2/3 is one of the four positions 0, 1/3, 2/3 and 1 that k1 has, so it reaches the gain
    // unchanged. Since the gain runs from 0 to 1, position and value are the same number.
    value->SetValue(2.0 / 3);
    value->StopCapture();
    EXPECT_NEAR(scene.Param("gain")->GetValue(), 2.0 / 3, 1e-9);
    EXPECT_EQ(scene.Pixel(12, 12), 0x0000FFu) << "frame 2 of 4";

    // An integer parameter from 0 to 9 gives the knob its 10 positions, whatever its frames.
    Velto::DataModel::ICaptureParam* steps = scene.Param("steps");
    steps->SetValue(9);
    // The left edge of k3: the margin, two knobs and two meters, each with its spacing, give 4 +
    // 40 + 32 = 76. The samples below are taken 8 pixels further in, at the middle of the knob.
    const int k3 = 4 + (16 + 4) * 2 + (12 + 4) * 2;
    EXPECT_EQ(scene.Pixel(k3 + 8, 12), 0xFFFF00u);
    steps->SetValue(4);
    EXPECT_EQ(scene.Pixel(k3 + 8, 12), 0x00FF00u) << "value 4 of 0..9 is frame 1 of 4";
}

TEST(SkinUIKnobElements, AMetersPublishedValueIsReadOnlyAndCarriesItsParametersGestures)
{
    CKnobScene scene;
    const std::string path = WriteKnobSkin("meter-value", KnobSkin());
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    Velto::DataModel::ICaptureParam* level = scene.Param("level");
    Velto::DataModel::IConstCaptureParam* shown = scene.ConstParam("m1.value");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(scene.Param("m1.value"), nullptr) << "read-only";
    EXPECT_EQ(shown->GetInfo().GetType(), Velto::DataModel::Objects::kParamTypeReal);

    level->StartCapture();
    EXPECT_TRUE(shown->IsCapturing()) << "the meter mirrors the gesture on its parameter";
    level->SetValue(0.5);
    // The level runs from 0 to 1, so the meter's position equals the parameter's value and 0.5
    // arrives as 0.5.
    EXPECT_EQ(shown->GetValue(), 0.5);
    level->StopCapture();
    EXPECT_FALSE(shown->IsCapturing());
}

TEST(SkinUIKnobElements, AnImageCountBelowOneIsAnError)
{
    CKnobScene scene;
    const std::string dir = TessellarTest::SkinPictures();
    const std::string path = WriteKnobSkin("zero", R"(<SKIN><IMAGE_PARAM_KNOB image=")" + dir +
                                                       R"(knob.png" images_count="0"/></SKIN>)");
    // Turned off before the load, because this skin is meant to put an error in the log.
    scene.skin.SetShowLoadingReport(false);
    // The file is loaded through the loader alone, without opening a widget. The load still
    // returns true: a bad count is reported in the log and does not fail the whole skin.
    ASSERT_TRUE(scene.skin.GetLoader().LoadFile(path.c_str(), nullptr));
    bool found = false;
    Velto::CoreUtilities::CMemMessageLog& log = scene.skin.GetLog();
    for (int i = 0; i < log.GetEntryCount(); ++i)
        found |= std::string(log.GetEntry(i)->GetText()) ==
                 "IMAGE_PARAM_KNOB: \"images_count\" is 0, it must be at least 1; the widget draws nothing.";
    EXPECT_TRUE(found);
    // The skin was loaded by hand, so it is also taken down by hand, the loader first and then the
    // data, in the same order as in CHandlerRig.
    scene.skin.GetLoader().Reset();
    scene.skin.GetSkinData().Release();
}

namespace KnobElementsTest
{

// The first light widget of the type in the skin's tree.
template <class T> T* FindWidget(Velto::GUI::CLightWidget* widget)
{
    // Accepts null and answers null. Otherwise the search looks at the widget itself, then at each
    // child's whole subtree in order, so a parent is found before its descendants. The
    // dynamic_cast also accepts classes derived from T.
    if (widget == nullptr)
        return nullptr;
    if (auto* found = dynamic_cast<T*>(widget))
        return found;
    for (std::size_t i = 0; i < widget->GetChildCount(); ++i)
        if (T* found = FindWidget<T>(&widget->GetChild(i)))
            return found;
    return nullptr;
}

// The first light widget of the type among the skin's widgets (light widgets placed without a
// light host stand in adapters).
template <class T> T* FindWidget(CKnobScene& scene)
{
    // Widgets that are not adapters are skipped, and the adapters are searched in the order in
    // which the data holds them. A skin with several knobs therefore yields one fixed knob, and a
    // test that depends on which one should check it, as the fine-edit test does with its
    // position.
    const CGUISkinData& data = scene.skin.GetSkinData();
    for (std::size_t i = 0; i < data.GetWidgetCount(); ++i)
        if (auto* adapter = dynamic_cast<Velto::GUI::CLightWidgetAdapter*>(data.GetWidget(i)))
            if (T* found = FindWidget<T>(&adapter->GetLightWidget()))
                return found;
    return nullptr;
}

std::vector<std::string> LoadAndLog(CKnobScene& scene, const std::string& name, const std::string& body)
{
    const std::string path = WriteKnobSkin(name, "<SKIN>" + body + "</SKIN>");
    scene.skin.SetShowLoadingReport(false);
    // An ASSERT cannot be used here because it needs a function that returns void. The skin is
    // still loaded when this returns, so the caller has to reset the loader and release the data.
    EXPECT_TRUE(scene.skin.GetLoader().LoadFile(path.c_str(), nullptr));
    // The messages are copied into strings, so the result stays valid after the caller resets the
    // loader and the scene is gone.
    std::vector<std::string> texts;
    Velto::CoreUtilities::CMemMessageLog& log = scene.skin.GetLog();
    for (int i = 0; i < log.GetEntryCount(); ++i)
        texts.emplace_back(log.GetEntry(i)->GetText());
    return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace KnobElementsTest

TEST(SkinUIKnobElements, AJoystickWithoutAnyAxisWarnsAndOneWithZOnlyDisablesXAndY)
{
    using Velto::DataModel::GUIWidgets::CGUIImageParamJoystick;
    const std::string warning = "XYZ_IMAGE_PARAM_JOYSTICK, not connected to any parameter (x, y or z)";
    {
        // This scene has a block of its own, so its window and skin are gone before the second
        // scene is built.
        CKnobScene scene;
        const auto texts =
            LoadAndLog(scene, "nojoy", R"(<XYZ_IMAGE_PARAM_JOYSTICK width="50" height="40"/>)");
        EXPECT_TRUE(Contains(texts, warning));
        scene.skin.GetLoader().Reset();
        scene.skin.GetSkinData().Release();
    }
    CKnobScene scene;
    const std::string path =
        WriteKnobSkin("zjoy", R"(<SKIN><MODEL><PARAM id="depth" min="0" max="1" default="0.5"/></MODEL>
  <XYZ_IMAGE_PARAM_JOYSTICK z_param_id="depth" width="60" height="40" h_margin="5"/></SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    auto* joystick = FindWidget<CGUIImageParamJoystick>(scene);
    ASSERT_NE(joystick, nullptr);
    EXPECT_FALSE(joystick->GetXControl().IsEnabled());
    EXPECT_FALSE(joystick->GetYControl().IsEnabled());
    EXPECT_TRUE(joystick->GetZControl().IsEnabled());
    EXPECT_EQ(joystick->GetSize(), C2DSize(60, 40));
    // The margin of 5 counts on both sides: 60 - 2 * 5 = 50.
    EXPECT_EQ(joystick->GetMouseControl().GetXPixelRange(), 50.0) << "width less both margins";
    // With x and y disabled, the wheel acts on z. A wheel step of 4 adds a tenth of the range 0 to
    // 1, which takes the depth from its default of 0.5 to 0.6.
    joystick->GetMouseTarget().OnMouseWheel(WidgetsTest::CWheel(4));
    EXPECT_NEAR(scene.Param("depth")->GetValue(), 0.6, 1e-9);
}

TEST(SkinUIKnobElements, ASliderTakesTheCountOfItsIntegerParameterAndKeepsItsComputedHeight)
{
    using Velto::DataModel::GUIWidgets::CSkinLinearParamSlider;
    CKnobScene scene;
    const std::string dir = TessellarTest::SkinPictures();
    const std::string path = WriteKnobSkin(
        "slider", R"(<SKIN><MODEL><PARAM id="n" type="integer" min="0" max="10" default="0"/></MODEL>
  <IMAGE_PARAM_SLIDER param_id="n" orientation="horizontal" positions_count="3" width="100" margin_before="2" margin_after="2" image=")" +
                      dir + R"(track.png" thumb_image=")" + dir + R"(thumb.png"/></SKIN>)");
    ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
    auto* slider = FindWidget<CSkinLinearParamSlider>(scene);
    ASSERT_NE(slider, nullptr);
    // An integer parameter from 0 to 10 has 10 - 0 + 1 = 11 values, and this overrides the
    // positions_count of 3 in the skin.
    EXPECT_EQ(slider->GetControl().GetPositionsCount(), 11) << "the parameter's count wins";
    EXPECT_EQ(slider->GetSize(), C2DSize(100, 8)) << "the given width, the computed height";
    // The expected range is 93 pixels. The first two subtractions are margin_before and
    // margin_after from the skin; the other two depend on the track and thumb pictures and change
    // if those do.
    EXPECT_EQ(slider->GetMouseControl().GetPixelRange(), 100.0 - 2 - 2 - 1 - 2)
        << "the track's length less the margins, the track less the thumb's overhang";
}

namespace KnobElementsTest
{

// A gesture on a widget's own input targets, in widget coordinates.
struct CFineEditGesture
{
    const char* name;
    // Sends the events straight to the widget's input targets, bypassing the window, so positions
    // in them are relative to the widget and not to the content.
    std::function<void(Velto::GUI::CLightWidget&)> send;
};

const CFineEditGesture kDoubleClick{"double click at (5, 6)", [](Velto::GUI::CLightWidget& widget) {
                                        widget.GetMouseTarget().OnLeftDoubleClick(WidgetsTest::CMouse(5, 6));
                                    }};
const CFineEditGesture kEditKey{"'e'", [](Velto::GUI::CLightWidget& widget)
                                {
                                    const auto key = WidgetsTest::CKey::Char('e');
                                    widget.GetKeyboardTarget().OnKeyDown(key);
                                    widget.GetKeyboardTarget().OnKeyUp(key);
                                }};

// The panel a gesture opened (the newest window), or null when it opened none.
Velto::GUI::CWindowBase* OpenedPanel(std::size_t windowsBefore)
{
    const std::vector<NSWindow*> windows = NSWindow::standInAllWindows();
    // The count has to have been taken just before the gesture. Anything but exactly one
    // additional window gives null, so two new windows look the same as none.
    if (windows.size() != windowsBefore + 1)
        return nullptr;
    return Velto::GUI::CWindowBase::GetWindowFromHandle(reinterpret_cast<NSObject*>(windows.back()));
}

} // namespace KnobElementsTest

TEST(SkinUIKnobElements, AKnobInAWindowOpensItsFineEditPanelWhereTheGestureIsOnTheScreen)
{
    using Velto::DataModel::GUIWidgets::CGUIImageParamKnob;
    // The window's content starts at (100, 122) on the screen, below the title bar; knob k1 lies at
    // (4, 8) in it, centred on the row's tallest cell (a 24-pixel meter). A double click opens the
    // panel at the click, "e" at the knob's corner.
    const struct
    {
        const CFineEditGesture& gesture;
        C2DPoint screen;
    } cases[] = {{kDoubleClick, C2DPoint(100 + 4 + 5, 122 + 8 + 6)}, {kEditKey, C2DPoint(100 + 4, 122 + 8)}};
    for (const auto& c : cases)
    {
        // Each gesture gets a new scene, so a panel opened by one case cannot affect the next.
        CKnobScene scene;
        const std::string path = WriteKnobSkin("fine-edit", KnobSkin());
        ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
        auto* knob = FindWidget<CGUIImageParamKnob>(scene);
        ASSERT_NE(knob, nullptr);
        // The expected screen points are built on this position. Checking it first tells a changed
        // layout, or a different knob found, apart from a panel opened in the wrong place.
        ASSERT_EQ(knob->GetPositionInHost(), C2DPoint(4, 8)) << "k1";
        const std::size_t windows = NSWindow::standInAllWindows().size();
        c.gesture.send(*knob);
        Velto::GUI::CWindowBase* panel = OpenedPanel(windows);
        ASSERT_NE(panel, nullptr) << c.gesture.name;
        EXPECT_EQ(panel->GetPosition(), c.screen) << c.gesture.name;
    }
}

TEST(SkinUIKnobElements, AJoystickOpensAFineEditPanelForZOnlyWhenZIsBound)
{
    using Velto::DataModel::GUIWidgets::CGUIImageParamJoystick;
    const struct
    {
        const char* axes;
        const CFineEditGesture& gesture;
        bool opens;
    } cases[] = {
        {R"(z_param_id="depth")", kDoubleClick, true},
        {R"(z_param_id="depth")", kEditKey, true},
        {R"(x_param_id="depth" y_param_id="depth")", kDoubleClick, false},
        {R"(x_param_id="depth" y_param_id="depth")", kEditKey, false},
    };
    for (const auto& c : cases)
    {
        CKnobScene scene;
        const std::string path = WriteKnobSkin(
            "joy-fine-edit",
            std::string(R"(<SKIN><MODEL><PARAM id="depth" min="0" max="1" default="0.5"/></MODEL>
  <XYZ_IMAGE_PARAM_JOYSTICK )") +
                c.axes + R"( width="60" height="40"/></SKIN>)");
        ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
        auto* joystick = FindWidget<CGUIImageParamJoystick>(scene);
        ASSERT_NE(joystick, nullptr);
        const std::size_t windows = NSWindow::standInAllWindows().size();
        c.gesture.send(*joystick);
        EXPECT_EQ(OpenedPanel(windows) != nullptr, c.opens) << c.axes << ", " << c.gesture.name;
        // Checked separately because OpenedPanel also returns null when more than one window was
        // opened. This makes sure that a case expected to open nothing really left the number of
        // windows alone.
        EXPECT_EQ(NSWindow::standInAllWindows().size(), windows + (c.opens ? 1 : 0)) << c.axes;
    }
}

TEST(SkinUIKnobElements, ASliderOnARealParameterIsContinuousUnlessTheSkinGivesACount)
{
    using Velto::DataModel::GUIWidgets::CSkinLinearParamSlider;
    const struct
    {
        const char* count;
        int positions;
        // Five positions over 0 to 1 are 0.25 apart, hence the 0.25 in the second case. The first
        // case cannot give a fixed number, as its step depends on the slider's pixel range, so it
        // holds a negative marker instead.
        double afterOneStep; // the value after one Up key from 0; < 0: one pixel's worth
    } cases[] = {{"", -1, -1.0}, {R"(positions_count="5")", 5, 0.25}};
    const std::string dir = std::string(TESSELLAR_FIXTURES_SOURCE_DIR) + "/skinui/";
    for (const auto& c : cases)
    {
        CKnobScene scene;
        const std::string path = WriteKnobSkin(
            "real-slider", R"(<SKIN><MODEL><PARAM id="level" min="0" max="1" default="0"/></MODEL>
  <IMAGE_PARAM_SLIDER param_id="level" orientation="horizontal" width="100" )" +
                               std::string(c.count) + R"( image=")" + dir + R"(track.png" thumb_image=")" +
                               dir + R"(thumb.png"/></SKIN>)");
        ASSERT_TRUE(scene.skin.Open(scene.content, path.c_str(), true));
        auto* slider = FindWidget<CSkinLinearParamSlider>(scene);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetControl().GetPositionsCount(), c.positions) << c.count;
        const WidgetsTest::CKey up(Velto::GUI::kKeyUp);
        slider->GetKeyboardTarget().OnKeyDown(up);
        slider->GetKeyboardTarget().OnKeyUp(up);
        // The range is read from the widget because it follows from the pictures' sizes. The check
        // after it keeps the division below meaningful and the expected step under a tenth of the
        // range.
        const double pixelRange = slider->GetMouseControl().GetPixelRange();
        ASSERT_GT(pixelRange, 10.0);
        EXPECT_NEAR(scene.Param("level")->GetValue(), c.afterOneStep < 0 ? 1.0 / pixelRange : c.afterOneStep,
                    1e-9)
            << c.count;
    }
}
