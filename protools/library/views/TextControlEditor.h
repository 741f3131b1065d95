#pragma once

// Editors that let the user type a control's value: the base takes the editing focus, passes keys
// to a TextEdit record and steps the control with the arrow keys; the text control editor shows
// the value text in its 'text' static text sub-view and edits it in place.

#include "platform/carbon/TextEdit.h"
#include "protools/library/views/ControlView.h"

class CStaticTextView;

class CTextEditEditor : public CControlEditor
{
public:
    ~CTextEditEditor() override;

    bool CanEdit() override;
    bool IsHighlighted() override;
    void Activate() override;
    void Deactivate() override;
    SInt32 HandleKey(char character, bool& handled) override;
    void EndEditing(bool commit) override;
    void TrackMouse(const EventRecord& event, bool synthetic) override;
    void Idle(std::intptr_t argument) override;
    void ReadLayout(LayoutReader& reader) override;

    bool IsEditing() const { return m_textEdit != nullptr; }
    bool IsTextModified() const { return m_textModified; }
    bool IsReversed() const { return m_reversed; }
    // The text in the record; empty when not editing.
    std::string GetEditText() const;

protected:
    void DisposeTextEdit();

    TEHandle m_textEdit = nullptr;
    bool m_reversed = false;
    bool m_textModified = false;
};

class CTextControlEditor : public CTextEditEditor
{
public:
    void Attach() override;
    void Detach() override;
    void ValueChanged() override;
    void DrawContents(const Rect& rect) override;
    void Draw(const Rect& rect) override;
    void BeginEditing() override;
    void EndEditing(bool commit) override;

    CStaticTextView* GetTextView() const { return m_textView; }

private:
    struct TextState
    {
        SInt16 font;
        SInt16 size;
        SInt16 face;
        SInt16 mode;
    };
    TextState EnterTextState();
    void LeaveTextState(const TextState& state);

    CStaticTextView* m_textView = nullptr;
    RGBColor m_savedFore{};
    RGBColor m_savedBack{};
};
