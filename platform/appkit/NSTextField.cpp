#include "platform/appkit/NSTextField.h"

#include <algorithm>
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
        add("mouseDown:", objc_imp(+[](id self, SEL, NSEvent*) { Field(self)->standInBeginEditing(); }),
            "v@:@");
        add("mouseUp:", objc_imp(+[](id, SEL, NSEvent*) {}), "v@:@");
        add("keyDown:", objc_imp(+[](id self, SEL, NSEvent* e) { Field(self)->standInKeyDown(e); }), "v@:@");
        add("keyUp:", objc_imp(+[](id, SEL, NSEvent*) {}), "v@:@");
        add("drawRect:", objc_imp(&DrawField),
            "v@:{CGRect={CGPoint=dd}{CGSize=dd}}");
        add("performKeyEquivalent:", objc_imp(+[](id, SEL, NSEvent*) -> BOOL { return NO; }), "c@:@");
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
    m_allSelected = false;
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
    m_allSelected = true;
    setNeedsDisplay(true);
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
    m_caret = m_text.size();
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
    m_allSelected = false;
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
    if (m_allSelected)
    {
        m_text.clear();
        m_caret = 0;
        m_allSelected = false;
    }
    m_text.insert(m_caret, text);
    m_caret += text.size();
    Changed();
}

void NSTextField::standInEdit(const char* command)
{
    const std::string name = command;
    if (name == "selectAll:")
    {
        m_allSelected = true;
        setNeedsDisplay(true);
        return;
    }
    if (name == "copy:" || name == "cut:")
    {
        if (m_allSelected)
        {
            Clipboard() = m_text;
            if (name == "cut:" && m_editable)
            {
                standInBeginEditing();
                m_allSelected = true;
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
        // Tab ends editing and moves the focus on, as the window does for every view.
        standInEndEditing();
        if (NSWindow* window = this->window())
        {
            objc_send<void, NSEvent*>(window, "keyDown:", event);
        }
        return;
    }
    standInBeginEditing();
    if (c == "\x7F" || c == "\b")
    {
        if (m_allSelected)
        {
            Insert("");
        }
        else if (m_caret > 0)
        {
            const std::size_t from = PreviousBoundary(m_text, m_caret);
            m_text.erase(from, m_caret - from);
            m_caret = from;
            Changed();
        }
    }
    else if (c == kDelete)
    {
        if (m_caret < m_text.size())
        {
            m_text.erase(m_caret, NextBoundary(m_text, m_caret) - m_caret);
            Changed();
        }
    }
    else if (c == kLeftArrowKey || c == kRightArrowKey)
    {
        m_allSelected = false;
        m_caret = c == kLeftArrowKey ? PreviousBoundary(m_text, m_caret) : NextBoundary(m_text, m_caret);
        setNeedsDisplay(true);
    }
    else if (c == kHome || c == kEnd)
    {
        m_allSelected = false;
        m_caret = c == kHome ? 0 : m_text.size();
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
    const double textWidth = m_editing ? MeasureText(m_text, m_font) : 0.0;
    const double caret = m_editing ? MeasureText(m_text.substr(0, m_caret), m_font) : 0.0;
    ScrollToCaret(caret, textWidth, width - 8);
    const auto paint = [&](cairo_t* cr)
    {
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_set_source_rgb(cr, background.r, background.g, background.b);
        cairo_fill(cr);
        if (m_bordered)
        {
            StrokeRect(cr, 0, 0, width, height, focused ? Look::kFocus : Look::kEdge, focused ? 2 : 1);
        }
        if (!m_editing)
        {
            // At rest a long text ends in an ellipsis.
            if (m_allSelected && !m_text.empty())
            {
                cairo_rectangle(cr, 3, 3, std::min(MeasureText(m_text, m_font) + 1, width - 6), height - 6);
                cairo_set_source_rgb(cr, 0.70, 0.80, 0.98);
                cairo_fill(cr);
            }
            DrawText(cr, m_text, 4, 0, width - 8, height, 0, m_font, text, true);
            return;
        }
        // Being edited, the text is shown whole, moved sideways by the scroll and cut at the
        // field's inner edges.
        const double left = 4 - m_scroll;
        cairo_save(cr);
        cairo_rectangle(cr, 2, 2, std::max(width - 4, 0.0), std::max(height - 4, 0.0));
        cairo_clip(cr);
        if (m_allSelected && !m_text.empty())
        {
            cairo_rectangle(cr, left - 1, 3, textWidth + 1, height - 6);
            cairo_set_source_rgb(cr, 0.70, 0.80, 0.98);
            cairo_fill(cr);
        }
        DrawText(cr, m_text, left, 0, textWidth + 2, height, 0, m_font, text, false);
        if (!m_allSelected)
        {
            cairo_rectangle(cr, std::floor(left + caret), 4, 1, height - 8);
            cairo_set_source_rgb(cr, text.r, text.g, text.b);
            cairo_fill(cr);
        }
        cairo_restore(cr);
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
    key += m_allSelected ? 's' : '-';
    m_picture->Draw(out, width, height, key, paint, true);
}
