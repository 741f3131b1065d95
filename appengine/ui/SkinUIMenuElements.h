#pragma once

// The menu elements of a skin: POPUP_MENU, MENU_ITEM, MENU_SEPARATOR and FILE_SELECT_MENU.

namespace Velto::AppEngine
{

class CSkinUIElementRegistry;

void RegisterMenuElements(CSkinUIElementRegistry& registry);

} // namespace Velto::AppEngine
