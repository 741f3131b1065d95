#pragma once

// A label drawn inside its host widget: the light widget owns the text it shows and the text drawer
// that draws it, and takes the drawer's size, so that a label that sizes itself to its text takes
// that size in the layout. Owners set the text through GetText().SetValue and configure the drawer
// (transparency, automatic size, format, font, colours) directly. GUI thread only.

#include "datamodel/CaptureText.h"
#include "graphics/TextDrawer.h"
#include "gui/LightWidget.h"

namespace Velto::GUI::LightWidgets
{

class CTextLightWidget : public CLightWidget
{
public:
    // The system's text colour on its control background colour.
    explicit CTextLightWidget(bool transparent);
    ~CTextLightWidget() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_drawer; }
    DataModel::CCaptureText& GetText() { return m_text; }
    Graphics::CTextDrawer& GetDrawer() { return m_drawer; }

private:
    DataModel::CCaptureText m_text;
    Graphics::CTextDrawer m_drawer;
};

} // namespace Velto::GUI::LightWidgets
