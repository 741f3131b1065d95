/*
 * Links control values to the gadgets that show and change them. An editor finds its control view
 * by ID when attached and joins that view's chain; from then on its value and step calls go
 * through the view. A process control view passes them on to the plug-in instance while connected
 * and uses its own stored fields otherwise, while a scroll view turns values into list positions.
 * Storing a value does not notify the editors: that takes a separate UpdateEditors call. Host
 * calls made while idling or tracking the mouse can destroy views, so the code checks a life token
 * before touching members again.
 */
#include "protools/library/views/ControlView.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/carbon/MacMouse.h"
#include "protools/library/util/ControlValues.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/PascalStrings.h"
#include "protools/library/views/ItemListView.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/ProcessControls.h"
#include "protools/library/views/ViewServices.h"

namespace
{

// Bottom of the signed range; stands for a control with fewer than two steps and for a list that
// has nothing to scroll.
constexpr SInt32 kLowestValue = static_cast<SInt32>(0x80000000u);
constexpr UInt16 kOptionKeyModifier = 0x0800;
// The host's utility command that a process control view's idle step sends.
constexpr std::int32_t kIdleUtilityCommand = 16;

// Text past 255 characters is cut, since the length byte can hold no more. The buffer needs one
// byte more than the copied length.
void SetPascal(unsigned char* out, const std::string& text)
{
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    out[0] = static_cast<unsigned char>(length);
    std::memcpy(out + 1, text.data(), length);
}

} // namespace

// ---- CControlView ----

SInt32 CControlView::GetNumSteps()
{
    return m_numSteps;
}

SInt32 CControlView::GetDefaultValue()
{
    return m_defaultValue;
}

SInt32 CControlView::GetValue()
{
    return m_value;
}

void CControlView::SetValue(SInt32 value)
{
    m_value = value;
}

void CControlView::GetName(unsigned char* name)
{
    // ReadLayout caps the stored name at 63 characters, so a buffer of 64 bytes holds a name read
    // from a layout.
    CopyPascalString(m_name, name);
}

void CControlView::GetValueString(SInt32 value, unsigned char* text, SInt32)
{
    // Shows the upper 16 bits as a signed number: 0x00030000 gives "3" and the lowest value gives
    // "-32768".
    SetPascal(text, std::to_string(value >> 16));
}

SInt32 CControlView::TextToValue(SInt32& value, const char*)
{
    value = 0;
    return 0;
}

void CControlView::IsValidCharacter(char, bool& valid)
{
    valid = false;
}

void CControlView::SetHighlighted(bool highlighted)
{
    if (highlighted != m_highlighted)
    {
        m_highlighted = highlighted;
        RedrawEditors();
    }
}

void CControlView::SetHighlightInfo(SInt16 color, SInt16 aux, const char* text)
{
    // The text is not compared: new text with the same color and aux is stored without a redraw.
    const bool changed = color != m_highlightColor || aux != m_highlightAux;
    m_highlightColor = color;
    m_highlightAux = aux;
    // Stops at 255 characters so that the terminator still fits in the 256-byte field; null text
    // counts as empty.
    const std::size_t length = text != nullptr ? strnlen(text, sizeof m_highlightText - 1) : 0;
    std::memcpy(m_highlightText, text != nullptr ? text : "", length);
    m_highlightText[length] = '\0';
    if (changed)
    {
        RedrawEditors();
    }
}

bool CControlView::IsProcessControl()
{
    return false;
}

bool CControlView::IsHighlighted()
{
    return m_highlighted;
}

void CControlView::GetHighlightInfo(SInt16& color, SInt16& aux, char* text)
{
    color = m_highlightColor;
    aux = m_highlightAux;
    if (text != nullptr)
    {
        // Copies the terminator too, so the caller's buffer must have room for up to 256 bytes.
        std::memcpy(text, m_highlightText, std::strlen(m_highlightText) + 1);
    }
}

// Expects a name string, the number of steps and the value, then optionally a default value and
// nothing after it. A missing element, a wrong kind or an extra element throws.
void CControlView::ReadLayout(LayoutReader& reader)
{
    CCustomView::ReadLayout(reader);
    const LayoutToken* element = TakeLayoutArguments(reader);
    ThrowIfFalse(ThrowIfNull(element)->kind == kLayoutString);
    CopyPascalString63(element->String(), m_name);
    element = ThrowIfNull(element->next);
    ThrowIfFalse(element->kind == kLayoutInteger);
    m_numSteps = element->Integer();
    element = ThrowIfNull(element->next);
    ThrowIfFalse(element->kind == kLayoutInteger);
    // A virtual call, so a derived view's SetValue runs here; a process view without an instance
    // or a scroll view without a target just stores the value.
    SetValue(element->Integer());
    element = element->next;
    if (element != nullptr)
    {
        ThrowIfFalse(element->kind == kLayoutInteger);
        m_defaultValue = element->Integer();
        ThrowIfFalse(element->next == nullptr);
    }
}

// Appends at the end, so editors are updated and redrawn in the order they were added. The editor
// must not be bound to another view, or SetControlView throws.
void CControlView::AddEditor(CControlEditor* editor)
{
    if (editor == nullptr)
    {
        return;
    }
    if (m_firstEditor == nullptr)
    {
        m_firstEditor = editor;
    }
    else
    {
        CControlEditor* last = m_firstEditor;
        while (last->GetNextEditor() != nullptr)
        {
            last = last->GetNextEditor();
        }
        last->SetNextEditor(editor);
    }
    editor->SetControlView(this);
    // Comes after the binding so that an override of ValueChanged can already read the value
    // through the view.
    editor->ValueChanged();
    editor->SetNextEditor(nullptr);
}

// Unlinks the editor and clears its binding. The binding and next pointer are cleared even if the
// editor was not found in this chain.
void CControlView::RemoveEditor(CControlEditor* editor)
{
    if (editor == nullptr)
    {
        return;
    }
    if (m_firstEditor == editor)
    {
        m_firstEditor = editor->GetNextEditor();
    }
    else
    {
        for (CControlEditor* e = m_firstEditor; e != nullptr; e = e->GetNextEditor())
        {
            if (e->GetNextEditor() == editor)
            {
                e->SetNextEditor(editor->GetNextEditor());
                break;
            }
        }
    }
    editor->SetControlView(nullptr);
    // Has to come last, because the unlinking above reads this pointer to close the gap in the
    // chain.
    editor->SetNextEditor(nullptr);
}

void CControlView::RemoveAllEditors()
{
    // Each removal moves the head on to the next editor, which is what ends the loop.
    while (m_firstEditor != nullptr)
    {
        RemoveEditor(m_firstEditor);
    }
}

void CControlView::UpdateEditors()
{
    for (CControlEditor* e = m_firstEditor; e != nullptr; e = e->GetNextEditor())
    {
        e->ValueChanged();
    }
}

void CControlView::RedrawEditors()
{
    for (CControlEditor* e = m_firstEditor; e != nullptr; e = e->GetNextEditor())
    {
        e->Redraw(nullptr);
    }
}

// Spreads steps 0 to n-1 over the value range. GetNumSteps is virtual, so the count can come from
// the instance or from a list's pages.
SInt32 CControlView::StepToValue(SInt32 step)
{
    const SInt32 n = GetNumSteps();
    // With a single step the range would be 0 to 0, leaving nothing to scale over.
    if (n < 2)
    {
        return kLowestValue;
    }
    // The signed range has one more negative than positive number, so its centre is not a whole
    // number. The middle step of an odd count is therefore pinned to 0: with 5 steps, step 2 gives
    // 0.
    if (n % 2 == 1 && step == n / 2)
    {
        return 0;
    }
    return LongToControlValue(step, 0, n - 1);
}

SInt32 CControlView::ValueToStep(SInt32 value)
{
    const SInt32 n = GetNumSteps();
    if (n < 2)
    {
        return 0;
    }
    // Mirrors the pinned middle in StepToValue, so that with 5 steps the value 0 comes back as
    // step 2.
    if (n % 2 == 1 && value == 0)
    {
        return n / 2;
    }
    return ControlValueToLong(value, 0, n - 1);
}

SInt32 CControlView::GetStepIndex()
{
    return ValueToStep(GetValue());
}

void CControlView::SetStepIndex(SInt32 step)
{
    SetValue(StepToValue(step));
}

// ---- CControlEditor ----

SInt32 CControlEditor::GetDefaultValue()
{
    return m_controlView != nullptr ? m_controlView->GetDefaultValue() : 0;
}

void CControlEditor::SetValue(SInt32 value)
{
    if (m_controlView != nullptr)
    {
        m_controlView->SetValue(value);
    }
    else
    {
        // Kept only while no view is bound; binding does not copy it into the view, whose value
        // then takes over in GetValue.
        m_ownValue = value;
    }
}

void CControlEditor::ValueChanged() {}

void CControlEditor::ValueInvalidated() {}

Point CControlEditor::GetValuePoint()
{
    // The centre of the editor's rectangle. A Point holds the vertical coordinate first: top 10,
    // bottom 30, left 40, right 100 gives 20, then 70.
    return {static_cast<SInt16>((m_rect.top + m_rect.bottom) / 2),
            static_cast<SInt16>((m_rect.left + m_rect.right) / 2)};
}

void CControlEditor::GetControlIndex(SInt32& index)
{
    // Without a process control the index is left untouched, so callers should set it beforehand.
    if (m_controlView != nullptr && m_controlView->IsProcessControl())
    {
        m_controlView->GetControlIndex(index);
    }
}

bool CControlEditor::IsHighlighted()
{
    return m_controlView != nullptr && m_controlView->IsHighlighted();
}

void CControlEditor::GetHighlightInfo(SInt16& color, SInt16& aux, char* text)
{
    if (m_controlView != nullptr)
    {
        m_controlView->GetHighlightInfo(color, aux, text);
        return;
    }
    // With no view bound, aux and text are cleared but color is not written; it keeps what the
    // caller put there.
    aux = 0;
    if (text != nullptr)
    {
        text[0] = '\0';
    }
}

SInt32 CControlEditor::GetValue()
{
    return m_controlView != nullptr ? m_controlView->GetValue() : m_ownValue;
}

SInt32 CControlEditor::GetNumSteps()
{
    // An unbound editor reports one step, the same count a control view starts with.
    return m_controlView != nullptr ? m_controlView->GetNumSteps() : 1;
}

SInt32 CControlEditor::GetStepIndex()
{
    return m_controlView != nullptr ? m_controlView->GetStepIndex() : 0;
}

void CControlEditor::SetStepIndex(SInt32 step)
{
    if (m_controlView != nullptr)
    {
        m_controlView->SetStepIndex(step);
    }
}

SInt32 CControlEditor::StepToValue(SInt32 step)
{
    return m_controlView != nullptr ? m_controlView->StepToValue(step) : 0;
}

SInt32 CControlEditor::ValueToStep(SInt32 value)
{
    return m_controlView != nullptr ? m_controlView->ValueToStep(value) : 0;
}

void CControlEditor::SetControlView(CControlView* view)
{
    // A bound editor can only be released, not moved directly: going from one view to another has
    // to pass through null.
    ThrowIfFalse(m_controlView == nullptr || view == nullptr);
    m_controlView = view;
}

// Binds the editor to the control view with its ID. The three reserved IDs mean no binding, and a
// view found under the ID that is not a control view leaves the editor unbound.
void CControlEditor::Attach()
{
    if (m_controlID != FourCC("NONE") && m_controlID != FourCC("NoID") && m_controlID != FourCC("NoId"))
    {
        CPlugInView* found = nullptr;
        CPlugInView* topmost = nullptr;
        // Searches from the parent upward, so a match under a nearer ancestor wins over one
        // further out. If nothing matches, topmost ends up as the root of the tree.
        for (CPlugInView* ancestor = GetParent(); ancestor != nullptr && found == nullptr;
             ancestor = ancestor->GetParent())
        {
            found = ancestor->FindSubView(m_controlID);
            topmost = ancestor;
        }
        // No view has this ID yet, so one is made beside the root's first subview. Later editors
        // with the same ID find it there and share it, and ConnectProcessControlViews can reach it
        // from the root. AddSibling needs an existing subview to be called on.
        if (found == nullptr && topmost != nullptr && topmost->GetFirstSubView() != nullptr)
        {
            auto* made = new CProcessControlView;
            made->SetID(m_controlID);
            topmost->GetFirstSubView()->AddSibling(made);
            made->Open();
            found = made;
        }
        if (auto* view = dynamic_cast<CControlView*>(found))
        {
            view->AddEditor(this);
        }
    }
    CCustomView::Attach();
}

void CControlEditor::Detach()
{
    if (m_controlView != nullptr)
    {
        // Leaves the chain before the base class detaches, so the view keeps no pointer to a
        // detached editor.
        m_controlView->RemoveEditor(this);
    }
    m_controlView = nullptr;
    CCustomView::Detach();
}

IProcessControls* CControlEditor::BoundProcess(SInt32& index)
{
    // Returns null, with the index unchanged, for an unbound editor, a view that is not a process
    // control, or one that is not connected.
    auto* view = dynamic_cast<CProcessControlView*>(m_controlView);
    if (view == nullptr || view->GetProcess() == nullptr)
    {
        return nullptr;
    }
    index = view->GetIndex();
    return view->GetProcess();
}

// Tracks the mouse until the button is released, with the instance told of the touch before the
// first value change and of the release at the end. With the option key the control goes to its
// default value instead of running the normal click.
void CControlEditor::Click(const EventRecord& event)
{
    const LifeToken alive = GetLifeToken();
    SInt32 index = 0;
    // The instance is looked up again after each loop: serving the host may have disconnected it.
    IProcessControls* process = BoundProcess(index);
    if (process != nullptr && event.what == 1)
    {
        process->TouchControl(index);
    }
    // Saved because the tracking loop passes index to BoundProcess, which may overwrite it; the
    // release must name the control that was touched.
    const SInt32 touchedIndex = index;
    IProcessControls* touched = event.what == 1 ? process : nullptr;
    if ((event.modifiers & kOptionKeyModifier) != 0)
    {
        SetValue(GetDefaultValue());
        // The token is tested first, since the idle call may have destroyed this editor and the
        // loop body reads its members.
        while (*alive && StillDown())
        {
            // The editor can lose its view during idling; there is then nothing left to idle.
            if (m_controlView == nullptr)
            {
                break;
            }
            m_controlView->Idle(0);
        }
    }
    else
    {
        CCustomView::Click(event);
        while (*alive && StillDown())
        {
            Idle(reinterpret_cast<std::intptr_t>(&event));
            // Idle may have destroyed the editor, and BoundProcess reads its members, so this test
            // has to stand between the two.
            if (!*alive)
            {
                break;
            }
            if (IProcessControls* p = BoundProcess(index))
            {
                p->ServiceHostEvents();
            }
        }
    }
    // Uses only local variables, because the editor itself may be gone by now.
    if (touched != nullptr)
    {
        touched->ReleaseControl(touchedIndex);
    }
}

void CControlEditor::ReadLayout(LayoutReader& reader)
{
    CCustomView::ReadLayout(reader);
    // Takes exactly one argument, the four-character ID that Attach later searches for; another
    // kind or a second argument throws.
    const LayoutToken* element = ThrowIfNull(TakeLayoutArguments(reader));
    ThrowIfFalse(element->kind == kLayoutFourCharCode);
    m_controlID = element->FourCharCode();
    ThrowIfFalse(element->next == nullptr);
}

// ---- CProcessControlView ----

SInt32 CProcessControlView::GetNumSteps()
{
    if (m_process == nullptr)
    {
        return CControlView::GetNumSteps();
    }
    // Starting from 0 means that if the instance leaves the count alone, step conversions take
    // their path for fewer than two steps.
    SInt32 count = 0;
    m_process->GetControlNumSteps(m_controlIndex, count);
    return count;
}

SInt32 CProcessControlView::GetDefaultValue()
{
    if (m_process == nullptr)
    {
        return CControlView::GetDefaultValue();
    }
    SInt32 value = 0;
    m_process->GetControlDefaultValue(m_controlIndex, value);
    return value;
}

SInt32 CProcessControlView::GetValue()
{
    if (m_process == nullptr)
    {
        return CControlView::GetValue();
    }
    SInt32 value = 0;
    m_process->GetControlValue(m_controlIndex, value);
    return value;
}

void CProcessControlView::SetValue(SInt32 value)
{
    // The local copy is stored first and is what GetValue returns once the instance is
    // disconnected. While connected, GetValue asks the instance, so it reports the instance's
    // value rather than this copy.
    CControlView::SetValue(value);
    if (m_process != nullptr)
    {
        m_process->RequestControlValue(m_controlIndex, value);
    }
}

void CProcessControlView::GetValueString(SInt32 value, unsigned char* text, SInt32 maxLength)
{
    if (m_process == nullptr)
    {
        CControlView::GetValueString(value, text, maxLength);
        return;
    }
    m_process->GetControlValueString(m_controlIndex, value, text, maxLength);
}

SInt32 CProcessControlView::TextToValue(SInt32& value, const char* text)
{
    if (m_process == nullptr)
    {
        return CControlView::TextToValue(value, text);
    }
    return m_process->ControlTextToValue(m_controlIndex, value, text);
}

void CProcessControlView::IsValidCharacter(char character, bool& valid)
{
    if (m_process == nullptr)
    {
        CControlView::IsValidCharacter(character, valid);
        return;
    }
    m_process->IsControlCharacterValid(m_controlIndex, character, valid);
}

bool CProcessControlView::IsProcessControl()
{
    return true;
}

// Serves the instance's host events, then the host's utility callback, then the base idle step.
// Either of the first two may destroy this view, so each is followed by a token check before any
// member is used.
void CProcessControlView::Idle(std::intptr_t argument)
{
    if (m_process != nullptr)
    {
        const LifeToken alive = GetLifeToken();
        m_process->ServiceHostEvents();
        if (!*alive)
        {
            return;
        }
    }
    if (ViewHostUtilityCallback utility = GetViewHostUtilityCallback())
    {
        const LifeToken alive = GetLifeToken();
        utility(kIdleUtilityCommand, 0, 0);
        if (!*alive)
        {
            return;
        }
    }
    CControlView::Idle(argument);
}

void CProcessControlView::GetControlIndex(SInt32& index)
{
    index = m_controlIndex;
}

// Binds the view to one control of the instance, or disconnects it when process is null; the last
// stored value then stays in use.
void CProcessControlView::Connect(IProcessControls* process, SInt32 controlIndex, bool update)
{
    m_process = process;
    m_controlIndex = controlIndex;
    if (process != nullptr)
    {
        SInt32 value = 0;
        process->GetControlValue(controlIndex, value);
        // The qualified call only stores the value. The override would send it straight back to
        // the instance as a change request.
        CControlView::SetValue(value);
    }
    if (update)
    {
        UpdateEditors();
    }
}

// ---- CScrollControlView ----

SInt32 CScrollControlView::GetNumSteps()
{
    return m_pageCount;
}

// Gives content length, visible length and scroll offset along the chosen axis: 1 is horizontal,
// anything else vertical. With the view's left edge at 0 and the content's at -50, the offset is
// 50.
CScrollControlView::Extents CScrollControlView::Measure() const
{
    const Rect view = m_target->GetRect();
    Rect content;
    m_target->GetContentBounds(content);
    if (m_orientation == 1)
    {
        return {content.right - content.left, view.right - view.left, view.left - content.left};
    }
    return {content.bottom - content.top, view.bottom - view.top, view.top - content.top};
}

// Takes page count and value from the list's current position. A null target returns early and
// leaves both as they were.
void CScrollControlView::SetTarget(CItemListView* target, SInt16 orientation)
{
    m_target = target;
    m_orientation = orientation;
    if (target == nullptr)
    {
        return;
    }
    const Extents e = Measure();
    // Content that starts after the view's leading edge has no valid scroll position, so it
    // throws.
    ThrowIfFalse(e.offset >= 0);
    // A list with no visible extent has nothing to page through: one page, not a division by zero.
    if (e.visible > 0 && e.content > e.visible)
    {
        // Rounds up so that a partly filled last page counts: content 250 with 100 visible gives
        // 349 / 100, so 3 pages.
        m_pageCount = (e.content + e.visible - 1) / e.visible;
        // The scroll range is content minus visible, 150 in that case, and a larger offset is cut
        // to it. The qualified call stores the value without scrolling the list.
        CControlView::SetValue(
            LongToControlValue(std::min(e.offset, e.content - e.visible), 0, e.content - e.visible));
    }
    else
    {
        m_pageCount = 1;
        CControlView::SetValue(kLowestValue);
    }
}

void CScrollControlView::SetValue(SInt32 value)
{
    if (m_target != nullptr)
    {
        // Measured anew on each call, so changes in the list's size or position since the last
        // call are taken into account.
        const Extents e = Measure();
        if (e.visible > 0 && e.content > e.visible)
        {
            const SInt32 position = ControlValueToLong(value, 0, e.content - e.visible);
            // The list moves its content against the offset: scrolling on shows later content.
            const SInt32 difference = e.offset - position;
            // With offset 50 and a target position of 60 the list is scrolled by -10; equal
            // positions need no scroll.
            if (difference != 0)
            {
                m_target->ScrollBy(m_orientation == 1 ? static_cast<SInt16>(difference) : SInt16{0},
                                   m_orientation == 1 ? SInt16{0} : static_cast<SInt16>(difference));
            }
        }
    }
    // Stored even when there is no target or the content fits, so GetValue returns what was set.
    CControlView::SetValue(value);
}

// Connects the views under top to the instance, or disconnects them and sets their index to 0 when
// process is null. IDs without a process control view are skipped.
void ConnectProcessControlViews(CPlugInView& top, IProcessControls* process, const std::uint32_t* controlIDs,
                                std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (controlIDs[i] == FourCC("NONE"))
        {
            continue;
        }
        if (auto* view = dynamic_cast<CProcessControlView*>(top.FindSubView(controlIDs[i])))
        {
            // Control indexes start at 1 and follow the place in the array. A "NONE" entry still
            // uses up its number, so an ID after one leading "NONE" gets index 2.
            view->Connect(process, process != nullptr ? static_cast<SInt32>(i + 1) : 0, true);
        }
    }
}
