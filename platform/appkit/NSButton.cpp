/*
 * Turns the mouse, key and draw messages sent to a button into clicks and a picture. Functions
 * registered for the selectors pass them to the button's methods; a mouse release, the space bar
 * and performClick: meet in nativeClick(), which changes the state and sends the action to the
 * target. Setters and presses record what changed and ask for a redraw, and standInDraw() later
 * builds the look from that state, the window's focus and its default button cell.
 */
#include "platform/appkit/NSButton.h"

#include <algorithm>
#include <cmath>

#include "platform/appkit/ControlLook.h"
#include "platform/appkit/MethodStubs.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSWindow.h"

using namespace AppKitStandIn;

namespace
{

objc_class g_buttonClass{"NSButton", nullptr}; // superclass set on first use
objc_class g_buttonCellClass{"NSButtonCell", NSObject::classObject()};

id MakeButton()
{
    return NSButton::alloc();
}

void MouseDown(id self, SEL, NSEvent*)
{
    static_cast<NSButton*>(self)->standInMouseDown();
}
void MouseUp(id self, SEL, NSEvent* event)
{
    static_cast<NSButton*>(self)->standInMouseUp(event);
}
void KeyDown(id self, SEL selector, NSEvent* event)
{
    auto* button = static_cast<NSButton*>(self);
    // The button's own key comes first, then the Tab handling; a key that neither takes goes on
    // with the same selector.
    if (!button->standInKeyDown(event) && !button->standInTabKey(event))
    {
        // Not ours: up the responder chain (the window clicks its default button on Return).
        id next = button->superview() != nullptr ? static_cast<id>(button->superview()) : button->window();
        objc_msgSendTyped<void, NSEvent*>(next, selector, event);
    }
}
void DrawRect(id self, SEL, NSRect)
{
    static_cast<NSButton*>(self)->standInDraw();
}
BOOL Redraw(id self, SEL)
{
    // Answers for both gaining and losing the focus: YES lets the change go ahead, and the redraw
    // shows or removes the ring.
    static_cast<NSView*>(self)->setNeedsDisplay(true);
    return YES;
}
void PerformClick(id self, SEL, id sender)
{
    static_cast<NSButton*>(self)->performClick(sender);
}

bool IsFocused(NSView* view)
{
    NSWindow* window = view->window();
    // Being first responder is not enough: the ring shows only while the window is also the key
    // window.
    return window != nullptr && window->firstResponder() == view && window->isKeyWindow();
}

} // namespace

Class NSButtonCell::classObject()
{
    return &g_buttonCellClass;
}

Class NSButtonCell::objectClass() const
{
    return classObject();
}

Class NSButton::classObject()
{
    static const bool registered = []
    {
        // The superclass has to be in place before the class is registered; the static initializer
        // makes this run once, however often the class is asked for.
        g_buttonClass.superclass = NSControl::classObject();
        objc_registerBuiltInClass(&g_buttonClass, &MakeButton);
        RegisterMethods(&g_buttonClass);
        return true;
    }();
    (void)registered;
    return &g_buttonClass;
}

void NSButton::RegisterMethods(Class cls)
{
    class_addMethod(cls, sel_registerName("mouseDown:"), objc_imp(&MouseDown), "v@:@");
    class_addMethod(cls, sel_registerName("mouseUp:"), objc_imp(&MouseUp), "v@:@");
    class_addMethod(cls, sel_registerName("keyDown:"), objc_imp(&KeyDown), "v@:@");
    class_addMethod(cls, sel_registerName("acceptsFirstResponder"), objc_imp(&AnswerYes), "c@:");
    // The focus ring comes and goes with the first responder.
    class_addMethod(cls, sel_registerName("becomeFirstResponder"), objc_imp(&Redraw), "c@:");
    class_addMethod(cls, sel_registerName("resignFirstResponder"), objc_imp(&Redraw), "c@:");
    class_addMethod(cls, sel_registerName("drawRect:"), objc_imp(&DrawRect),
                    "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
    class_addMethod(cls, sel_registerName("performClick:"), objc_imp(&PerformClick), "v@:@");
}

Class NSButton::objectClass() const
{
    return classObject();
}

NSButton* NSButton::alloc()
{
    // Registers the class first, so that a new button can already answer its selectors.
    classObject();
    return new NSButton();
}

NSButton::~NSButton()
{
    delete m_picture;
    // A cell exists only if someone asked for it. It is told before the button drops its
    // reference, because another holder may keep it alive longer than the button.
    if (m_cell != nullptr)
    {
        m_cell->standInForget();
        m_cell->release();
    }
}

NSButtonCell* NSButton::cell()
{
    if (m_cell == nullptr)
    {
        // Made on first request and the same one from then on, so callers can compare cells by
        // pointer, as the default button test in standInDraw() does.
        m_cell = new NSButtonCell(this);
    }
    return m_cell;
}

void NSButton::setTitle(const char* title)
{
    m_title = title != nullptr ? title : "";
    setNeedsDisplay(true);
}

void NSButton::setButtonType(NSInteger type)
{
    m_type = type;
    setNeedsDisplay(true);
}

void NSButton::setBezelStyle(NSInteger style)
{
    m_bezel = style;
    setNeedsDisplay(true);
}

void NSButton::setState(NSInteger state)
{
    // Without the mixed state a -1 reads as on, as on the Mac.
    const NSInteger value = state < 0 && !m_allowsMixedState ? 1 : state;
    // Setting the value it already has costs no redraw: at 1, a -1 without the mixed state also
    // becomes 1 and changes nothing.
    if (value != m_state)
    {
        m_state = value;
        setNeedsDisplay(true);
    }
}

void NSButton::performClick(id)
{
    nativeClick();
}

void NSButton::nativeClick()
{
    // A disabled button neither counts the click, changes its state nor sends its action,
    // whichever way the click came.
    if (!isEnabled())
    {
        return;
    }
    ++m_clicks;
    if (m_type == NSPushOnPushOffButton || m_type == NSToggleButton || m_type == NSSwitchButton)
    {
        // Changes before the action is sent, so the target reads the new state. 0 becomes 1, while
        // 1 and the mixed -1 both become 0; other types keep their state.
        setState(m_state == 0 ? 1 : 0);
    }
    // The action may drop the last other reference to the button, for example by tearing down its
    // window; this one keeps it alive until the send returns. Touch no member after the release
    // below.
    retain();
    if (m_target != nullptr && m_action != nullptr)
    {
        objc_msgSendTyped<void, id>(m_target, m_action, this);
    }
    release();
}

void NSButton::standInMouseDown()
{
    if (isEnabled())
    {
        m_pressed = true;
        setNeedsDisplay(true);
    }
}

void NSButton::standInMouseUp(NSEvent* event)
{
    const bool wasPressed = m_pressed;
    // Cleared before the click, because the action may start a modal run that redraws the windows
    // while this call is still on the stack; the button must not look held down there.
    m_pressed = false;
    setNeedsDisplay(true);
    const NSPoint point = convertPointFromView(event->locationInWindow(), nullptr);
    // A release without a press inside (the title-bar buttons get only the release) still clicks.
    (void)wasPressed;
    // Letting go outside the button cancels the click; the point was converted from window
    // coordinates to the button's own to compare it with the bounds.
    if (NSPointInRect(point, bounds()))
    {
        nativeClick();
    }
}

bool NSButton::standInKeyDown(NSEvent* event)
{
    // Space with Command or Control held is left to others as a shortcut; Shift and Option do not
    // matter.
    if (event->characters() == " " && (event->modifierFlags() & (NSCommandKeyMask | NSControlKeyMask)) == 0)
    {
        performClick(nullptr);
        return true;
    }
    return false;
}

bool NSButton::standInDrawsInsideBounds() const
{
    return DrawsThrough<&DrawRect>(this);
}

void NSButton::standInDraw()
{
    CControlPainter painter(this);
    cairo_t* out = painter.Get();
    if (out == nullptr)
    {
        return;
    }
    const NSRect b = bounds();
    const CRGB text = isEnabled() ? Look::kText : Look::kDisabledText;
    const bool focused = IsFocused(this);
    NSWindow* window = this->window();
    // Reads m_cell directly instead of calling cell(), which would create one: a button whose cell
    // was never asked for cannot be the default.
    const bool isDefault = window != nullptr && m_cell != nullptr && window->defaultButtonCell() == m_cell;
    // Everything the picture shows.
    std::string key = m_title;
    key += '\x1f';
    for (NSInteger part : {m_type, m_bezel, m_state, static_cast<NSInteger>(m_pressed), static_cast<NSInteger>(focused),
                           static_cast<NSInteger>(isDefault), static_cast<NSInteger>(isEnabled())})
    {
        // Each value becomes one character from its low six bits: 0 gives '0', 1 gives '1' and the
        // mixed state -1 gives 63, so 'o'. Whatever else the drawing below comes to depend on must
        // join the key, or an outdated picture could be shown.
        key += static_cast<char>('0' + (part & 0x3F));
    }
    if (m_picture == nullptr)
    {
        m_picture = new CPictureCache();
    }
    const double width = b.size.width;
    const double height = b.size.height;
    m_picture->Draw(out, width, height, key,
                    [&](cairo_t* cr)
                    {
                        if (m_type == NSSwitchButton)
                        {
                            // The box is at most 14 high and shrinks with a smaller button. At a
                            // height of 18 it is 14 with its top at 2, and the title starts at 18;
                            // at a height of 10 it is 10 with its top at 0.
                            const double side = std::min<double>(14, std::min(width, height));
                            const double top = std::floor((height - side) / 2);
                            // A disabled box is dimmed with its tick and title: unticked, it
                            // would otherwise look the same.
                            const CRGB edge = focused ? Look::kFocus : isEnabled() ? Look::kEdge : Look::kDisabledEdge;
                            FillRoundedRect(cr, 0, top, side, side, 3, m_pressed ? Look::kPressedFace : Look::kFace,
                                            edge);
                            if (focused)
                                StrokeFocusRing(cr, 0, top, side, side, 3);
                            // Any state but 0 gets the same tick, the mixed one included. With a
                            // side of 14 and a top of 2 it runs from (3, 9) down to (5.88, 12.5)
                            // and up to (11, 5).
                            if (m_state != 0)
                            {
                                cairo_new_path(cr);
                                cairo_move_to(cr, 3, top + side / 2);
                                cairo_line_to(cr, side * 0.42, top + side - 3.5);
                                cairo_line_to(cr, side - 3, top + 3);
                                cairo_set_line_width(cr, 2);
                                cairo_set_source_rgb(cr, text.r, text.g, text.b);
                                cairo_stroke(cr);
                            }
                            if (!m_title.empty())
                            {
                                DrawText(cr, m_title, side + 4, 0, width - side - 4, height, 0, nullptr, text);
                            }
                            return;
                        }
                        CRGB face = Look::kFace;
                        CRGB label = text;
                        bool defaultFace = false;
                        // The order decides which face wins: pressed over on, on over default. A
                        // default button that is held down therefore loses its default face and
                        // the white label that goes with it.
                        if (m_pressed)
                        {
                            face = Look::kPressedFace;
                        }
                        else if (m_state != 0 && m_type != NSMomentaryLightButton)
                        {
                            face = Look::kOnFace;
                        }
                        else if (isDefault)
                        {
                            face = Look::kDefaultFace;
                            label = CRGB{1, 1, 1};
                            defaultFace = true;
                        }
                        const double radius = m_bezel == NSRoundedBezelStyle ? 6 : 2;
                        // Inset by 1 on every side, so that the outline stays within the bounds:
                        // an 80 by 24 button gets a 78 by 22 face.
                        FillRoundedRect(cr, 1, 1, width - 2, height - 2, radius, face,
                                        focused ? Look::kFocus : Look::kEdge);
                        if (focused && !defaultFace)
                            StrokeFocusRing(cr, 1, 1, width - 2, height - 2, radius);
                        if (focused && defaultFace)
                        {
                            // The focus ring's blue is lost on the default button's own: a light
                            // line inside its edge shows the focus there.
                            FillRoundedRect(cr, 3, 3, width - 6, height - 6, std::max(0.0, radius - 2), face,
                                            CRGB{1, 1, 1});
                        }
                        DrawText(cr, m_title, 4, 0, width - 8, height, 1, nullptr, label);
                    });
}
