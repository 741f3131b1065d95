#pragma once

// The host-side view of an effect instance. It draws nothing: the plug-in's own window, placed over
// the host's window by CRTASPluginViewHelper, draws everything. The instance may hand out several
// over the same GUI; each only borrows it, and the library deletes the views it asked for.

#include "protools/library/views/CustomView.h"

namespace VeltoExt::RTASPlugin
{

class IRTASPluginGUI;

class CRTASPluginView : public CCustomView
{
public:
    // The GUI may be null (a product without one).
    explicit CRTASPluginView(IRTASPluginGUI* gui) : m_gui(gui) {}

    IRTASPluginGUI* GetGUI() const { return m_gui; }

    void DrawContents(const Rect& rect) override;

private:
    IRTASPluginGUI* m_gui;
};

} // namespace VeltoExt::RTASPlugin
