#include "platform/appkit/NSTextField.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/appkit/ControlLook.h"
#include "platform/appkit/KeyCharacters.h"
#include "platform/appkit/NSCursor.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSNotificationCenter.h"
#include "platform/appkit/NSWindow.h"

using namespace AppKitStandIn;

const char* const NSControlTextDidBeginEditingNotification = "NSControlTextDidBeginEditingNotification";
const char* const NSControlTextDidChangeNotification = "NSControlTextDidChangeNotification";
const char* const NSControlTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";

namespace
{

objc_class g_textFieldClass{"NSTextField", nullptr}; // superclass set on first use
objc_class g_textFieldCellClass{"NSTextFieldCell", NSObject::classObject()};

const char* const kDelete = "\xEF\x9C\xA8"; // U+F728, forward delete
const char* const kHome = "\xEF\x9C\xA9";   // U+F729
const char* const kEnd = "\xEF\x9C\xAB";    // U+F72B

// The text the stand-in's cut and copy leave for paste (one per process, like a pasteboard).
std::string& Clipboard()
{
    static auto* text = new std::string();
    return *text;
}

std::size_t PreviousBoundary(const std::string& text, std::size_t at)
{
    if (at == 0)
    {
        return 0;
    }
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
    {
        --at;
    }
    return at;
}

std::size_t NextBoundary(const std::string& text, std::size_t at)
{
    if (at >= text.size())
    {
        return text.size();
    }
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
    {
        ++at;
    }
    return at;
}

NSTextField* Field(id self)
{
    return static_cast<NSTextField*>(self);
}

void DrawField(id self, SEL, NSRect)
{
    Field(self)->standInDraw();
}

CRGB ToRGB(NSColor* colour, CRGB fallback)
{
    return colour == nullptr
               ? fallback
               : CRGB{colour->redComponent(), colour->greenComponent(), colour->blueComponent()};
}

} // namespace

Class NSTextFieldCell::classObject()
{
    return &g_textFieldCellClass;
}

Class NSTextFieldCell::objectClass() const
{
    return classObject();
}

Class NSTextField::classObject()
{
    static const bool registered = []
    {
        g_textFieldClass.superclass = NSControl::classObject();
        objc_registerBuiltInClass(&g_textFieldClass, [] { return static_cast<id>(NSTextField::alloc()); });
        auto add = [](const char* name, IMP imp, const char* types)
        { class_addMethod(&g_textFieldClass, sel_registerName(name), imp, types); };
        add("acceptsFirstResponder",
            objc_imp(+[](id self, SEL) -> BOOL { return Field(self)->isEditable(); }), "c@:");
        add("resignFirstResponder",
            objc_imp(+[](id self, SEL) -> BOOL
                     {
                         Field(self)->standInEndEditing();
                         Field(self)->setNeedsDisplay(true); // the focus ring goes
                         return YES;
                     }),
            "c@:");
        add("mouseDown:", objc_imp(+[](id self, SEL, NSEvent* e) { Field(self)->standInMouse(e, false); }),
            "v@:@");
        add("mouseDragged:", objc_imp(+[](id self, SEL, NSEvent* e) { Field(self)->standInMouse(e, true); }),
            "v@:@");
        add("mouseUp:", objc_imp(+[](id self, SEL, NSEvent* e) { Field(self)->standInMouseUp(e); }), "v@:@");
        add("keyDown:", objc_imp(+[](id self, SEL, NSEvent* e) { Field(self)->standInKeyDown(e); }), "v@:@");
        add("keyUp:", objc_imp(+[](id, SEL, NSEvent*) {}), "v@:@");
        add("drawRect:", objc_imp(&DrawField),
            "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
        add("performKeyEquivalent:",
            objc_imp(+[](id self, SEL, NSEvent* e) -> BOOL { return Field(self)->standInKeyEquivalent(e) ? YES : NO; }),
            "c@:@");
        add("textDidBeginEditing:",
            objc_imp(+[](id self, SEL, NSNotification*)
                     {
                         NSNotificationCenter::defaultCenter().postNotificationName(
                             NSControlTextDidBeginEditingNotification, self);
                     }),
            "v@:@");
        add("textDidChange:", objc_imp(+[](id self, SEL, NSNotification*) {
                NSNotificationCenter::defaultCenter().postNotificationName(NSControlTextDidChangeNotification,
                                                                           self);
            }),
            "v@:@");
        add("textDidEndEditing:",
            objc_imp(+[](id self, SEL, NSNotification*)
                     {
                         NSNotificationCenter::defaultCenter().postNotificationName(
                             NSControlTextDidEndEditingNotification, self);
                     }),
            "v@:@");
        for (const char* command : {"cut:", "copy:", "paste:", "selectAll:"})
        {
            add(command,
                objc_imp(+[](id self, SEL selector, id) { Field(self)->standInEdit(sel_getName(selector)); }),
                "v@:@");
        }
        return true;
    }();
    (void)registered;
    return &g_textFieldClass;
}

Class NSTextField::objectClass() const
{
    return classObject();
}

NSTextField* NSTextField::alloc()
{
    classObject();
    return new NSTextField();
}

NSTextField::NSTextField() : m_cell(new NSTextFieldCell()) {}

NSTextField::~NSTextField()
{
    setTextColor(nullptr);
    setBackgroundColor(nullptr);
    setFont(nullptr);
    m_cell->release();
    delete m_picture;
}

void NSTextField::setStringValue(const char* text)
{
    m_text = text != nullptr ? text : "";
    m_caret = m_text.size();
    m_anchor = m_caret;
    setNeedsDisplay(true);
}

void NSTextField::setBordered(bool bordered)
{
    m_bordered = bordered;
    setNeedsDisplay(true);
}

void NSTextField::setTextColor(NSColor* colour)
{
    if (colour != nullptr)
    {
        colour->retain();
    }
    if (m_textColor != nullptr)
    {
        m_textColor->release();
    }
    m_textColor = colour;
    setNeedsDisplay(true);
}

void NSTextField::setBackgroundColor(NSColor* colour)
{
    if (colour != nullptr)
    {
        colour->retain();
    }
    if (m_backgroundColor != nullptr)
    {
        m_backgroundColor->release();
    }
    m_backgroundColor = colour;
    setNeedsDisplay(true);
}

void NSTextField::setFont(CTFontRef font)
{
    if (font != nullptr)
    {
        CFRetain(font);
    }
    if (m_font != nullptr)
    {
        CFRelease(m_font);
    }
    m_font = font;
    setNeedsDisplay(true);
}

void NSTextField::selectText(id)
{
    if (NSWindow* window = this->window())
    {
        window->makeFirstResponder(this);
    }
    standInBeginEditing();
    SelectAll();
}

void NSTextField::SelectAll()
{
    m_anchor = 0;
    m_caret = m_text.size();
    setNeedsDisplay(true);
}

bool NSTextField::EraseSelection()
{
    if (!HasSelection())
    {
        return false;
    }
    const std::size_t from = standInSelectionStart();
    m_text.erase(from, standInSelectionEnd() - from);
    m_caret = from;
    m_anchor = from;
    return true;
}

void NSTextField::Send(const char* selector, const char* notification)
{
    auto* note = new NSNotification(notification, this);
    objc_send<void, NSNotification*>(this, selector, note);
    note->release();
}

void NSTextField::standInBeginEditing()
{
    if (m_editing || !m_editable || !isEnabled())
    {
        return;
    }
    m_editing = true;
    if (!HasSelection())
    {
        // A selection made before (select all) stays; else the caret goes to the end.
        m_caret = m_text.size();
        m_anchor = m_caret;
    }
    setNeedsDisplay(true);
    Send("textDidBeginEditing:", "NSTextDidBeginEditingNotification");
}

void NSTextField::standInEndEditing()
{
    if (!m_editing)
    {
        return;
    }
    m_editing = false;
    m_anchor = m_caret;
    setNeedsDisplay(true);
    Send("textDidEndEditing:", "NSTextDidEndEditingNotification");
}

void NSTextField::Changed()
{
    setNeedsDisplay(true);
    Send("textDidChange:", "NSTextDidChangeNotification");
}

void NSTextField::Insert(const std::string& text)
{
    EraseSelection();
    m_text.insert(m_caret, text);
    m_caret += text.size();
    m_anchor = m_caret;
    Changed();
}

void NSTextField::standInEdit(const char* command)
{
    const std::string name = command;
    if (name == "selectAll:")
    {
        SelectAll();
        return;
    }
    if (name == "copy:" || name == "cut:")
    {
        if (HasSelection())
        {
            const std::size_t from = standInSelectionStart();
            const std::size_t to = standInSelectionEnd();
            Clipboard() = m_text.substr(from, to - from);
            if (name == "cut:" && m_editable)
            {
                // Beginning the editing puts the caret at the end: the selection is kept.
                standInBeginEditing();
                m_anchor = from;
                m_caret = to;
                Insert("");
            }
        }
        return;
    }
    if (name == "paste:" && m_editable)
    {
        standInBeginEditing();
        Insert(Clipboard());
    }
}

void NSTextField::standInKeyDown(NSEvent* event)
{
    if ((event->modifierFlags() & NSCommandKeyMask) != 0)
    {
        // Key equivalents first, as the Mac does before keyDown:.
        static const SEL equivalent = sel_registerName("performKeyEquivalent:");
        objc_msgSendTyped<BOOL, NSEvent*>(this, equivalent, event);
        return;
    }
    if (!m_editable || !isEnabled())
    {
        return;
    }
    const std::string& c = event->characters();
    if (c == "\r")
    {
        // (A default button took Return in the window before the field saw it.)
        standInEndEditing();
        return;
    }
    if (c == "\x1b")
    {
        // The field has no use for Escape: it goes on to the window (the Mac's cancel operation
        // travels up the responder chain), which may close on it.
        if (NSWindow* window = this->window())
        {
            objc_send<void, NSEvent*>(window, "keyDown:", event);
        }
        return;
    }
    if (c == "\t" || c == "\x19")
    {
        // Tab ends editing and moves the focus on.
        standInEndEditing();
        standInTabKey(event);
        return;
    }
    standInBeginEditing();
    const bool extend = (event->modifierFlags() & NSShiftKeyMask) != 0;
    if (c == "\x7F" || c == "\b" || c == kDelete)
    {
        // Either key removes the selection; with none, the character before (Backspace) or after
        // (forward Delete) the caret.
        if (EraseSelection())
        {
            Changed();
        }
        else if (c != kDelete && m_caret > 0)
        {
            const std::size_t from = PreviousBoundary(m_text, m_caret);
            m_text.erase(from, m_caret - from);
            m_caret = from;
            m_anchor = from;
            Changed();
        }
        else if (c == kDelete && m_caret < m_text.size())
        {
            m_text.erase(m_caret, NextBoundary(m_text, m_caret) - m_caret);
            Changed();
        }
    }
    else if (c == kLeftArrowKey || c == kRightArrowKey)
    {
        const bool left = c == kLeftArrowKey;
        if (HasSelection() && !extend)
        {
            // A selection collapses to the end the arrow points to.
            m_caret = left ? standInSelectionStart() : standInSelectionEnd();
        }
        else
        {
            m_caret = left ? PreviousBoundary(m_text, m_caret) : NextBoundary(m_text, m_caret);
        }
        if (!extend)
        {
            m_anchor = m_caret;
        }
        setNeedsDisplay(true);
    }
    else if (c == kHome || c == kEnd)
    {
        m_caret = c == kHome ? 0 : m_text.size();
        if (!extend)
        {
            m_anchor = m_caret;
        }
        setNeedsDisplay(true);
    }
    else if (!c.empty() && static_cast<unsigned char>(c[0]) >= 0x20 && c != "\x1b" &&
             !(c.size() == 3 && static_cast<unsigned char>(c[0]) == 0xEF &&
               (static_cast<unsigned char>(c[1]) & 0xFC) == 0x9C))
    {
        // Printable text; the private-use function keys (U+F700 to U+F8FF) are not.
        Insert(c);
    }
}

bool NSTextField::standInKeyEquivalent(NSEvent* event)
{
    // The Mac's Edit menu items reach the field editor of the key window's first responder:
    // the stand-in has no such menu, so the field takes their keys itself while it has the focus.
    NSWindow* window = this->window();
    if (window == nullptr || window->firstResponder() != this ||
        (event->modifierFlags() & 0xFFFF0000u) != NSCommandKeyMask)
    {
        return false;
    }
    const std::string& c = event->charactersIgnoringModifiers();
    const char* action = c == "x"   ? "cut:"
                         : c == "c" ? "copy:"
                         : c == "v" ? "paste:"
                         : c == "a" ? "selectAll:"
                                    : nullptr;
    if (action == nullptr)
    {
        return false;
    }
    objc_send<void, id>(this, action, nullptr);
    return true;
}

double NSTextField::TextLeft(double textWidth) const
{
    // 4 pixels in from the frame; a text (and the caret after it) too wide for that moves up to
    // the border before anything of it is cut, as three digits in a narrow number field.
    return std::clamp(std::floor((bounds().size.width - textWidth - 1) / 2), 1.0, 4.0);
}

void NSTextField::standInMouse(NSEvent* event, bool dragged)
{
    if (!m_editable || !isEnabled())
    {
        return;
    }
    const bool wasEditing = m_editing;
    standInBeginEditing();
    if (!m_editing)
    {
        return;
    }
    const double textWidth = MeasureText(m_text, m_font);
    const double x = convertPointFromView(event->locationInWindow(), nullptr).x;
    const std::size_t at = TextIndexAt(m_text, m_font, x - (TextLeft(textWidth) - (wasEditing ? m_scroll : 0.0)));
    if (dragged)
    {
        m_caret = at;
    }
    else if (event->clickCount() >= 3)
    {
        SelectAll();
    }
    else if (event->clickCount() == 2)
    {
        SelectWordAt(at);
    }
    else if ((event->modifierFlags() & NSShiftKeyMask) != 0 && wasEditing)
    {
        m_caret = at;
    }
    else
    {
        m_anchor = at;
        m_caret = at;
    }
    if (!dragged)
    {
        m_wordSelected = event->clickCount() == 2;
    }
    setNeedsDisplay(true);
}

void NSTextField::standInMouseUp(NSEvent* event)
{
    // The press of a double-click does not reach a field whose owner takes double-clicks itself
    // (a widget's view passes on odd presses only): its release selects the word then.
    if (event->clickCount() == 2 && !m_wordSelected && m_editing)
    {
        const double x = convertPointFromView(event->locationInWindow(), nullptr).x;
        SelectWordAt(TextIndexAt(m_text, m_font, x - (TextLeft(MeasureText(m_text, m_font)) - m_scroll)));
        setNeedsDisplay(true);
    }
    m_wordSelected = false;
}

void NSTextField::SelectWordAt(std::size_t at)
{
    // The word at the place (letters, digits and anything beyond ASCII), else the run of
    // spaces or the one other character there.
    const auto kind = [&](std::size_t i)
    {
        const auto ch = static_cast<unsigned char>(m_text[i]);
        return ch >= 0x80 || std::isalnum(ch) != 0 || ch == '_' ? 0 : ch == ' ' ? 1 : 2;
    };
    std::size_t from = std::min(at, m_text.size());
    if (from == m_text.size() && from > 0)
    {
        from = PreviousBoundary(m_text, from);
    }
    std::size_t to = from;
    if (from < m_text.size())
    {
        const int wanted = kind(from);
        to = NextBoundary(m_text, from);
        if (wanted != 2)
        {
            while (from > 0 && kind(PreviousBoundary(m_text, from)) == wanted)
            {
                from = PreviousBoundary(m_text, from);
            }
            while (to < m_text.size() && kind(to) == wanted)
            {
                to = NextBoundary(m_text, to);
            }
        }
    }
    m_anchor = from;
    m_caret = to;
}

void NSTextField::ScrollToCaret(double caret, double textWidth, double inner)
{
    if (!m_editing)
    {
        m_scroll = 0;
        return;
    }
    // As a field editor does: the text moves only as far as the caret needs, and never further
    // than its end needs.
    inner = std::max(inner, 1.0);
    if (caret - m_scroll > inner - 1)
    {
        m_scroll = caret - inner + 1;
    }
    if (caret < m_scroll)
    {
        m_scroll = caret;
    }
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, textWidth + 1 - inner));
}

bool NSTextField::standInDrawsInsideBounds() const
{
    return DrawsThrough<&DrawField>(this);
}

void NSTextField::standInDraw()
{
    CControlPainter painter(this);
    cairo_t* out = painter.Get();
    if (out == nullptr)
    {
        return;
    }
    const NSRect b = bounds();
    const double width = b.size.width;
    const double height = b.size.height;
    const CRGB background = ToRGB(m_backgroundColor, CRGB{1, 1, 1});
    NSWindow* window = this->window();
    const bool focused = window != nullptr && window->firstResponder() == this;
    const CRGB text = isEnabled() ? ToRGB(m_textColor, Look::kText) : Look::kDisabledText;
    const double textWidth = m_editing || m_editable ? MeasureText(m_text, m_font) : 0.0;
    const double caret = m_editing ? MeasureText(m_text.substr(0, m_caret), m_font) : 0.0;
    const double inset = TextLeft(textWidth);
    ScrollToCaret(caret, textWidth, width - 2 * inset);
    const bool selected = HasSelection() && !m_text.empty();
    const double selectionLeft = selected ? MeasureText(m_text.substr(0, standInSelectionStart()), m_font) : 0.0;
    const double selectionRight = selected ? MeasureText(m_text.substr(0, standInSelectionEnd()), m_font) : 0.0;
    const auto paint = [&](cairo_t* cr)
    {
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_set_source_rgb(cr, background.r, background.g, background.b);
        cairo_fill(cr);
        // The border goes on last: a text that reaches it does not cover the focus ring.
        const auto border = [&]
        {
            if (m_bordered)
            {
                StrokeRect(cr, 0, 0, width, height, focused ? Look::kFocus : Look::kEdge, focused ? 2 : 1);
            }
        };
        if (!m_editing && !m_editable)
        {
            // A label too long for its place ends in an ellipsis.
            DrawText(cr, m_text, 4, 0, width - 8, height, 0, m_font, text, true);
            border();
            return;
        }
        // An editable field shows its text whole, moved sideways by the scroll while it is edited
        // and cut at the field's inner edges, as much of it as fits: an ellipsis would hide what
        // the field holds.
        const double left = inset - m_scroll;
        const double edge = std::min(inset, 2.0);
        cairo_save(cr);
        cairo_rectangle(cr, edge, edge, std::max(width - 2 * edge, 0.0), std::max(height - 2 * edge, 0.0));
        cairo_clip(cr);
        if (selected)
        {
            const double from = standInSelectionStart() == 0 ? left - 1 : left + selectionLeft;
            cairo_rectangle(cr, from, 3, left + selectionRight - from, height - 6);
            cairo_set_source_rgb(cr, 0.70, 0.80, 0.98);
            cairo_fill(cr);
        }
        DrawText(cr, m_text, left, 0, textWidth + 2, height, 0, m_font, text, false);
        if (m_editing && !selected)
        {
            cairo_rectangle(cr, std::floor(left + caret), 4, 1, height - 8);
            cairo_set_source_rgb(cr, text.r, text.g, text.b);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        border();
    };
    if (m_editing)
    {
        paint(out);
        return;
    }
    // At rest (labels, fields not being edited) the picture is kept between frames.
    if (m_picture == nullptr)
    {
        m_picture = new CPictureCache();
    }
    std::string key = m_text;
    key += '\x1f';
    key += KeyOf(background);
    key += KeyOf(text);
    key += KeyOf(m_font);
    key += m_bordered ? 'b' : '-';
    key += focused ? 'f' : '-';
    key += m_editable ? 'e' : '-';
    if (selected)
    {
        key += std::to_string(standInSelectionStart()) + ':' + std::to_string(standInSelectionEnd());
    }
    m_picture->Draw(out, width, height, key, paint, true);
}
