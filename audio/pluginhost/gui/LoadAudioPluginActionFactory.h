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
// The generic editor's skin is a skin file the slot's skin names, and the skin is a document from
// anywhere: the path is taken as a nested skin's is (a relative one from the skin's own folder), and
// is kept only when it lies in the skin's own folder, the skin folders or the folders of the
// product's own skins; one elsewhere leaves the slot without a generic editor and is reported when
// the slot connects. The generic editor then reads by that rule as well.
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
namespace Velto::AppEngine
{
class CSkinModelFactory;
}

namespace Velto::Audio::PluginHost
{

class CLoadAudioPluginActionFactory : public virtual AppEngine::ICustomActionFactory
{
public:
    static constexpr const char* kTypeName = "load_plugin_action";
    static constexpr const char* kDefaultSampleRateId = "dsp.sample_rate";
    static constexpr const char* kDefaultMaxBlockSizeId = "dsp.max_block_size";

    // None owned; each may be null. The skin factory, when given, is the one that makes the
    // slots: its reader tells where the skin being read lies, and the GUI where the product keeps
    // its own skins. Without a skin factory the generic editor's path is taken as it is.
    CLoadAudioPluginActionFactory(Core::ICapture* skinUICapture, Core::ICommand* stateChangedCommand,
                                  Runtime::INamedObjectsFactory* preferences,
                                  const AppEngine::CSkinModelFactory* skinFactory = nullptr,
                                  const Plugin::CAudioPluginSkinGUI* productSkins = nullptr)
        : m_skinUICapture(skinUICapture), m_stateChanged(stateChangedCommand), m_preferences(preferences),
          m_skinFactory(skinFactory), m_productSkins(productSkins)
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
    const AppEngine::CSkinModelFactory* m_skinFactory;
    const Plugin::CAudioPluginSkinGUI* m_productSkins;
};

// Replaces whatever factory the GUI's skin model knows under "load_plugin_action" by a new one
// over the GUI's skin UI capture, the given state-changed command and preferences (GUI thread).
bool RegisterLoadAudioPluginActionFactory(Plugin::CAudioPluginSkinGUI& gui, Core::ICommand* stateChangedCommand,
                                          Runtime::INamedObjectsFactory* preferences);

} // namespace Velto::Audio::PluginHost
