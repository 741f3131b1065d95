#pragma once

// The editor a slot makes for a hosted plug-in without one of its own: a skin GUI whose model is
// the plug-in's parameters, shown through a plug-in editor. The editor goes before the GUI.
//
// Threads: GUI thread only.

#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "audio/plugin/PluginEditor.h"

#include <memory>

namespace Velto::Audio::PluginHost
{

class CGenericPluginEditor
{
public:
    CGenericPluginEditor() = default;
    CGenericPluginEditor(const CGenericPluginEditor&) = delete;
    CGenericPluginEditor& operator=(const CGenericPluginEditor&) = delete;
    ~CGenericPluginEditor()
    {
        editor.reset();
        if (gui)
            gui->Connect(nullptr);
        gui.reset();
    }

    std::unique_ptr<Plugin::CAudioPluginSkinGUI> gui;
    std::unique_ptr<Plugin::CPluginEditor> editor;
};

} // namespace Velto::Audio::PluginHost
