#pragma once

// A native drop-down list whose user choices fire a plain selection event (the chosen index is read
// back with GetSelectedItem). Only a choice of the user fires it, also when the same item is chosen
// again; SelectItem never does. Main thread only.

#include "core/EventProvider.h"
#include "gui/mac/DropDownListWidget.h"

namespace Velto::GUI::Widgets
{

class CDropDownList : public CDropDownListWidgetBase
{
public:
    class CDropDownListEventsHandler : public IDropDownListEventsHandler
    {
    public:
        void OnSelectionStart() override {}
        void OnItemSelected(int index) override;
        void OnSelectionEnd() override {}
        Core::CEventProvider& GetSelectionEvent() { return m_selection; }

    private:
        Core::CEventProvider m_selection;
    };

    CDropDownList() = default;
    ~CDropDownList() override = default;

    IDropDownListEventsHandler& GetEventsHandler() override { return m_handler; }
    Core::IEventProvider& GetSelectionEvent() { return m_handler.GetSelectionEvent(); }

private:
    CDropDownListEventsHandler m_handler;
};

} // namespace Velto::GUI::Widgets
