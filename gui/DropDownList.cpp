/*
 * Turns an item selection in the native list into a plain notification.
 */
#include "gui/DropDownList.h"

namespace Velto::GUI::Widgets
{

void CDropDownList::CDropDownListEventsHandler::OnItemSelected(int)
{
    m_selection.Notify();
}

} // namespace Velto::GUI::Widgets
