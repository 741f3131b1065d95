/*
 * Keeps the concrete skin GUI class out of its callers' includes.
 */
#include "appengine/plugingui/PluginGUIFactory.h"

#include "appengine/plugingui/AudioPluginSkinGUI.h"

namespace Velto::Audio::Plugin
{

ICustomPluginGUI* CreatePluginGUI()
{
    return new CAudioPluginSkinGUI();
}

} // namespace Velto::Audio::Plugin
