/*
 * Edits a control's value as text through a TextEdit record that exists only while editing is
 * under way, so a non-null m_textEdit means an open edit. A click or a call to BeginEditing opens
 * the record over the static text view and copies its text in; HandleKey then types into it or
 * steps the control. EndEditing reads the record, disposes of it, and either sets the parsed value
 * or shows the current one again. The base editor handles keys, clicks and the record's life, the
 * derived one the text view and the commit.
 */
#include "protools/library/views/TextControlEditor.h"

#include <cstring>
#include <string>

#include "protools/library/util/DAEError.h"
#include "protools/library/views/EditorEvents.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/StaticTextView.h"

namespace
{

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr std::size_t kMaxParsedCharacters = 30;

// Black on white for the record, the port's colours given back afterwards.
class CBlackOnWhite
{
public:
    CBlackOnWhite()
    {
        ::GetForeColor(&m_fore);
        ::GetBackColor(&m_back);
        RGBForeColor(&kBlack);
        RGBBackColor(&kWhite);
    }
    ~CBlackOnWhite()
    {
        RGBForeColor(&m_fore);
        RGBBackColor(&m_back);
    }
    // A copy would give the colours back a second time when it goes, so copying is ruled out.
    CBlackOnWhite(const CBlackOnWhite&) = delete;
    CBlackOnWhite& operator=(const CBlackOnWhite&) = delete;

private:
    RGBColor m_fore;
    RGBColor m_back;
};

} // namespace

// ---- CTextEditEditor ----

CTextEditEditor::~CTextEditEditor()
{
    DisposeTextEdit();
}

void CTextEditEditor::DisposeTextEdit()
{
    if (m_textEdit != nullptr)
    {
        TEDeactivate(m_textEdit);
        TEDispose(m_textEdit);
        // Cleared so that a second call, such as the one from the destructor after EndEditing,
        // does nothing.
        m_textEdit = nullptr;
    }
}

std::string CTextEditEditor::GetEditText() const
{
    if (m_textEdit == nullptr)
    {
        return {};
    }
    // The characters sit in a relocatable block without a terminator, so they are copied at once
    // and the length comes from the record.
    return std::string(*TEGetText(m_textEdit), static_cast<std::size_t>((*m_textEdit)->teLength));
}

bool CTextEditEditor::CanEdit()
{
    return true;
}

bool CTextEditEditor::IsHighlighted()
{
    return false;
}

void CTextEditEditor::Activate()
{
    m_active = true;
    // The edit text is drawn only while the view is active, so an open record needs a redraw when
    // that changes.
    if (m_textEdit != nullptr)
    {
        Redraw(nullptr);
    }
}

void CTextEditEditor::Deactivate()
{
    m_active = false;
    if (m_textEdit != nullptr)
    {
        Redraw(nullptr);
    }
}

SInt32 CTextEditEditor::HandleKey(char character, bool& handled)
{
    handled = false;
    if (m_textEdit == nullptr || m_controlView == nullptr)
    {
        return 0;
    }
    bool valid = false;
    // The control decides which characters may be typed. Only those it refuses are looked at as
    // step keys below.
    m_controlView->IsValidCharacter(character, valid);
    if (valid)
    {
        handled = true;
        CBlackOnWhite colours;
        TEKey(static_cast<unsigned char>(character), m_textEdit);
        m_textModified = true;
        Rect visible;
        GetVisibleRect(visible);
        TEUpdate(&visible, m_textEdit);
        return 0;
    }
    SInt32 step = 0;
    // Character 30 goes one step up and 31 one step down, or the other way round when the editor
    // is reversed.
    if (character == 30)
    {
        step = 1;
    }
    else if (character == 31)
    {
        step = -1;
    }
    else
    {
        return 0;
    }
    if (m_reversed)
    {
        step = -step;
    }
    const SInt32 index = GetStepIndex();
    const SInt32 count = GetNumSteps();
    // Steps run from 0 to count - 1. With 11 steps and index 10, a step up would give 11, so the
    // value stays, yet the key still counts as handled.
    if (index + step >= 0 && index + step <= count - 1)
    {
        SetStepIndex(index + step);
    }
    handled = true;
    // The text now stands for a value already set, so EndEditing must not parse it again.
    m_textModified = false;
    return 0;
}

// Drops the edit without setting a value; CTextControlEditor overrides this with the commit.
void CTextEditEditor::EndEditing(bool)
{
    DisposeTextEdit();
}

void CTextEditEditor::TrackMouse(const EventRecord& event, bool)
{
    // The first click only opens the edit, with its whole text selected. Later clicks place the
    // caret, or extend the selection with shift.
    if (m_textEdit != nullptr)
    {
        TEClick(event.where, (event.modifiers & kShiftKeyModifier) != 0, m_textEdit);
    }
    else if (m_active)
    {
        BeginEditing();
    }
}

void CTextEditEditor::Idle(std::intptr_t argument)
{
    // The base class call may destroy the editor, so the token is tested before m_textEdit is
    // read.
    const LifeToken alive = GetLifeToken();
    CControlEditor::Idle(argument);
    if (*alive && m_textEdit != nullptr)
    {
        TEIdle(m_textEdit);
    }
}

void CTextEditEditor::ReadLayout(LayoutReader& reader)
{
    CCustomView::ReadLayout(reader);
    // Arguments are required here, and each must be a control ID or the reverse keyword; anything
    // else throws.
    const LayoutToken* element = ThrowIfNull(TakeLayoutArguments(reader));
    for (; element != nullptr; element = element->next)
    {
        if (element->kind == kLayoutFourCharCode)
        {
            m_controlID = element->FourCharCode();
        }
        else if (element->IsKeyword(kLayoutKeywordReverse))
        {
            m_reversed = true;
        }
        else
        {
            ThrowIfFalse(false);
        }
    }
}

// ---- CTextControlEditor ----

void CTextControlEditor::Attach()
{
    // Stays null if the sub-view is absent or of another class. ValueChanged then does nothing,
    // and BeginEditing throws.
    m_textView = dynamic_cast<CStaticTextView*>(FindSubView(FourCC("text")));
    if (m_textView != nullptr)
    {
        m_textView->SetRect(m_rect);
    }
    CControlEditor::Attach();
}

void CTextControlEditor::Detach()
{
    m_textView = nullptr;
    CControlEditor::Detach();
}

void CTextControlEditor::ValueChanged()
{
    if (m_textView == nullptr)
    {
        return;
    }
    unsigned char text[256] = {};
    if (m_controlView != nullptr)
    {
        m_controlView->GetValueString(GetValue(), text, 255);
    }
    unsigned char shown[256];
    m_textView->GetText(shown);
    // If the shown string already matches, an open edit is left alone, so typed text survives a
    // notification that changes nothing.
    if (shown[0] == text[0] && std::memcmp(shown + 1, text + 1, text[0]) == 0)
    {
        return;
    }
    m_textView->SetText(text);
    if (m_textEdit != nullptr && m_port != nullptr)
    {
        CFocusScope focus(*this, nullptr);
        CBlackOnWhite colours;
        TESetText(text + 1, text[0], m_textEdit);
        // Selects the whole new text, so the next typed character replaces it.
        TESetSelect(0, text[0], m_textEdit);
        Rect visible;
        GetVisibleRect(visible);
        TEUpdate(&visible, m_textEdit);
    }
}

void CTextControlEditor::Draw(const Rect& rect)
{
    // The sub-views come first, so the edit text drawn afterwards lies on top of the static text.
    for (CPlugInView* sub = GetFirstSubView(); sub != nullptr; sub = sub->GetNextSibling())
    {
        Rect part;
        const Rect subRect = sub->GetRect();
        if (SectRect(&subRect, &rect, &part))
        {
            sub->Draw(part);
        }
    }
    DrawContents(rect);
}

void CTextControlEditor::DrawContents(const Rect& rect)
{
    if (m_textEdit != nullptr && m_active)
    {
        CBlackOnWhite colours;
        TEUpdate(&rect, m_textEdit);
    }
}

CTextControlEditor::TextState CTextControlEditor::EnterTextState()
{
    GrafPtr port = nullptr;
    ::GetPort(&port);
    // Read from the current port, so EnterTextState and LeaveTextState have to run with the same
    // port current. Needs m_textView, whose font is used for editing.
    const TextState state{GetPortTextFont(port), GetPortTextSize(port), GetPortTextFace(port),
                          GetPortTextMode(port)};
    TextMode(srcXor);
    TextFont(m_textView->GetTextFont());
    TextSize(m_textView->GetTextSize());
    TextFace(m_textView->GetTextFace());
    return state;
}

void CTextControlEditor::LeaveTextState(const TextState& state)
{
    TextMode(state.mode);
    TextFont(state.font);
    TextSize(state.size);
    TextFace(state.face);
}

void CTextControlEditor::BeginEditing()
{
    ThrowIfNull(m_textView);
    if (m_port == nullptr)
    {
        return;
    }
    CFocusScope focus(*this, nullptr);
    const TextState state = EnterTextState();
    // An edit already open is kept as it is, with its text and selection.
    if (m_textEdit == nullptr)
    {
        Rect r;
        GetVisibleRect(r);
        m_textView->GetTextRect(r);
        ::GetForeColor(&m_savedFore);
        ::GetBackColor(&m_savedBack);
        RGBForeColor(&kBlack);
        RGBBackColor(&kWhite);
        m_textEdit = TENew(&r, &r);
        (*m_textEdit)->txFont = m_textView->GetTextFont();
        (*m_textEdit)->txSize = m_textView->GetTextSize();
        (*m_textEdit)->txFace = m_textView->GetTextFace();
        TESetAlignment(teFlushRight, m_textEdit);
        // Pressing the text view lets it take the highlight colour while it is being edited.
        m_textView->SetPressed(true);
        Redraw(nullptr);
        // Set again because the redraw just above may have changed the port's colours.
        RGBForeColor(&kBlack);
        RGBBackColor(&kWhite);
        const std::string text = m_textView->GetText();
        TESetText(text.data(), static_cast<SInt32>(text.size()), m_textEdit);
        TESetSelect(0, static_cast<SInt32>(text.size()), m_textEdit);
        TEActivate(m_textEdit);
        TEUpdate(&r, m_textEdit);
        // Nothing has been typed yet, so ending the edit now sets no value.
        m_textModified = false;
        RGBForeColor(&m_savedFore);
        RGBBackColor(&m_savedBack);
    }
    LeaveTextState(state);
}

void CTextControlEditor::EndEditing(bool commit)
{
    // Without a port or text view the edit is dropped and no value is set, even if a commit was
    // asked for.
    if (m_port == nullptr || m_textView == nullptr)
    {
        if (m_textView != nullptr)
        {
            m_textView->SetPressed(false);
        }
        DisposeTextEdit();
        return;
    }
    CFocusScope focus(*this, nullptr);
    const TextState state = EnterTextState();
    if (m_textEdit != nullptr)
    {
        // Copied before the record that holds the characters is disposed of.
        const std::string text = GetEditText();
        bool parsed = false;
        SInt32 value = 0;
        // A value is set only for a commit of text that was typed into, is not empty and parses
        // with result 0. Of 45 characters only the first 30 are parsed.
        if (!text.empty() && m_textModified && commit && m_controlView != nullptr)
        {
            const std::string cut = text.substr(0, kMaxParsedCharacters);
            parsed = m_controlView->TextToValue(value, cut.c_str()) == 0;
        }
        // Disposed of before the value is set, so a ValueChanged that follows updates the static
        // text and finds no record to refill.
        DisposeTextEdit();
        m_textView->SetPressed(false);
        if (parsed)
        {
            SetValue(value);
        }
        else
        {
            // Shows the string of the current value again in place of the text that was given up.
            ValueChanged();
        }
    }
    LeaveTextState(state);
}
