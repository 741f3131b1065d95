#pragma once

// The plug-in core's own GUI as the plug-in window over the host window sees it. Borrows the GUI;
// main thread only, like the GUI itself.

#include "protools/adapter/RTASPluginGUI.h"

namespace Velto::Audio::Plugin
{
class ICustomPluginGUI;
}

namespace VeltoExt::RTASPlugin
{

class CRTASCustomPluginGUI final : public IRTASPluginGUI
{
public:
    explicit CRTASCustomPluginGUI(Velto::Audio::Plugin::ICustomPluginGUI& gui) : m_gui(gui) {}

    bool Open(Velto::GUI::IWidget* parent) override;
    void Close() override;
    void SetVisible(bool visible) override;
    Velto::Core::C2DSize GetSize() const override;
    Velto::Core::IEventProvider& GetSizeChangedEvent() override;
    double GetOpacity() const override;
    Velto::Core::IEventProvider& GetOpacityChangedEvent() override;

    Velto::Audio::Plugin::ICustomPluginGUI& GetCustomGUI() const { return m_gui; }

private:
    Velto::Audio::Plugin::ICustomPluginGUI& m_gui;
};

} // namespace VeltoExt::RTASPlugin
