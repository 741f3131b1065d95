#include "audio/plugin/HostContextConnect.h"

namespace Velto::Audio::Plugin
{

// The preferences and metadata connection interfaces of hosted objects come with the host context
// of custom property values; until a value can offer them there is nothing to disconnect.
void DisconnectHostContext(DataModel::Objects::IDynamicPropertyValue& /*value*/, bool /*metadata*/)
{
}

} // namespace Velto::Audio::Plugin
