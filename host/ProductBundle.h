#pragma once

// A product bundle loaded the way a host loads a plug-in: the bundle keeps the framework inside
// it private and exports plain functions; this host reaches the plug-in it makes only through the
// framework's abstract interfaces (IAudioPlugin, IAudioProcessor, the data streams), whose object
// layout both sides share by construction.
//
// Every plug-in made by a bundle must be destroyed before the bundle is released.

#include "audio/dsp/FilterProductInfo.h"
#include "audio/plugin/AudioPlugin.h"

#include "platform/corefoundation/CFBundle.h"

#include <memory>
#include <string>

namespace Velto::OfflineHost
{

class CProductBundle
{
public:
    // How a slot of the chain is filled.
    enum class ESlot
    {
        kEmpty,
        kLoaded,  // the plug-in runs
        kMissing, // a reference whose plug-in could not be loaded; its record is kept
    };

    struct CPluginDeleter
    {
        void (*destroy)(Audio::Plugin::IAudioPlugin*) = nullptr;
        void operator()(Audio::Plugin::IAudioPlugin* plugin) const
        {
            if (destroy != nullptr)
                destroy(plugin);
        }
    };
    using PluginPtr = std::unique_ptr<Audio::Plugin::IAudioPlugin, CPluginDeleter>;

    CProductBundle() = default;
    CProductBundle(const CProductBundle&) = delete;
    CProductBundle& operator=(const CProductBundle&) = delete;
    ~CProductBundle();

    // False with a message when the bundle does not load or lacks one of the functions.
    bool Load(const char* path, std::string& error);
    const Audio::DSP::IConstFilterProductInfo* GetProductInfo() const;
    // A new plug-in with its plug-in core, or null.
    PluginPtr CreatePlugin() const;
    // What slot `slot` of a plug-in made by this bundle holds; `name` receives the plug-in's name.
    ESlot DescribeSlot(Audio::Plugin::IAudioPlugin& plugin, int slot, std::string& name) const;

private:
    using GetInfoFunction = const Audio::DSP::IConstFilterProductInfo* (*)();
    using CreateFunction = Audio::Plugin::IAudioPlugin* (*)();
    using DestroyFunction = void (*)(Audio::Plugin::IAudioPlugin*);
    using DescribeFunction = int (*)(Audio::Plugin::IAudioPlugin*, int, char*, int);

    CFBundleRef m_bundle = nullptr;
    GetInfoFunction m_getInfo = nullptr;
    CreateFunction m_create = nullptr;
    DestroyFunction m_destroy = nullptr;
    DescribeFunction m_describe = nullptr;
};

} // namespace Velto::OfflineHost
