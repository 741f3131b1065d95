#pragma once

// Detaches a hosted object (a custom property value such as a slot's hosted plug-in) from the
// preferences and metadata it was connected to when it was given its host context.
//
// Threads: the plug-in core's owner thread, at shutdown.

namespace Velto::DataModel::Objects
{
class IDynamicPropertyValue;
}

namespace Velto::Audio::Plugin
{

// Disconnects the value's preferences and, when `metadata` is set, its metadata, for whichever of
// the two interfaces the value offers.
void DisconnectHostContext(DataModel::Objects::IDynamicPropertyValue& value, bool metadata);

} // namespace Velto::Audio::Plugin
