// Undo and redo in the product's own window: each gesture on a chain control, a preset loaded
// and a preset saved as, undone and then redone through the window's menu, with every parameter
// of the plug-in checked after each step: an undo step restores the values the gesture moved and
// nothing else, and the redo brings them back.

#include "ProductGUITestSupport.h"
#include "gui/widgets/GUISysParamCheckBox.h"
#include "gui/widgets/SkinLinearParamSlider.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ProductGUIUndoTests
{
namespace
{

using namespace ProductGUITest;
using Velto::Core::C2DPoint;
using Velto::DataModel::IConstCaptureParam;
using Velto::DataModel::GUIWidgets::CGUISysParamDropDownList;
using Velto::DataModel::GUIWidgets::CSkinLinearParamSlider;

// The factory skin's controls: Rows is the plug-in's parameter 2, Mix 3, In Gain 4, Out Gain 5.
constexpr int kRows = 2;
constexpr int kMix = 3;

const IConstCaptureParam* SliderParam(CSkinLinearParamSlider& slider)
{
    return &slider.GetControl().GetCapturedObject();
}

CSkinLinearParamSlider& Slider(CProductGUI& rig, const char* id)
{
    auto* slider = rig.FindWidget<CSkinLinearParamSlider>(id, &SliderParam);
    if (slider == nullptr)
        throw std::runtime_error(std::string("no slider shows ") + id);
    return *slider;
}

// The middle of a slider's thumb: a press there moves nothing.
C2DPoint Thumb(CProductGUI& rig, const char* id)
{
    CSkinLinearParamSlider& slider = Slider(rig, id);
    const auto& graphics = slider.GetSliderGraphics();
    const C2DPoint corner = graphics.ThumbPosition();
    const Velto::Core::C2DSize size = graphics.GetThumbSize();
    return rig.ContentPoint(
        slider, C2DPoint(corner.GetX() + size.GetWidth() / 2, corner.GetY() + size.GetHeight() / 2));
}

// The drop-down list that shows the skin's parameter `id`.
CGUISysParamDropDownList& DropDown(CProductGUI& rig, const char* id)
{
    const auto* param = rig.Find<IConstCaptureParam>(id);
    Velto::AppEngine::CGUISkinData& data = rig.GUI().GetSkinWidget().GetSkinData();
    for (std::size_t i = 0; param != nullptr && i < data.GetWidgetCount(); ++i)
        if (auto* list = dynamic_cast<CGUISysParamDropDownList*>(data.GetWidget(i));
            list != nullptr && &list->GetControl().GetCapturedObject() == param)
            return *list;
    throw std::runtime_error(std::string("no drop-down list shows ") + id);
}

// A user preset file with other chain values than the defaults.
std::string WritePreset(const fs::path& path)
{
    std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<Preset version="4" progName="Wide"><inputParams count="88" p1="4" p2="5" p3="27" p4="6" p5="-3"/></Preset>)";
    return path.string();
}

struct SGesture
{
    const char* name;
    std::function<void(CProductGUI&)> run;
    bool movesValues; // Save As moves none: its step is the preset's name
};

const SGesture kGestures[] = {
    {"drag",
     [](CProductGUI& rig)
     {
         const C2DPoint at = rig.Centre(Slider(rig, "dsp.input3"));
         rig.Drag(at, C2DPoint(at.GetX() - 25, at.GetY()));
     },
     true},
    {"wheel",
     [](CProductGUI& rig)
     {
         // A click on the thumb gives the slider its focus (and moves nothing), the wheel turns it.
         const C2DPoint at = Thumb(rig, "dsp.input4");
         rig.Click(at);
         rig.Wheel(at, 3.0);
         rig.Run();
     },
     true},
    {"typed value",
     [](CProductGUI& rig)
     {
         rig.DoubleClick(Thumb(rig, "dsp.input5"));
         CProductGUI::Type(std::string(12, '\x7F') + "-6\r");
         rig.Run();
     },
     true},
    {"drop-down choice",
     [](CProductGUI& rig)
     {
         CGUISysParamDropDownList& rows = DropDown(rig, "dsp.input2");
         const bool chosen = rig.ChooseInMenu([&] { rig.Click(rig.Centre(rows)); }, "5");
         EXPECT_TRUE(chosen) << "the list offers 5 rows";
     },
     true},
    {"preset load",
     [](CProductGUI& rig)
     {
         rig.AnswerFileDialog(WritePreset(rig.Folder() / "Wide.preset"));
         EXPECT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenPresetsMenu(); }, "Load..."));
     },
     true},
    {"save as",
     [](CProductGUI& rig)
     {
         rig.AnswerFileDialog((rig.Folder() / "Saved.preset").string());
         EXPECT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenPresetsMenu(); }, "Save As..."));
     },
     false},
};

TEST(ProductGUIUndo, EachGestureIsOneStepThatUndoAndRedoRestoreExactly)
{
    for (const SGesture& gesture : kGestures)
    {
        SCOPED_TRACE(gesture.name);
        CProductGUI rig;
        ASSERT_TRUE(rig.IsOpen());
        // A first gesture, so that the one tried has a step before it that undo must not reach.
        const C2DPoint mix = rig.Centre(Slider(rig, "dsp.input3"));
        rig.Drag(mix, C2DPoint(mix.GetX() + 30, mix.GetY()));
        const CValues before = rig.Values();
        ASSERT_NE(before[kMix], 100.0) << "the first drag moved Mix";
        ASSERT_TRUE(rig.Core().GetUndoHistory().CanUndo());

        gesture.run(rig);
        const CValues after = rig.Values();
        if (gesture.movesValues)
            EXPECT_NE(after, before) << "the gesture moved a value";
        else
            EXPECT_EQ(after, before);

        ASSERT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenMenu(); }, "Undo"));
        EXPECT_EQ(rig.Values(), before) << "undo restores every value the gesture moved, and only those";
        ASSERT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenMenu(); }, "Redo"));
        EXPECT_EQ(rig.Values(), after) << "redo brings them back";
        EXPECT_FALSE(rig.Core().GetUndoHistory().CanRedo());

        // One more undo takes back the first drag, and only it.
        ASSERT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenMenu(); }, "Undo"));
        ASSERT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenMenu(); }, "Undo"));
        CValues opened = before;
        opened[kMix] = 100.0;
        EXPECT_EQ(rig.Values(), opened);
        (void)kRows;
    }
}

// A state that reaches the core from elsewhere than the window while it is open: the host restoring
// its chunk, a MIDI program change loading a user preset.
struct SOutsideLoad
{
    const char* name;
    std::function<void(CProductGUI&, const fs::path& preset)> run;
};

const SOutsideLoad kOutsideLoads[] = {
    {"host chunk",
     [](CProductGUI& rig, const fs::path& preset)
     {
         Velto::Serialization::CXmlDataObject chunk("Preset");
         ASSERT_TRUE(chunk.LoadFile(preset.c_str()));
         ASSERT_TRUE(rig.Core().DeSerializePresetState(chunk));
     }},
    {"program change", [](CProductGUI& rig, const fs::path&) { rig.Core().LoadProgram(1, 0); }},
};

TEST(ProductGUIUndo, AStateLoadedFromOutsideTheWindowIsOneStep)
{
    for (const SOutsideLoad& load : kOutsideLoads)
    {
        SCOPED_TRACE(load.name);
        CProductGUI rig;
        ASSERT_TRUE(rig.IsOpen());
        const fs::path folder = rig.Core().GetStaticSettings().GetDataPath().GetUserPresetsFolder();
        fs::create_directories(folder);
        const fs::path preset = WritePreset(folder / "Wide.preset");
        // Two steps before the load, whose difference an undo must not apply over the loaded values.
        const C2DPoint mix = rig.Centre(Slider(rig, "dsp.input3"));
        rig.Drag(mix, C2DPoint(mix.GetX() + 30, mix.GetY()));
        rig.Drag(mix, C2DPoint(mix.GetX() - 30, mix.GetY()));
        const CValues before = rig.Values();

        load.run(rig, preset);
        rig.Run();
        const CValues loaded = rig.Values();
        ASSERT_NE(loaded, before) << "the preset moved the chain's values";

        ASSERT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenMenu(); }, "Undo"));
        EXPECT_EQ(rig.Values(), before) << "undo takes back the load, and only it";
        ASSERT_TRUE(rig.ChooseInMenu([&] { rig.GUI().OpenMenu(); }, "Redo"));
        EXPECT_EQ(rig.Values(), loaded);
    }
}

} // namespace
} // namespace ProductGUIUndoTests
