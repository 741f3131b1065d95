/*
 * Takes a snapshot of where the skin build stands, by copying the stored state and then
 * overwriting the position, font and colour fields with the current values.
 */
#include "appengine/ui/SkinUIElementsHandler.h"

#include "gui/GroupLayoutCell.h"
#include "gui/TableLayoutCell.h"

namespace Velto::AppEngine
{

CSkinUIElementsHandler::CHandlerState CSkinUIElementsHandler::GetCurrentState()
{
    CHandlerState state = m_state;
    state.rootContainer = GetCurrentContainer();
    // Only group cells have an insertion point. The cast gives null for another kind of container
    // and for a null one, and the insertion point is then null as well.
    auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(state.rootContainer);
    state.rootContainerInsertionPoint = group != nullptr ? group->GetInsertAfter() : nullptr;
    state.rootTable = GetCurrentTable();
    state.rootTableInsertionPoint = state.rootTable != nullptr ? state.rootTable->GetCurrentRow() : nullptr;
    state.rootHostEntry = GetCurrentHostEntry();
    state.previousHostEntry = m_previousHost;
    state.root3DContainer = GetCurrent3DContainer();
    // What is built later from this state must not queue its widgets on a list that is gone by
    // then.
    ISkinWidgetOpenList* openList = GetCurrentOpenList();
    state.rootOpenList = openList == nullptr || openList->IsTransient() || IsModelOnly() ? nullptr : openList;
    state.defaultFont.Assign(static_cast<const Graphics::IFontDescription&>(GetCurrentFont()));
    state.defaultTextColor = GetCurrentTextColor();
    state.lightWidgetsEnabled = m_state.lightWidgetsEnabled;
    return state;
}

} // namespace Velto::AppEngine
