/*
 * Checks how the pushable image graphics picks, sizes, hit-tests and redraws the image of the
 * current state. Setting a state on a small state object fires its changed event, the graphics
 * selects that state's image, and the tests read the outcome from drawn pixels, hit tests or
 * recorded redraw areas. Pictures and state are declared before the graphics in each test, so they
 * outlive it. The images are set first and FitSize runs after them, because it derives the size
 * from them.
 */
#include "gui/widgets/PushableImageWidgetGraphics.h"

#include "WidgetsTestSupport.h"
#include "graphics/DrawSurface.h"
#include "graphics/TestPictures.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Velto::Core::C2DPoint;
using Velto::Core::C2DRectangle;
using Velto::Core::C2DSize;
using Velto::DataModel::GUIWidgets::CPushableImageWidgetGraphics;
using namespace Velto::DataModel::GUIWidgets::PushableWidget;

namespace PushableTest
{

// The widget's state as the graphics sees it: a value with its changed event, which notifies only
// when the value changes (as the widget's pushable state does).
class CState : public virtual Velto::Core::TIValue<EStateValue>
{
public:
    Velto::Core::IEventProvider& GetValueChangedEvent() const override { return changed; }
    EStateValue GetValue() const override { return value; }
    void SetValue(EStateValue v) override
    {
        if (v == value)
            return;
        value = v;
        changed.Notify();
    }

    // Public so that a test can preset the state without firing the event.
    EStateValue value = kNormal;
    // Mutable because the const accessor hands out a non-const provider.
    mutable Velto::Core::CEventProvider changed;
};

std::uint32_t Grey(int, int, int, int)
{
    return 0xFF808080u;
}
// A checkerboard: (0, 0) has an even sum and gets the bright shade, (1, 0) the dark one, so a
// shift by one pixel shows.
std::uint32_t Orange(int x, int y, int, int)
{
    return (x + y) % 2 == 0 ? 0xFFFF8000u : 0xFF804000u;
}
// The black top row makes a vertical flip or shift visible; the black left column of Magenta does
// the same horizontally.
std::uint32_t Cyan(int, int y, int, int)
{
    return y == 0 ? 0xFF000000u : 0xFF00C0C0u;
}
std::uint32_t Magenta(int x, int, int, int)
{
    return x == 0 ? 0xFF000000u : 0xFFC000C0u;
}

// The widest and the tallest picture are different ones: hovered is 12 wide, focused is 8 high.
struct CPictures
{
    std::unique_ptr<Velto::Graphics::ISharedImage> disabled = GraphicsTest::MakeImage(6, 4, &Grey);
    std::unique_ptr<Velto::Graphics::ISharedImage> normal =
        GraphicsTest::MakeImage(10, 6, &GraphicsTest::Quadrants);
    std::unique_ptr<Velto::Graphics::ISharedImage> focused = GraphicsTest::MakeImage(8, 8, &Cyan);
    std::unique_ptr<Velto::Graphics::ISharedImage> hovered = GraphicsTest::MakeImage(12, 5, &Orange);
    std::unique_ptr<Velto::Graphics::ISharedImage> pushed = GraphicsTest::MakeImage(9, 7, &Magenta);
};

// The graphics drawn in each state, side by side with one column of the canvas colour between.
TessellarTest::CPixels DrawStates(CPushableImageWidgetGraphics& graphics, CState& state)
{
    const C2DSize size = graphics.GetSize();
    TessellarTest::CPixels strip;
    // Each state takes its width plus a separator column, and the last separator is dropped. At
    // width 10, state s starts at column 11 * s.
    strip.width = kStateValuesCount * (size.GetWidth() + 1) - 1;
    strip.height = size.GetHeight();
    // The copy below skips the columns between the pictures, so they keep this fill.
    strip.argb.assign(static_cast<std::size_t>(strip.width * strip.height), 0xFFD8D8D8u);
    for (int s = 0; s < kStateValuesCount; ++s)
    {
        // Goes through SetValue so that the graphics is notified. The last state stays selected
        // when the loop ends.
        state.SetValue(static_cast<EStateValue>(s));
        auto canvas = GraphicsTest::MakeCanvas(size.GetWidth(), size.GetHeight());
        {
            // The draw surface is destroyed at the closing brace, before Snapshot reads the
            // canvas.
            std::unique_ptr<Velto::Graphics::IDrawSurface> surface(canvas->CreateDrawSurface(0));
            graphics.Draw(*surface, nullptr);
        }
        const TessellarTest::CPixels one = GraphicsTest::Snapshot(*canvas);
        for (int y = 0; y < one.height; ++y)
            for (int x = 0; x < one.width; ++x)
                strip.argb[static_cast<std::size_t>(y * strip.width + s * (size.GetWidth() + 1) + x)] =
                    one.argb[static_cast<std::size_t>(y * one.width + x)];
    }
    return strip;
}

TEST(PushableImageWidgetGraphics, DrawsTheImageOfEachState)
{
    CPictures pictures;
    CState state;
    CPushableImageWidgetGraphics graphics(state);
    // The element handler's order: normal, disabled, hovered, focused, pushed.
    graphics.SetImage(kNormal, *pictures.normal);
    graphics.SetImage(kDisabled, *pictures.disabled);
    graphics.SetImage(kHovered, *pictures.hovered);
    graphics.SetAlphaImage(kFocused, *pictures.focused, nullptr, 255);
    graphics.SetImage(kPushed, *pictures.pushed);
    graphics.FitSize();
    // Largest width and largest height, from different images.
    EXPECT_EQ(graphics.GetSize(), C2DSize(12, 8));

    EXPECT_TRUE(TessellarTest::MatchesGolden(DrawStates(graphics, state), "widgets/pushable-states", 0));
}

TEST(PushableImageWidgetGraphics, OnlyTheNormalImageLeavesOtherStatesBlank)
{
    CPictures pictures;
    CState state;
    CPushableImageWidgetGraphics graphics(state);
    graphics.SetImage(kNormal, *pictures.normal);
    // Had either of these calls stored the 9 x 7 picture, the fitted height would be 7 instead of
    // 6.
    graphics.SetImage(7, *pictures.pushed); // no such state: ignored
    graphics.SetImage(-1, *pictures.pushed);
    graphics.FitSize();
    EXPECT_EQ(graphics.GetSize(), C2DSize(10, 6));

    const TessellarTest::CPixels strip = DrawStates(graphics, state);
    // An undrawn canvas supplies the reference pixels, so the canvas colour need not be known
    // here.
    const TessellarTest::CPixels blank = GraphicsTest::Snapshot(*GraphicsTest::MakeCanvas(10, 6));
    for (int s = 0; s < kStateValuesCount; ++s)
    {
        bool untouched = true;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                untouched = untouched && strip.argb[static_cast<std::size_t>(y * strip.width + s * 11 + x)] ==
                                             blank.argb[static_cast<std::size_t>(y * 10 + x)];
        // Checks both directions: normal must change at least one of its 60 pixels, the other
        // states none.
        EXPECT_EQ(untouched, s != kNormal) << "state " << s;
    }

    // DrawStates left its last state selected, so normal is chosen again before the hit tests.
    state.SetValue(kNormal);
    EXPECT_TRUE(graphics.HitTest(C2DPoint(3, 3)));
    // The image's columns run from 0 to 9, so x = 10 is the first one outside.
    EXPECT_FALSE(graphics.HitTest(C2DPoint(10, 3)));
    EXPECT_FALSE(graphics.UsesAlpha());
    state.SetValue(kPushed);
    EXPECT_FALSE(graphics.HitTest(C2DPoint(3, 3)));
}

TEST(PushableImageWidgetGraphics, RedrawsOnlyWhenTheStateSelectsAnotherImage)
{
    CPictures pictures;
    CState state;
    // Written directly, before the graphics exists: no event fires, so the constructor has to read
    // the state itself for the index to be right.
    state.value = kHovered;
    CPushableImageWidgetGraphics graphics(state);
    EXPECT_EQ(graphics.GetImageIndex(), kHovered);
    graphics.SetImage(kNormal, *pictures.normal);
    graphics.SetImage(kPushed, *pictures.pushed);
    graphics.FitSize();

    // The command points back at this object, so the recorder must stay where it was built and be
    // detached before it is destroyed, which happens before the graphics goes.
    struct CRedraws
    {
        void Add(const C2DRectangle& part) { parts.push_back(part); }
        std::vector<C2DRectangle> parts;
        Velto::Core::TArgCommand<CRedraws, const C2DRectangle&> command{this, &CRedraws::Add};
    } redraws;
    graphics.GetRedrawEvent().AddListener(redraws.command);

    // CState drops the equal value, so the graphics hears nothing. The bare Notify after it does
    // reach the graphics, which must see that the image index is unchanged.
    state.SetValue(kHovered);
    state.changed.Notify(); // a notification without a new value
    EXPECT_TRUE(redraws.parts.empty());
    state.SetValue(kPushed);
    ASSERT_EQ(redraws.parts.size(), 1u);
    // The area is the whole fitted size, 10 wide from normal and 7 high from pushed, not just the
    // 9 x 7 of the new image.
    EXPECT_EQ(redraws.parts[0], C2DRectangle(C2DPoint(0, 0), C2DSize(10, 7)));
    EXPECT_EQ(graphics.GetImageIndex(), kPushed);
    graphics.GetRedrawEvent().DetachListener(&redraws.command);
}

} // namespace PushableTest
