#pragma once

// Single-line text fields of the AppKit stand-in, drawn in the plain look. A click or a key while
// the field is the first responder starts editing ("textDidBeginEditing:"); a click puts the caret
// where it falls, a drag selects, a double-click selects a word and a triple-click the whole text.
// Typed characters, Backspace, Delete and the arrow keys (with Shift, extending the selection)
// edit the text at the caret or replace the selection ("textDidChange:" after each change), and a
// text longer than the field scrolls sideways to keep the caret in view; Return, Tab or losing the
// first responder end editing ("textDidEndEditing:"), and Tab goes on to the next key view. These
// three messages, "performKeyEquivalent:" (which takes Command-X, C, V and A while the field is
// the first responder) and "cut:" / "copy:" / "paste:" / "selectAll:" are methods of the class,
// so a run-time subclass can take them and call back into the built-in ones; the built-in ones
// post the matching NSControl notifications. An editable field shows as much of its text as fits,
// cut at its edges; a label too long for its place ends in an ellipsis.

#include <algorithm>
#include <string>

#include "platform/appkit/NSView.h"
#include "platform/coretext/CoreText.h"

class NSColor;
namespace AppKitStandIn
{
class CPictureCache;
}

extern const char* const NSControlTextDidBeginEditingNotification;
extern const char* const NSControlTextDidChangeNotification;
extern const char* const NSControlTextDidEndEditingNotification;

class NSTextFieldCell : public NSObject
{
public:
    static Class classObject();
    Class objectClass() const override;
    NSTextFieldCell() = default;
    void setScrollable(bool scrollable) { m_scrollable = scrollable; }
    bool isScrollable() const { return m_scrollable; }

private:
    bool m_scrollable = false;
};

class NSTextField : public NSControl
{
public:
    static Class classObject();
    Class objectClass() const override;
    static NSTextField* alloc();

    const char* stringValue() const { return m_text.c_str(); }
    void setStringValue(const char* text);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    void setTextColor(NSColor* colour);
    NSColor* textColor() const { return m_textColor; }
    void setBackgroundColor(NSColor* colour);
    NSColor* backgroundColor() const { return m_backgroundColor; }
    void setFont(CTFontRef font);
    CTFontRef font() const { return m_font; }
    NSTextFieldCell* cell() const { return m_cell; }
    // Selects the whole text and starts editing (making the field first responder).
    void selectText(id sender);

    bool standInIsEditing() const { return m_editing; }
    // The built-in implementations (run-time subclasses reach them through super).
    void standInKeyDown(NSEvent* event);
    void standInBeginEditing();
    void standInEndEditing();
    void standInDraw();
    bool standInDrawsInsideBounds() const override;
    void standInEdit(const char* command);
    void standInMouse(NSEvent* event, bool dragged);
    void standInMouseUp(NSEvent* event);
    bool standInKeyEquivalent(NSEvent* event);
    // The selection as byte offsets into the UTF-8 text (equal when there is only a caret).
    std::size_t standInSelectionStart() const { return std::min(m_anchor, m_caret); }
    std::size_t standInSelectionEnd() const { return std::max(m_anchor, m_caret); }

protected:
    NSTextField();
    ~NSTextField() override;

private:
    void Changed();
    void Insert(const std::string& text);
    bool HasSelection() const { return m_anchor != m_caret; }
    void SelectAll();
    // Selects the word (or the run of spaces, or the other character) at a byte offset.
    void SelectWordAt(std::size_t at);
    // Removes the selected text (the caret where it began); false when nothing was selected.
    bool EraseSelection();
    // The text's left edge in the view while the text is `textWidth` pixels wide: a small inset
    // that gives way, down to the border, to a text that would not fit with it.
    double TextLeft(double textWidth) const;
    void Send(const char* selector, const char* notification);
    // While editing, how far the text is moved left so that the caret (at `caret` pixels into the
    // text) stays inside the `inner` pixels the field shows; 0 at rest.
    void ScrollToCaret(double caret, double textWidth, double inner);

    std::string m_text;
    std::size_t m_caret = 0;  // the end of the selection that moves
    std::size_t m_anchor = 0; // the end that stays
    double m_scroll = 0;      // pixels, while editing
    bool m_wordSelected = false; // by the press of the double-click under way
    bool m_editing = false;
    bool m_editable = true;
    bool m_bordered = true;
    NSColor* m_textColor = nullptr;       // retained
    NSColor* m_backgroundColor = nullptr; // retained
    CTFontRef m_font = nullptr;           // retained
    NSTextFieldCell* m_cell = nullptr;    // owned
    AppKitStandIn::CPictureCache* m_picture = nullptr; // owned, made on the first draw at rest
};
