#pragma once

// Makes a plug-in slot (CLoadAudioPluginAction) from a skin's "load_plugin_action" element. Every
// attribute is optional: texts are copied as they are, the two audio-setting ids fall back to
// "dsp.sample_rate" and "dsp.max_block_size", and list attributes are cut at every ';' with empty
// pieces kept (an empty value gives no piece).
//
// The plug-in GUI registers one factory under "load_plugin_action"
// (RegisterLoadAudioPluginActionFactory) with its skin UI capture, its state-changed command and
// its preferences; every slot it makes receives the three unchanged.
//
// Threads: the thread that loads the skin (the GUI thread).

#include "appengine/factory/CustomActionFactory.h"

#include <string>
#include <vector>

namespace Velto::Core
{
class ICapture;
class ICommand;
} // namespace Velto::Core
namespace Velto::Runtime
{
class INamedObjectsFactory;
}
namespace Velto::Audio::Plugin
{
class CAudioPluginSkinGUI;
}

namespace Velto::Audio::PluginHost
{

class CLoadAudioPluginActionFactory : public virtual AppEngine::ICustomActionFactory
{
public:
    static constexpr const char* kTypeName = "load_plugin_action";
    static constexpr const char* kDefaultSampleRateId = "dsp.sample_rate";
    static constexpr const char* kDefaultMaxBlockSizeId = "dsp.max_block_size";

    // None owned; each may be null.
    CLoadAudioPluginActionFactory(Core::ICapture* skinUICapture, Core::ICommand* stateChangedCommand,
                                  Runtime::INamedObjectsFactory* preferences)
        : m_skinUICapture(skinUICapture), m_stateChanged(stateChangedCommand), m_preferences(preferences)
    {
    }

    // Keeps nothing.
    void SetMessageLog(Core::IMessageLog*) override {}
    AppEngine::ICustomAction* CreateCustomAction(const Containers::IConstNamedAttributes& attributes) override;

    // The pieces of a list attribute.
    static std::vector<std::string> SplitList(const char* value);

private:
    Core::ICapture* m_skinUICapture;
    Core::ICommand* m_stateChanged;
    Runtime::INamedObjectsFactory* m_preferences;
};

// Replaces whatever factory the GUI's skin model knows under "load_plugin_action" by a new one
// over the GUI's skin UI capture, the given state-changed command and preferences (GUI thread).
bool RegisterLoadAudioPluginActionFactory(Plugin::CAudioPluginSkinGUI& gui, Core::ICommand* stateChangedCommand,
                                          Runtime::INamedObjectsFactory* preferences);

} // namespace Velto::Audio::PluginHost
