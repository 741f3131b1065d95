#pragma once

// A plug-in's editor view as a host of plug-ins sees it, and CPluginEditor, which shows a plug-in
// GUI (ICustomPluginGUI) as such an editor: the generic editor of a hosted plug-in without one of
// its own, or the editor of a plug-in core offered as a plug-in.
//
// Threads: the GUI thread.

#include "audio/plugin/CustomPluginGUI.h"
#include "core/Geometry.h"

namespace Velto::Audio::Plugin
{

class IPluginEditor
{
public:
    // The editor's size in pixels; 0 x 0 while it is closed.
    virtual Core::C2DSize GetSize() const = 0;
    // Notified only when the size really changes.
    virtual Core::IEventProvider& GetSizeChangedEvent() = 0;
    virtual ~IPluginEditor() = default;
    // Opens the editor in the host's widget and shows it; false when it could not be opened (also
    // without a widget). Opening an open editor closes it first.
    virtual bool Open(GUI::IWidget* hostWidget) = 0;
    virtual void Close() = 0;
    // Called every 50 ms while the host's editor window exists: editors that cannot tell their
    // size changes poll them here.
    virtual void UpdateBounds() = 0;
};

class CPluginEditor : public virtual IPluginEditor
{
public:
    // The GUI is borrowed and must outlive the editor.
    explicit CPluginEditor(ICustomPluginGUI& gui) : m_gui(gui) {}
    CPluginEditor(const CPluginEditor&) = delete;
    CPluginEditor& operator=(const CPluginEditor&) = delete;
    ~CPluginEditor() override = default;

    Core::C2DSize GetSize() const override { return m_gui.GetSize(); }
    Core::IEventProvider& GetSizeChangedEvent() override { return m_gui.GetSizeChangedEvent(); }
    // Shown even when opening failed; answers what the GUI's open answered.
    bool Open(GUI::IWidget* hostWidget) override
    {
        const bool opened = m_gui.Open(hostWidget);
        m_gui.SetVisible(true);
        return opened;
    }
    void Close() override { m_gui.Close(); }
    void UpdateBounds() override {}

private:
    ICustomPluginGUI& m_gui;
};

} // namespace Velto::Audio::Plugin
