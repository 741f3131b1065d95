/*
 * Ties a native check box and a native drop-down list to a parameter's position in both
 * directions. Position changes arrive through listener commands and end in Invalidate, which
 * updates the native control; user actions arrive through the nested event handlers, which write
 * the position between StartCapture and StopCapture. The list's handler has an enabled flag that
 * RebuildItems turns off while it refills the items, so that its own selection is not taken for
 * the user's.
 */
#include "gui/widgets/GUISysParamCheckBox.h"

#include <algorithm>

namespace Velto::DataModel::GUIWidgets
{

CGUISysParamCheckBox::CGUISysParamCheckBox(ICaptureParam& param) : m_control(param)
{
    m_control.GetPositionChangedEvent().AddListener(m_invalidate);
}

CGUISysParamCheckBox::~CGUISysParamCheckBox()
{
    m_control.GetPositionChangedEvent().DetachListener(&m_invalidate);
}

bool CGUISysParamCheckBox::CreateNative(GUI::IWidget& parent)
{
    const bool created = CCheckBoxBase::CreateNative(parent);
    Invalidate();
    return created;
}

void CGUISysParamCheckBox::Invalidate()
{
    // Exactly half way is off.
    const bool on = m_control.GetPosition() > 0.5;
    if (on != IsChecked())
        SetChecked(on);
    CCheckBoxBase::Invalidate();
}

void CGUISysParamCheckBox::CEventsHandler::OnClicked()
{
    // The native box has toggled itself already; the gesture opens with the position it left.
    Controls::CParamControl& control = m_owner.m_control;
    control.StartCapture();
    control.SetPosition(control.GetPosition());
    // Writing an end of the range keeps the box and Invalidate in agreement: 1.0 is above 0.5 and
    // reads as on, 0.0 as off.
    control.SetPosition(m_owner.IsChecked() ? 1.0 : 0.0);
    control.StopCapture();
}

CGUISysParamDropDownList::CGUISysParamDropDownList(ICaptureParam& param, bool automaticItems)
    : m_control(param), m_textViewer(param), m_automaticItems(automaticItems)
{
    m_control.GetPositionChangedEvent().AddListener(m_invalidate);
    if (m_automaticItems)
    {
        // A changed mapping or text format alters the items themselves, so these events rebuild
        // the list, while a position change only moves the selection.
        m_control.GetChangedEvent().AddListener(m_rebuild);
        m_textViewer.GetConverter().GetEventProvider().AddListener(m_rebuild);
    }
}

CGUISysParamDropDownList::~CGUISysParamDropDownList()
{
    m_control.GetPositionChangedEvent().DetachListener(&m_invalidate);
    // m_rebuild was added only with automatic items but is detached in both cases, which relies on
    // detaching a listener that was never added being harmless.
    m_control.GetChangedEvent().DetachListener(&m_rebuild);
    m_textViewer.GetConverter().GetEventProvider().DetachListener(&m_rebuild);
}

bool CGUISysParamDropDownList::CreateNative(GUI::IWidget& parent)
{
    const bool created = CDropDownListWidgetBase::CreateNative(parent);
    // Must follow the native creation, as RebuildItems returns at once while IsCreated is false.
    if (m_automaticItems)
        RebuildItems();
    return created;
}

namespace
{

// Needs a count of at least 1. With 5 items, position 0.6 gives 4 * 0.6 + 0.5 = 2.9, so item 2,
// and 0.625 gives item 3.
int NearestItem(int count, double position)
{
    return static_cast<int>((count - 1) * std::clamp(position, 0.0, 1.0) + 0.5);
}

} // namespace

void CGUISysParamDropDownList::RebuildItems()
{
    if (!m_automaticItems || !IsCreated())
        return;
    // Nothing written while the list is refilled may reach the parameter.
    const bool enabled = m_handler.enabled;
    m_handler.enabled = false;
    const int count = std::min(m_control.GetZoomedPositionsCount(), kMaxAutomaticItems);
    if (count > 0)
    {
        RemoveAllItems();
        ReserveItems(count, 128);
        for (int i = 0; i < count; ++i)
        {
            const double position = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
            char* text = nullptr;
            m_textViewer.GetConverter().ValueToText(m_control.PositionToValue(position), text);
            Core::CCharString owned(text, true);
            AddItem(owned.GetString());
        }
        SelectItem(NearestItem(count, m_control.GetPosition()));
    }
    m_handler.enabled = enabled;
}

void CGUISysParamDropDownList::Invalidate()
{
    // Uses the number of items present, not the parameter's positions, so a list filled by its
    // owner is followed too.
    const int count = GetItemsCount();
    if (count > 0)
        SelectItem(NearestItem(count, m_control.GetPosition()));
    CDropDownListWidgetBase::Invalidate();
}

void CGUISysParamDropDownList::CEventsHandler::OnSelectionStart()
{
    if (enabled)
        m_owner.m_control.StartCapture();
}

void CGUISysParamDropDownList::CEventsHandler::OnItemSelected(int index)
{
    if (!enabled)
        return;
    const int count = m_owner.GetItemsCount();
    if (count > 0)
    {
        // A list of one item its owner filled: that item stands for position 0.
        const double position = count > 1 ? static_cast<double>(index) / (count - 1) : 0.0;
        // The inverse of NearestItem: index 3 of 5 writes 0.75, which selects item 3 again. An
        // index of -1 would give -0.25, held at 0.
        m_owner.m_control.SetPosition(std::clamp(position, 0.0, 1.0));
    }
    m_owner.m_control.StopCapture();
}

void CGUISysParamDropDownList::CEventsHandler::OnSelectionEnd()
{
    // OnItemSelected has already stopped the capture after a choice; this ends one still open when
    // the menu closes without a choice.
    if (enabled && m_owner.m_control.IsCapturing())
        m_owner.m_control.StopCapture();
}

} // namespace Velto::DataModel::GUIWidgets
