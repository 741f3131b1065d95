/*
 * Builds the parameter mapping and MIDI routing submenus for one plug-in slot and carries out the
 * commands chosen in them. While a submenu is built, the current table is read once to set the
 * tick marks, and each item gets a command with its parameter, port or channel already bound. When
 * such a command runs, it goes back to the table held by the property: MapAllParams and the MIDI
 * commands edit a copy and set it between StartCapture and StopCapture, so one command makes one
 * change. The shared state is m_slotIndex, where -1 means there is no slot to read or route, the
 * port lists in m_attributes and the bound properties.
 */
#include "audio/pluginhost/gui/LoadAudioPluginAction.h"

#include "audio/pluginhost/IntToString.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "audio/pluginhost/ParamsMappingTable.h"
#include "core/CharString.h"
#include "datamodel/Action.h"
#include "datamodel/ActionInfo.h"
#include "datamodel/ParamInfo.h"
#include "gui/NativeHandles.h"
#include "gui/WidgetInterfaces.h"
#include "gui/mac/Menu.h"
#include "platform/appkit/NSWindow.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace Velto::Audio::PluginHost
{

// The parameter mapping and MIDI routing submenus of the slot menu and the commands behind them.

namespace
{

using Action = CLoadAudioPluginAction;
using InputCommand = Core::TArgCommand<Action, Action::MIDIInSpec>;
using IndexCommand = Core::TArgCommand<Action, int>;

// Used as the size of the per-port channel flags, as the end of the channel item loop and as the
// limit in IsValidMIDIInSpec, so a channel number can index the flags directly, without an offset.
constexpr int kChannelSlots = 17; // 0 = all channels, then channels 1 to 16

// An item whose action runs the command; the menu owns the action, the action the command.
int AddCommandItem(GUI::IMenu& menu, const std::string& title, Core::ICommand* command)
{
    // The raw pointers are handed on at once: the command to the action through kOwned, the action
    // to the menu through the true argument. The returned index is what callers pass to CheckItem.
    auto* action = new DataModel::CAction(command, Core::kOwned);
    action->GetActionInfo().SetName(title.c_str());
    return menu.AddItem(action, true, "");
}

int AddMemberItem(GUI::IMenu& menu, const std::string& title, Action& target, void (Action::*method)())
{
    return AddCommandItem(menu, title, new Core::TCommand<Action>(&target, method));
}

// The index is stored in the command when the menu is built, so the method must check it again, or
// cope with it, when the item is chosen.
int AddIndexItem(GUI::IMenu& menu, const std::string& title, Action& target, void (Action::*method)(int), int index)
{
    return AddCommandItem(menu, title,
                          new Core::TArgCommandWrapper<IndexCommand>(IndexCommand(&target, method), index));
}

int AddInputItem(GUI::IMenu& menu, const std::string& title, Action& target, void (Action::*method)(Action::MIDIInSpec),
                 Action::MIDIInSpec spec)
{
    return AddCommandItem(menu, title, new Core::TArgCommandWrapper<InputCommand>(InputCommand(&target, method), spec));
}

// Adds the submenu (owned by the menu) with its mark and enabled state.
void AddSubMenu(GUI::IMenu& menu, GUI::IMenu* subMenu, bool checked, bool enabled = true)
{
    // The mark and the enabled state are set by index, so the submenu has to be in the menu before
    // either can be applied.
    const int index = menu.AddSubMenu(subMenu, true);
    menu.CheckItem(index, checked);
    menu.EnableItem(index, enabled);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Parameter mapping

void CLoadAudioPluginAction::AddParamsMapMenu(GUI::CPopupMenu& menu)
{
    // Without a processor the count is 0. The submenu is still added, but disabled, and the
    // parameter loop that dereferences the processor does not run.
    Plugin::IAudioProcessor* processor = Processor();
    const int count = processor != nullptr ? std::max(processor->GetParams().GetCount(), 0) : 0;
    // The control each parameter drives, -1 for none; a later entry wins over an earlier one.
    std::vector<int> control(static_cast<std::size_t>(count), -1);
    bool anyAssigned = false;
    // The position of an entry in the table is the number of the control; the entry itself names
    // the slot and parameter which that control drives. The loop turns this round, so that a
    // parameter can look up its control.
    if (const CParamsMappingTable* table = CurrentMappingTable(); table != nullptr && m_slotIndex != -1)
        for (int j = 0; j < table->entries.GetCount(); ++j)
        {
            const auto& entry = table->entries[j];
            // An entry can name a parameter the present plug-in does not have. With 4 parameters,
            // an entry for parameter 6 is skipped here; otherwise it would write past the end of
            // the vector.
            if (entry.pluginPropIndex != m_slotIndex || entry.paramIndex < 0 || entry.paramIndex >= count)
                continue;
            control[static_cast<std::size_t>(entry.paramIndex)] = j;
            anyAssigned = true;
        }

    auto* sub = new GUI::CMenu("Params Map");
    AddMemberItem(*sub, "Map All Params", *this, &CLoadAudioPluginAction::MapAllParams);
    const int learn = AddMemberItem(*sub, m_learnMode ? "Learn Mode (On)" : "Learn Mode (Off)", *this,
                                    &CLoadAudioPluginAction::ToggleLearnMode);
    sub->CheckItem(learn, m_learnMode);
    // Passes -1 in place of a parameter. It reaches UpdateParamMapping through ToggleParam, the
    // same call ReplacePluginValue makes before it sets a new plug-in value.
    AddIndexItem(*sub, "Reset All Assignments", *this, &CLoadAudioPluginAction::ToggleParam, -1);
    sub->AddSeparator();
    const int controls = static_cast<int>(m_mappingControls.size());
    for (int i = 0; i < count; ++i)
    {
        const char* name = processor->GetParams().GetAt(i).GetInfo().GetName();
        std::string title = name != nullptr ? name : "";
        const int c = control[static_cast<std::size_t>(i)];
        if (c >= 0)
        {
            // The table may have more entries than there are bound controls, and a control may be
            // null. With 8 controls, entry 9 has no name to show, so the title falls back to the
            // entry's number, counted from zero.
            if (c < controls && m_mappingControls[static_cast<std::size_t>(c)] != nullptr)
            {
                const char* controlName = m_mappingControls[static_cast<std::size_t>(c)]->GetInfo().GetName();
                title += std::string(" (") + (controlName != nullptr ? controlName : "") + ")";
            }
            else
            {
                Core::CCharString number;
                IntToString(c, number);
                title += std::string(" (Assign # ") + number.GetString() + ")";
            }
        }
        const int item = AddIndexItem(*sub, title, *this, &CLoadAudioPluginAction::ToggleParam, i);
        sub->CheckItem(item, c >= 0);
    }
    // The parent item is ticked as soon as one parameter of this slot has a control.
    AddSubMenu(menu, sub, anyAssigned, count > 0);
}

// Rebuilds the slot's mapping in a local table and sets the property once at the end, so listeners
// on the property do not see the steps between. The table is set even when the controls run out:
// the parameters handled before the failure keep their mapping, and the user is told afterwards.
void CLoadAudioPluginAction::MapAllParams()
{
    if (m_mappingProperty == nullptr)
        return;
    IProperty* property = m_mappingProperty;
    property->StartCapture();
    // Stays a default-constructed table when there is no current one, so the command also works on
    // a property that has no mapping table yet.
    CParamsMappingTable copy;
    if (const CParamsMappingTable* table = CurrentMappingTable())
        copy = *table;
    // Has to come before the loop, which then assigns controls on the table this call leaves
    // behind.
    ToggleParamMapping(copy, -1);

    bool failed = false;
    Plugin::IAudioProcessor* processor = Processor();
    // If one of these conditions fails, no parameter is tried and failed stays false: the table
    // from the step above is still set, without a warning.
    if (m_pluginProperty != nullptr && m_slotIndex != -1 && CurrentPluginValue() != nullptr && processor != nullptr)
    {
        const int count = processor->GetParams().GetCount();
        for (int i = 0; i < count && !failed; ++i)
            failed = !ToggleParamMapping(copy, i);
    }
    // The property object outlives this action's binding to it, which a reaction may drop.
    property->SetValue(copy);
    property->StopCapture();
    SyncMappedControls();
    if (failed)
    {
        // The bound message parameter is preferred to a modal box. With neither it nor a host
        // widget, the failure is not shown.
        if (m_message != nullptr)
        {
            m_message->StartCapture();
            m_message->SetValue("Not enough controls for all parameters.");
            m_message->StopCapture();
        }
        else if (m_hostWidget != nullptr)
            GUI::ShowWarningMessage(m_hostWidget->GetOwnerHandle(),
                                    "All parameters could not be mapped: not enough controls available.",
                                    "Not Enough Controls for All Parameters");
    }
}

void CLoadAudioPluginAction::ToggleLearnMode()
{
    SetLearnMode(!m_learnMode);
}

// Takes a parameter index, or -1 from the reset item. A false result from UpdateParamMapping is
// reported only when there is a widget to own the message box.
void CLoadAudioPluginAction::ToggleParam(int paramIndex)
{
    if (m_mappingProperty == nullptr)
        return;
    if (!UpdateParamMapping(paramIndex) && m_hostWidget != nullptr)
        GUI::ShowErrorMessage(m_hostWidget->GetOwnerHandle(), "Could not map parameter: all controls are already assigned.",
                              "Parameter Mapping Failed");
}

// ---------------------------------------------------------------------------------------------
// MIDI routing

namespace
{

// What the routing table connects to and from one slot.
struct CRoutingState
{
    // All flags start as false, including the channel arrays, which the vector value-initializes.
    // The sizes must not be negative, as they are cast to an unsigned type; callers pass a port
    // count or 0.
    CRoutingState(int inputs, int outputs)
        : input(static_cast<std::size_t>(inputs), false), channel(static_cast<std::size_t>(inputs)),
          output(static_cast<std::size_t>(outputs), false)
    {
    }

    // Only sets flags and never clears them, so it expects a fresh object. A connection into the
    // slot from index 2 on channel 5 sets input[2] and channel[2][5].
    void Read(const CMIDIRoutingTable& table, int slot)
    {
        const int inputs = static_cast<int>(input.size());
        const int outputs = static_cast<int>(output.size());
        for (const CMIDIRoutingTable::MIDIConnection& c : table.connections)
        {
            if (c.destinationType == CMIDIRoutingTable::kPluginSlot && c.destinationIndex == slot && c.sourceIndex >= 0 &&
                c.sourceIndex < inputs)
            {
                const auto s = static_cast<std::size_t>(c.sourceIndex);
                input[s] = true;
                // A channel outside 0 to 16 still leaves the port marked as connected; only the
                // channel mark is left out, which keeps the array index in range.
                if (c.channel >= 0 && c.channel < kChannelSlots)
                    channel[s][static_cast<std::size_t>(c.channel)] = true;
            }
            if (c.sourceType == CMIDIRoutingTable::kPluginSlot && c.sourceIndex == slot && c.destinationIndex >= 0 &&
                c.destinationIndex < outputs)
                output[static_cast<std::size_t>(c.destinationIndex)] = true;
        }
    }

    static bool Any(const std::vector<bool>& flags) { return std::find(flags.begin(), flags.end(), true) != flags.end(); }
    static bool All(const std::vector<bool>& flags)
    {
        // True for an empty vector, since no false is found in it, whereas Any gives false there.
        return std::find(flags.begin(), flags.end(), false) == flags.end();
    }

    std::vector<bool> input;
    std::vector<std::array<bool, kChannelSlots>> channel;
    std::vector<bool> output;
};

// The static_cast relies on GetInterface being asked for exactly this type's id; the two types
// must be changed together. Null means there is no table to read or edit, and both callers check
// for it.
const CMIDIRoutingTable* RoutingTableOf(const DataModel::ICaptureCustomProperty* property)
{
    if (property == nullptr)
        return nullptr;
    return static_cast<const CMIDIRoutingTable*>(
        property->GetValue().GetInterface(Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId));
}

// Without a table or a slot the result is all false, so the menus show "None" as ticked.
CRoutingState ReadRouting(const DataModel::ICaptureCustomProperty* property, int slot, int inputs, int outputs)
{
    CRoutingState state(inputs, outputs);
    const CMIDIRoutingTable* table = RoutingTableOf(property);
    if (table != nullptr && slot != -1)
        state.Read(*table, slot);
    return state;
}

} // namespace

void CLoadAudioPluginAction::AddMIDIInputMenu(GUI::CPopupMenu& menu)
{
    const int inputs = static_cast<int>(m_attributes.midiInputPorts.size());
    // Asking for 0 outputs makes Read's range check drop the slot's outgoing connections, which
    // this menu does not show.
    const CRoutingState state = ReadRouting(m_routingProperty, m_slotIndex, inputs, 0);

    auto* sub = new GUI::CMenu("MIDI Input");
    // A spec is a port and a channel: port -1 stands for all ports and channel 0 for all channels.
    const int none = AddInputItem(*sub, "None", *this, &CLoadAudioPluginAction::DisconnectMIDIInput, {-1, 0});
    sub->CheckItem(none, !CRoutingState::Any(state.input));
    const int all = AddInputItem(*sub, "All Inputs", *this, &CLoadAudioPluginAction::ConnectMIDIInput, {-1, 0});
    // Ticked when every port has some connection to the slot, on whichever channel, although the
    // command itself connects on channel 0.
    sub->CheckItem(all, CRoutingState::All(state.input));
    sub->AddSeparator();
    for (int i = 0; i < inputs; ++i)
    {
        const auto port = static_cast<std::size_t>(i);
        auto* portMenu = new GUI::CMenu(m_attributes.midiInputPorts[port].c_str());
        const int portNone =
            AddInputItem(*portMenu, "None", *this, &CLoadAudioPluginAction::DisconnectMIDIInput, {i, 0});
        portMenu->CheckItem(portNone, !state.input[port]);
        const int allChannels =
            AddInputItem(*portMenu, "All Channels", *this, &CLoadAudioPluginAction::ConnectMIDIInput, {i, 0});
        // Reflects only a connection stored with channel 0. Connecting channels 1 to 16 one by one
        // does not tick it.
        portMenu->CheckItem(allChannels, state.channel[port][0]);
        portMenu->AddSeparator();
        for (int k = 1; k < kChannelSlots; ++k)
        {
            // The state read at build time picks the command, so choosing a ticked channel
            // disconnects it and choosing an unticked one connects it.
            const bool connected = state.channel[port][static_cast<std::size_t>(k)];
            const int item = AddInputItem(*portMenu, "Channel " + std::to_string(k), *this,
                                          connected ? &CLoadAudioPluginAction::DisconnectMIDIInput
                                                    : &CLoadAudioPluginAction::ConnectMIDIInput,
                                          {i, k});
            portMenu->CheckItem(item, connected);
        }
        AddSubMenu(*sub, portMenu, state.input[port]);
    }
    AddSubMenu(menu, sub, CRoutingState::Any(state.input));
}

void CLoadAudioPluginAction::AddMIDIOutputMenu(GUI::CPopupMenu& menu)
{
    const int outputs = static_cast<int>(m_attributes.midiOutputPorts.size());
    // The mirror of the input menu: 0 inputs, as only outgoing connections count here. Outputs
    // have no channel level, so the items sit directly in this submenu.
    const CRoutingState state = ReadRouting(m_routingProperty, m_slotIndex, 0, outputs);

    auto* sub = new GUI::CMenu("MIDI Output");
    const int none = AddIndexItem(*sub, "None", *this, &CLoadAudioPluginAction::DisconnectMIDIOutput, -1);
    sub->CheckItem(none, !CRoutingState::Any(state.output));
    const int all = AddIndexItem(*sub, "All Outputs", *this, &CLoadAudioPluginAction::ConnectMIDIOutput, -1);
    sub->CheckItem(all, CRoutingState::All(state.output));
    sub->AddSeparator();
    for (int j = 0; j < outputs; ++j)
    {
        const bool connected = state.output[static_cast<std::size_t>(j)];
        const int item = AddIndexItem(*sub, m_attributes.midiOutputPorts[static_cast<std::size_t>(j)], *this,
                                      connected ? &CLoadAudioPluginAction::DisconnectMIDIOutput
                                                : &CLoadAudioPluginAction::ConnectMIDIOutput,
                                      j);
        sub->CheckItem(item, connected);
    }
    AddSubMenu(menu, sub, CRoutingState::Any(state.output));
}

// Commands carry the port number from when the menu was built, so it is checked against the
// present port list. With 2 ports, -1, 0 and 1 pass and 2 is refused.
bool CLoadAudioPluginAction::IsValidMIDIInSpec(const MIDIInSpec& spec) const
{
    const int inputs = static_cast<int>(m_attributes.midiInputPorts.size());
    return spec.port >= -1 && spec.port < inputs && spec.channel >= 0 && spec.channel < kChannelSlots;
}

// Runs the edit on a copy and sets the property only if the edit returns true, so choosing
// something already in place starts no capture. The edit is called before this returns, which is
// why the callers' lambdas may capture their arguments by reference.
template <class Change> void CLoadAudioPluginAction::ChangeRoutingTable(Change change)
{
    const CMIDIRoutingTable* table = RoutingTableOf(m_routingProperty);
    if (table == nullptr || m_slotIndex == -1)
        return;
    CMIDIRoutingTable copy(*table);
    if (!change(copy))
        return;
    // Kept in a local so that StopCapture reaches the object StartCapture was called on, even if a
    // reaction to SetValue changes m_routingProperty.
    IProperty* property = m_routingProperty;
    property->StartCapture();
    property->SetValue(copy);
    property->StopCapture();
}

void CLoadAudioPluginAction::ConnectMIDIInput(MIDIInSpec spec)
{
    if (!IsValidMIDIInSpec(spec))
        return;
    const int inputs = static_cast<int>(m_attributes.midiInputPorts.size());
    ChangeRoutingTable(
        [&](CMIDIRoutingTable& table)
        {
            bool changed = false;
            const int first = spec.port == -1 ? 0 : spec.port;
            const int last = spec.port == -1 ? inputs - 1 : spec.port;
            // AddConnection stands to the left of || so that it runs for every port; with changed
            // first, the loop would stop adding after the first success. With 3 ports, port -1
            // covers 0 to 2; with none, the range is 0 to -1 and nothing is added.
            for (int i = first; i <= last; ++i)
                changed = table.AddConnection({CMIDIRoutingTable::kMIDIPort, i, CMIDIRoutingTable::kPluginSlot,
                                               m_slotIndex, spec.channel}) ||
                          changed;
            return changed;
        });
}

void CLoadAudioPluginAction::DisconnectMIDIInput(MIDIInSpec spec)
{
    if (!IsValidMIDIInSpec(spec))
        return;
    // Unlike connecting, this does not loop over ports: a port of -1 goes to RemoveConnections as
    // it is.
    ChangeRoutingTable(
        [&](CMIDIRoutingTable& table)
        {
            return table.RemoveConnections({CMIDIRoutingTable::kMIDIPort, spec.port, CMIDIRoutingTable::kPluginSlot,
                                            m_slotIndex, spec.channel});
        });
}

void CLoadAudioPluginAction::ConnectMIDIOutput(int port)
{
    const int outputs = static_cast<int>(m_attributes.midiOutputPorts.size());
    if (port < -1 || port >= outputs)
        return;
    ChangeRoutingTable(
        [&](CMIDIRoutingTable& table)
        {
            bool changed = false;
            const int first = port == -1 ? 0 : port;
            const int last = port == -1 ? outputs - 1 : port;
            // Uses the same operand order as ConnectMIDIInput, for the same reason. The slot is
            // the source here, and the channel is always 0.
            for (int j = first; j <= last; ++j)
                changed = table.AddConnection({CMIDIRoutingTable::kPluginSlot, m_slotIndex, CMIDIRoutingTable::kMIDIPort,
                                               j, 0}) ||
                          changed;
            return changed;
        });
}

void CLoadAudioPluginAction::DisconnectMIDIOutput(int port)
{
    const int outputs = static_cast<int>(m_attributes.midiOutputPorts.size());
    if (port < -1 || port >= outputs)
        return;
    ChangeRoutingTable(
        [&](CMIDIRoutingTable& table)
        {
            // Source and destination must be in the same order as in ConnectMIDIOutput, with the
            // slot first, to describe the connections made there. Port -1 is passed on unchanged.
            return table.RemoveConnections(
                {CMIDIRoutingTable::kPluginSlot, m_slotIndex, CMIDIRoutingTable::kMIDIPort, port, 0});
        });
}

} // namespace Velto::Audio::PluginHost
