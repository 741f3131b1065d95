#pragma once

// A light widget that shows a parameter's value text (the number with its unit, as the text
// viewer's converter makes it). It does not take the mouse unless its owner says so. GUI thread
// only.

#include "graphics/TextDrawer.h"
#include "gui/LightWidget.h"
#include "gui/widgets/ParamTextViewer.h"

namespace Velto::DataModel::GUIWidgets
{

class CGUIParamTextWidget : public GUI::CLightWidget
{
public:
    // The parameter is borrowed (the viewer can be connected to another one later).
    explicit CGUIParamTextWidget(const IConstCaptureParam& param);
    ~CGUIParamTextWidget() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_drawer; }
    using GUI::CLightWidget::GetGraphics;
    Controls::CParamTextViewer& GetViewer() { return m_viewer; }
    Graphics::CTextDrawer& GetDrawer() { return m_drawer; }

private:
    Controls::CParamTextViewer m_viewer;
    Graphics::CTextDrawer m_drawer;
};

} // namespace Velto::DataModel::GUIWidgets
