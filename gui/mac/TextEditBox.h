#pragma once

// A native single-line text field bound to an observable text: the field shows the text, and what
// the user types goes back into it at each keystroke (change on type) or when editing ends. The
// field's editing messages arrive as methods of its run-time view class.
//
// Main thread only; the text object must be notified on it and must outlive the widget.

#include <memory>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "graphics/Color.h"
#include "gui/mac/Widget.h"

class NSTextField;

namespace Velto::DataModel
{
template <class T> class TICaptureValue;
}

namespace Velto::Graphics
{
class IFont;
}

namespace Velto::GUI::Widgets
{

class CTextEditBoxBase : public CWidget
{
public:
    explicit CTextEditBoxBase(DataModel::TICaptureValue<const char*>& text);
    ~CTextEditBoxBase() override;

    void SetText(const char* text);
    // Selects the whole text and starts editing.
    void SelectText();
    void SetBordered(bool bordered);
    void SetEditable(bool editable);
    void SetChangeOnType(bool changeOnType) { m_changeOnType = changeOnType; }
    void SetTextColor(const Graphics::CColor& colour);
    void SetBackgroundColor(const Graphics::CColor& colour);
    // Stored only: nothing on this platform draws an editing background.
    void SetEditingBackgroundColor(const Graphics::CColor& colour);
    const Graphics::CColor& GetBackgroundColor() const { return m_backgroundColor; }
    const Graphics::CColor& GetEditingBackgroundColor() const { return m_editingBackgroundColor; }
    // Keeps a copy of the font.
    void SetFont(const Graphics::IFont& font);
    const Graphics::IFont* GetFont() const { return m_font.get(); }
    DataModel::TICaptureValue<const char*>& GetTextObject() { return m_text; }
    Core::IEventProvider& GetReturnKeyEvent() { return m_returnKey; }

    // The view's editing messages (the view class's methods call them).
    void OnBeginEditing(NSObject* notification);
    void OnTextChanged(NSObject* notification);
    void OnEndEditing(NSObject* notification);
    bool OnKeyEquivalent(NSEvent* event);

protected:
    bool CreateNative(IWidget& parent) override;
    objc_class* MakeViewClass(objc_class* superclass, const char* name) override;
    void OnNativeInput(Private::COSXNativeNSEvent& event) override;

private:
    NSTextField* GetField() const;
    void OnTextObjectChanged();
    void CallSuper(const char* selector, NSObject* argument);

    DataModel::TICaptureValue<const char*>& m_text;
    std::unique_ptr<Core::TCommand<CTextEditBoxBase>> m_changeCommand;
    bool m_updating = false;
    bool m_changeOnType = true;
    Core::CEventProvider m_returnKey;
    Graphics::CColor m_textColor;
    Graphics::CColor m_backgroundColor;
    Graphics::CColor m_editingBackgroundColor;
    std::unique_ptr<Graphics::IFont> m_font;
    bool m_bordered = true;
    bool m_edited = false;
    bool m_capturing = false;
};

} // namespace Velto::GUI::Widgets
