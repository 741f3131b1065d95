#pragma once

// The one maker of a plug-in instance's user interface: always a new skin GUI, unconnected and
// showing nothing until the plug-in core connects it and the host opens it. The caller owns it.

namespace Velto::Audio::Plugin
{

class ICustomPluginGUI;

ICustomPluginGUI* CreatePluginGUI();

} // namespace Velto::Audio::Plugin
