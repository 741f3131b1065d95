/*
 * Builds a whole slot in a native window and turns its menus, tables and alerts into plain strings
 * that a test can compare. CCommandSlot connects the action to a fake model; Load puts a plug-in
 * into the slot's property, while SetEntries and Entries write and read the mapping table. PopUp
 * builds the submenus, records their lines through SubMenu and MenuLines, then has the tracking
 * hook pick an item with FindMenuItem. The alert and menu hooks are static, so two of these slots
 * must not be alive at once: the later one takes the hooks over, and its destructor removes them.
 */
#pragma once

// A slot of the grid inside a host window, with the mapping and routing tables, MIDI ports and
// forty-or-fewer mapping controls; menus and alerts answered by test hooks.

#include "SlotTestSupport.h"
#include "audio/pluginhost/MIDIRoutingTable.h"
#include "gui/mac/Menu.h"
#include "gui/mac/WidgetTestSupport.h"
#include "platform/appkit/NSAlert.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSMenu.h"
#include "support/CountingCommand.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace SlotTest
{

// The lines of a menu: "[x] title" when checked, "[ ] title" when not, " (off)" after a disabled
// item, "---" for a separator.
inline std::vector<std::string> MenuLines(const NSMenu& menu)
{
    std::vector<std::string> lines;
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        const NSMenuItem* item = menu.itemAtIndex(i);
        if (item->isSeparatorItem())
        {
            lines.emplace_back("---");
            continue;
        }
        std::string line = (item->state() != 0 ? "[x] " : "[ ] ") + item->title();
        if (!item->isEnabled())
            line += " (off)";
        lines.push_back(line);
    }
    return lines;
}

// The item at the path of titles (sub-menus first), null when there is none.
inline NSMenuItem* FindMenuItem(NSMenu& menu, const std::vector<std::string>& path, std::size_t depth = 0)
{
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        NSMenuItem* item = menu.itemAtIndex(i);
        // The path must have at least one title, since path[depth] is read for the first ordinary
        // item; PopUp does not call this with an empty one. The recursion stops at the last title,
        // which keeps the index in range.
        if (item->isSeparatorItem() || item->title() != path[depth])
            continue;
        if (depth + 1 == path.size())
            return item;
        // The first item with the right title decides: when its submenu lacks the rest of the path
        // the answer is null, and a later item with the same title is not tried.
        return item->submenu() != nullptr ? FindMenuItem(*item->submenu(), path, depth + 1) : nullptr;
    }
    return nullptr;
}

// Answers null both for a missing item and for an item without a submenu, so PopUp can leave out
// either with one test.
inline NSMenu* SubMenu(NSMenu& menu, const std::vector<std::string>& path)
{
    NSMenuItem* item = FindMenuItem(menu, path);
    return item != nullptr ? item->submenu() : nullptr;
}

struct CCommandSlot
{
    static constexpr const char* kRoutingId = "dsp.input_property65";

    explicit CCommandSlot(int controls = 3, std::vector<std::string> inputs = {"In A", "In B"},
                          std::vector<std::string> outputs = {"Out A", "Out B"})
        : host(log, "host", Graphics::CColor(60, 60, 60)), hostWindow(log)
    {
        // The properties must exist before Mapping() and Routing() below dereference what
        // FindObject returns, and the action needs its attributes set before Connect, which
        // therefore comes last.
        FillModel(model, controls);
        model.AddProperty(kRoutingId);
        ConfigureSlot(action.GetAttributes(), controls);
        action.GetAttributes().midiRoutingPropertyId = kRoutingId;
        action.GetAttributes().midiInputPorts = std::move(inputs);
        action.GetAttributes().midiOutputPorts = std::move(outputs);
        hostWindow.SetPosition(Core::C2DPoint(20, 20));
        hostWindow.SetSize(Core::C2DSize(240, 160));
        hostWindow.Create(nullptr);
        host.SetSize(Core::C2DSize(240, 160));
        host.Create(hostWindow);
        model.AddWidget(host);
        // Both properties start with an empty table of their type, so MappingTable() and
        // RoutingTable() have something to refer to before a test sets one.
        Mapping().SetValue(CParamsMappingTable());
        Routing().SetValue(CMIDIRoutingTable());
        action.SetContext(&messages);
        // Answers each alert with its first button at once, so a test does not wait for a user,
        // and records it as "title: text". The responder captures this object and must not outlive
        // it.
        NSAlert::standInSetResponder(
            [this](NSAlert& alert)
            {
                alerts.push_back(alert.messageText() + ": " + alert.informativeText());
                return NSInteger{NSAlertFirstButtonReturn};
            });
        model.invoker.SetInvokerThread(true);
        EXPECT_TRUE(action.Connect(model));
    }
    // Disconnects while the model and the host widget still exist, then removes the hooks, which
    // may point into this object or into the test. The modal idle hook is not set in this struct;
    // clearing it here covers a test that sets one.
    ~CCommandSlot()
    {
        action.Disconnect();
        NSAlert::standInSetResponder(nullptr);
        NSMenu::standInSetTrackingHook(nullptr);
        NSApp->standInSetModalIdleHook(nullptr);
    }

    // Asks for the interface by the type ID of T, so the cast from the answer fits T. The id must
    // be one that the model holds and the object must offer T, as the callers dereference the
    // result.
    template <class T> T* Find(const std::string& id)
    {
        return static_cast<T*>(model.FindObject(id.c_str())->GetInterface(Runtime::TTypeInfo<T>::TypeId));
    }
    DataModel::ICaptureCustomProperty& Property() { return *Find<DataModel::ICaptureCustomProperty>("dsp.input_property3"); }
    DataModel::ICaptureCustomProperty& Mapping() { return *Find<DataModel::ICaptureCustomProperty>("dsp.input_property64"); }
    DataModel::ICaptureCustomProperty& Routing() { return *Find<DataModel::ICaptureCustomProperty>(kRoutingId); }
    DataModel::ICaptureParam& Param(const std::string& id) { return *Find<DataModel::ICaptureParam>(id); }
    DataModel::ICaptureString& String(const std::string& id) { return *Find<DataModel::ICaptureString>(id); }

    // The reference points into the property's current value. Take it again after a command or a
    // SetValue instead of keeping it.
    const CParamsMappingTable& MappingTable()
    {
        return *static_cast<const CParamsMappingTable*>(
            Mapping().GetValue().GetInterface(Runtime::TTypeInfo<CParamsMappingTable>::TypeId));
    }
    const CMIDIRoutingTable& RoutingTable()
    {
        return *static_cast<const CMIDIRoutingTable*>(
            Routing().GetValue().GetInterface(Runtime::TTypeInfo<CMIDIRoutingTable>::TypeId));
    }
    // The entries as "slot:param" texts, "-" for a free one.
    std::vector<std::string> Entries()
    {
        // For example, the pairs {3, 1} and {-1, -1} come back as "3:1" and "-".
        std::vector<std::string> texts;
        const CParamsMappingTable& table = MappingTable();
        for (int j = 0; j < table.entries.GetCount(); ++j)
            texts.push_back(table.entries[j].IsEmpty() ? "-"
                                                       : std::to_string(table.entries[j].pluginPropIndex) + ":" +
                                                             std::to_string(table.entries[j].paramIndex));
        return texts;
    }
    // Sets the whole table, so its length becomes the number of pairs given, whatever it was
    // before.
    void SetEntries(const std::vector<std::pair<int, int>>& entries)
    {
        CParamsMappingTable table(static_cast<int>(entries.size()));
        for (std::size_t j = 0; j < entries.size(); ++j)
            table.entries[static_cast<int>(j)] =
                CParamsMappingTable::PluginParamIndex(entries[j].first, entries[j].second);
        Mapping().SetValue(table);
    }

    // Loads a new plug-in with `params` parameters "P0", "P1"...; answers it.
    CSlotPlugin* Load(int params)
    {
        // The plug-in is handed over to the slot's value and is not deleted here; the returned
        // pointer is for looking at it while the slot holds it.
        auto* plugin = new CSlotPlugin(new CParamsProcessor(params), nullptr);
        Property().SetValue(*MakeSlotValue(plugin));
        return plugin;
    }

    // Builds the slot's three submenus as the slot menu does; `choose` (a path of titles, empty to
    // dismiss) picks an item, whose command runs before this returns.
    std::vector<std::string> PopUp(const std::vector<std::string>& choose = {})
    {
        GUI::CPopupMenu menu;
        action.AddParamsMapMenu(menu);
        action.AddMIDIInputMenu(menu);
        action.AddMIDIOutputMenu(menu);
        // Stands in for the user while Popup runs below. A null answer dismisses the menu, and a
        // path that matches nothing gives null too, so a mistyped title looks like a dismissal.
        // The parameter named shown hides the member of that name inside the lambda.
        NSMenu::standInSetTrackingHook(
            [&](NSMenu& shown, NSWindow&) { return choose.empty() ? nullptr : FindMenuItem(shown, choose); });
        // The lines are taken before Popup, so they show the menu as it was offered, not the state
        // after the chosen command.
        shown.clear();
        for (const char* title : {"Params Map", "MIDI Input", "MIDI Output"})
            if (NSMenu* sub = SubMenu(*menu.GetNativeMenu(), {title}))
                shown[title] = MenuLines(*sub);
        // The input ports have submenus of their own, stored under keys such as "MIDI Input/In A".
        // A port without one gets no entry.
        if (NSMenu* in = SubMenu(*menu.GetNativeMenu(), {"MIDI Input"}))
            for (const std::string& port : action.GetAttributes().midiInputPorts)
                if (NSMenu* sub = SubMenu(*in, {port}))
                    shown["MIDI Input/" + port] = MenuLines(*sub);
        top = MenuLines(*menu.GetNativeMenu());
        menu.Popup(host, Core::C2DPoint(100, 100));
        // The hook refers to the choose argument of this call and has to be gone before the call
        // returns.
        NSMenu::standInSetTrackingHook(nullptr);
        return top;
    }

    // The order of the members matters: the pool is destroyed last, the log outlives the widgets
    // that were given it, and the action goes before the model, the capture and the callback it
    // was given.
    TessellarTest::CPoolScope pool;
    std::vector<std::string> log;
    TessellarTest::CTestWidget host;
    TessellarTest::CTestFrameWindow hostWindow;
    CFakeModel model;
    CoreUtilities::CMemMessageLog messages;
    CRecordingCapture capture;
    CStateChanged stateChanged{capture};
    CLoadAudioPluginAction action{&capture, &stateChanged, nullptr};
    std::vector<std::string> alerts;
    // What the last PopUp showed: the top lines and each submenu's lines by title.
    std::vector<std::string> top;
    std::map<std::string, std::vector<std::string>> shown;
};

} // namespace SlotTest
