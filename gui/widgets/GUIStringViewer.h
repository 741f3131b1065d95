#pragma once

// A light widget that shows the text of a string object of the skin model. Every change of the
// string re-measures and redraws the text through its drawer. GUI thread only.

#include "graphics/TextDrawer.h"
#include "gui/LightWidget.h"
#include "gui/widgets/StringViewer.h"

namespace Velto::DataModel::GUIWidgets
{

class CGUIStringViewer : public GUI::CLightWidget
{
public:
    // The string is borrowed (the viewer can be connected to another one later); transparent
    // leaves the background unpainted.
    CGUIStringViewer(const IConstCaptureString& object, bool transparent);
    ~CGUIStringViewer() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_drawer; }
    using GUI::CLightWidget::GetGraphics;
    Controls::CStringViewer& GetViewer() { return m_viewer; }
    Graphics::CTextDrawer& GetDrawer() { return m_drawer; }

private:
    Controls::CStringViewer m_viewer;
    Graphics::CTextDrawer m_drawer;
};

} // namespace Velto::DataModel::GUIWidgets
