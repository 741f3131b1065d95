/*
 * Binds a native text field to an observable text object in both directions. A change of the
 * object arrives through a listener and is written to the field; typing arrives through methods
 * added to the field's run-time class, which find the box through an instance variable and forward
 * to it. An editing session is bracketed by a capture on the text object. Colours, font and border
 * are kept in fields, so a newly created native field receives them.
 */
#include "gui/mac/TextEditBox.h"

#include <cstring>

#include "datamodel/CaptureObject.h"
#include "graphics/Font.h"
#include "gui/Cursor.h"
#include "gui/EventInterfaces.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/OSXNativeEvent.h"
#include "platform/appkit/NSCursor.h"
#include "platform/appkit/NSEvent.h"
#include "platform/appkit/NSTextField.h"
#include "platform/appkit/NSWindow.h"

namespace Velto::GUI::Widgets
{

namespace
{

constexpr const char* kTextEditBoxIvar = "m_GUISysTextEditBoxBaseMember";

// Gives null until CreateNative has stored the pointer and after the destructor has cleared it;
// the methods below then do nothing.
CTextEditBoxBase* BoxOf(id self)
{
    void* box = nullptr;
    object_getInstanceVariable(self, kTextEditBoxIvar, &box);
    return static_cast<CTextEditBoxBase*>(box);
}

void BeginEditing(id self, SEL, id note)
{
    if (CTextEditBoxBase* box = BoxOf(self))
    {
        box->OnBeginEditing(note);
    }
}
void TextChanged(id self, SEL, id note)
{
    if (CTextEditBoxBase* box = BoxOf(self))
    {
        box->OnTextChanged(note);
    }
}
void EndEditing(id self, SEL, id note)
{
    if (CTextEditBoxBase* box = BoxOf(self))
    {
        box->OnEndEditing(note);
    }
}
BOOL KeyEquivalent(id self, SEL, NSEvent* event)
{
    CTextEditBoxBase* box = BoxOf(self);
    return box != nullptr && box->OnKeyEquivalent(event);
}

// strcmp cannot take null, so null is handled first: two nulls are equal, while null and an empty
// text differ.
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
    {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

} // namespace

namespace
{

// The text cursor over the box. System cursors live as long as the process, so copies share the
// native cursor without counting.
class CSystemCursor final : public ICursor
{
public:
    explicit CSystemCursor(NSCursor* cursor) : m_cursor(cursor) {}
    NSCursor* GetNativeCursor() const override { return m_cursor; }
    ICursor* Clone() const override { return new CSystemCursor(m_cursor); }
    void SetNativeCursor(NSCursor* cursor) override { m_cursor = cursor; }

private:
    NSCursor* m_cursor;
};

} // namespace

CTextEditBoxBase::CTextEditBoxBase(DataModel::TICaptureValue<const char*>& text)
    : m_text(text), m_changeCommand(std::make_unique<Core::TCommand<CTextEditBoxBase>>(
                        this, &CTextEditBoxBase::OnTextObjectChanged)),
      m_textColor(OSXGUIUtils::GetSystemColor(0)), m_backgroundColor(OSXGUIUtils::GetSystemColor(1)),
      m_editingBackgroundColor(OSXGUIUtils::GetSystemColor(1))
{
    m_text.GetValueChangedEvent().AddListener(m_changeCommand.get());
    const CSystemCursor textCursor(OSXGUIUtils::GetSystemCursor(12));
    SetCursor(&textCursor);
    SetSize(Core::C2DSize(75, 23));
    SetAcceptsKeyFocus(true);
}

CTextEditBoxBase::~CTextEditBoxBase()
{
    // The text object outlives the box but the command does not, so it must leave the listeners
    // before the members are destroyed.
    m_text.GetValueChangedEvent().DetachListener(m_changeCommand.get());
    if (NSTextField* field = GetField())
    {
        // The view may outlive us in its superview: its methods must not reach us any more.
        object_setInstanceVariable(field, kTextEditBoxIvar, nullptr);
    }
}

objc_class* CTextEditBoxBase::MakeViewClass(objc_class* superclass, const char* name)
{
    // The base version allocates the class pair and leaves it unregistered, which is what still
    // allows methods and an instance variable to be added here.
    objc_class* cls = CWidget::MakeViewClass(superclass, name);
    if (cls == nullptr)
    {
        return nullptr;
    }
    class_addMethod(cls, sel_registerName("textDidBeginEditing:"), objc_imp(&BeginEditing), "v@:@");
    class_addMethod(cls, sel_registerName("textDidChange:"), objc_imp(&TextChanged), "v@:@");
    class_addMethod(cls, sel_registerName("textDidEndEditing:"), objc_imp(&EndEditing), "v@:@");
    class_addMethod(cls, sel_registerName("performKeyEquivalent:"), objc_imp(&KeyEquivalent), "c@:@");
    class_addIvar(cls, kTextEditBoxIvar, sizeof(void*), alignof(void*) == 8 ? 3 : 2, "^{CTextEditBoxBase=}");
    return cls;
}

NSTextField* CTextEditBoxBase::GetField() const
{
    NSView* view = GetHandle();
    return view != nullptr && view->isKindOfClass(NSTextField::classObject())
               ? static_cast<NSTextField*>(view)
               : nullptr;
}

bool CTextEditBoxBase::CreateNative(IWidget& parent)
{
    if (!CreateNativeView(parent.GetNativeHandle(), NSTextField::classObject(), "CTextEditBoxBase"))
    {
        return false;
    }
    NSTextField* field = GetField();
    if (field == nullptr)
    {
        return false;
    }
    // From here on the field's editing methods reach this box.
    object_setInstanceVariable(field, kTextEditBoxIvar, this);
    if (m_font)
    {
        field->setFont(m_font->GetNativeFont());
    }
    NSColor* text = OSXGUIUtils::MakeColor(m_textColor);
    field->setTextColor(text);
    text->release();
    NSColor* background = OSXGUIUtils::MakeColor(m_backgroundColor);
    field->setBackgroundColor(background);
    background->release();
    field->setBordered(m_bordered);
    // Lets a text wider than the field scroll sideways while it is edited.
    field->cell()->setScrollable(true);
    field->setStringValue(m_text.GetValue());
    // The text just set came from the text object, so the end of an editing session has nothing to
    // write back until the user types.
    m_edited = false;
    return true;
}

void CTextEditBoxBase::SetText(const char* text)
{
    // Writes to the field alone. The text object keeps its value until an edit by the user carries
    // the field's text into it.
    if (NSTextField* field = GetField())
    {
        field->setStringValue(text);
    }
}

void CTextEditBoxBase::SelectText()
{
    if (NSTextField* field = GetField())
    {
        field->selectText(nullptr);
    }
}

void CTextEditBoxBase::SetBordered(bool bordered)
{
    m_bordered = bordered;
    if (NSTextField* field = GetField())
    {
        field->setBordered(bordered);
    }
}

void CTextEditBoxBase::SetEditable(bool editable)
{
    if (NSTextField* field = GetField())
    {
        field->setEditable(editable);
    }
}

void CTextEditBoxBase::SetTextColor(const Graphics::CColor& colour)
{
    if (colour == m_textColor)
    {
        return;
    }
    m_textColor = colour;
    if (NSTextField* field = GetField())
    {
        NSColor* native = OSXGUIUtils::MakeColor(colour);
        field->setTextColor(native);
        native->release();
    }
}

void CTextEditBoxBase::SetBackgroundColor(const Graphics::CColor& colour)
{
    if (colour == m_backgroundColor)
    {
        return;
    }
    m_backgroundColor = colour;
    if (NSTextField* field = GetField())
    {
        NSColor* native = OSXGUIUtils::MakeColor(colour);
        field->setBackgroundColor(native);
        native->release();
    }
}

void CTextEditBoxBase::SetEditingBackgroundColor(const Graphics::CColor& colour)
{
    m_editingBackgroundColor = colour;
}

void CTextEditBoxBase::SetFont(const Graphics::IFont& font)
{
    // Clone first: the font given may be the one held.
    std::unique_ptr<Graphics::IFont> copy(font.Clone());
    m_font = std::move(copy);
    if (NSTextField* field = GetField())
    {
        field->setFont(m_font->GetNativeFont());
    }
}

void CTextEditBoxBase::OnTextObjectChanged()
{
    Invalidate();
    NSTextField* field = GetField();
    // m_updating stops a second entry, should writing to the field lead back here.
    if (m_updating || field == nullptr)
    {
        return;
    }
    m_updating = true;
    const char* value = m_text.GetValue();
    // Typing with change on type comes back here: after "abc" is typed, OnTextChanged stores it,
    // the listener runs, and the field already reads "abc". Writing it again would disturb the
    // caret and selection of the running edit.
    if (!SameText(field->stringValue(), value))
    {
        field->setStringValue(value);
    }
    m_updating = false;
}

void CTextEditBoxBase::CallSuper(const char* selector, NSObject* argument)
{
    if (NSView* view = GetHandle(); view != nullptr && m_savedClass != nullptr)
    {
        // Starts the method search at the native class. Sent normally, the message would find the
        // run-time class's own method again and recurse without end.
        objc_msgSendSuperTyped<void, id>(view, m_savedClass, sel_registerName(selector), argument);
    }
}

void CTextEditBoxBase::OnBeginEditing(NSObject* notification)
{
    CallSuper("textDidBeginEditing:", notification);
    m_text.StartCapture();
    m_capturing = true;
}

void CTextEditBoxBase::OnTextChanged(NSObject* notification)
{
    // Set even when the text is stored at each keystroke. Without change on type, the write in
    // OnEndEditing is the one that carries the typed text over.
    m_edited = true;
    CallSuper("textDidChange:", notification);
    NSTextField* field = GetField();
    if (m_changeOnType && field != nullptr)
    {
        m_text.SetValue(field->stringValue());
    }
}

void CTextEditBoxBase::OnEndEditing(NSObject* notification)
{
    NSTextField* field = GetField();
    if (m_edited && field != nullptr)
    {
        // The order matters: the flag is cleared before SetValue so that a nested call does not
        // store twice, the value is set while the capture is still open, and the native handler,
        // which may send the field's action, runs last and finds the text object up to date.
        m_edited = false;
        m_text.SetValue(field->stringValue());
    }
    // Every editing started a capture: one that changed nothing must end it too, or the text
    // object would stay captured.
    if (m_capturing)
    {
        m_capturing = false;
        m_text.StopCapture();
    }
    CallSuper("textDidEndEditing:", notification);
}

bool CTextEditBoxBase::OnKeyEquivalent(NSEvent* event)
{
    // The mask keeps the modifier bits, so Command must be the sole one. Command is 0x100000 and
    // Shift 0x20000: together they give 0x120000, which does not match, and the key goes to the
    // native class.
    if (HasFocus() && (event->modifierFlags() & 0xFFFF0000u) == NSCommandKeyMask)
    {
        const std::string& c = event->charactersIgnoringModifiers();
        const char* action = c == "x"   ? "cut:"
                             : c == "c" ? "copy:"
                             : c == "v" ? "paste:"
                             : c == "a" ? "selectAll:"
                                        : nullptr;
        NSWindow* window = GetHandle() != nullptr ? GetHandle()->window() : nullptr;
        if (action != nullptr && window != nullptr && window->firstResponder() != nullptr)
        {
            // To the first responder, as the application's action with no target does.
            objc_send<void, id>(window->firstResponder(), action, nullptr);
            return true;
        }
    }
    NSView* view = GetHandle();
    if (view == nullptr || m_savedClass == nullptr)
    {
        return false;
    }
    // Other keys, and the four above when there is no window or first responder, get the native
    // class's answer.
    return objc_msgSendSuperTyped<BOOL, NSEvent*>(view, m_savedClass,
                                                  sel_registerName("performKeyEquivalent:"), event);
}

void CTextEditBoxBase::OnNativeInput(Private::COSXNativeNSEvent& event)
{
    CWidget::OnNativeInput(event);
    NSEvent* e = event.GetNSEvent();
    // Waits for the release: a key held down repeats its key-down events, but it is released once.
    if (e != nullptr && e->type() == NSKeyUp && OSXGUIUtils::TranslateKey(e) == kKeyReturn)
    {
        m_returnKey.Notify();
    }
}

} // namespace Velto::GUI::Widgets
