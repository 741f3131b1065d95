/*
 * Spins, yielding, until a set-up owns the busy flag, and deletes the owned plug-in at
 * destruction.
 */
#include "audio/pluginhost/SharedAudioPlugin.h"

#include <thread>

namespace Velto::Audio::PluginHost
{

void CSharedAudioPlugin::EnterSetUp()
{
    while (m_busy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
}

CSharedAudioPlugin::~CSharedAudioPlugin()
{
    delete m_plugin;
}

} // namespace Velto::Audio::PluginHost
