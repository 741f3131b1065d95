/*
 * Builds a label's drawer over the text it owns and ties that drawer to the light widget base.
 */
#include "gui/TextLightWidget.h"

#include "gui/NativeHandles.h"

namespace Velto::GUI::LightWidgets
{

namespace
{

constexpr int kTextColor = 0;
constexpr int kControlBackgroundColor = 3;

} // namespace

CTextLightWidget::CTextLightWidget(bool transparent) : m_drawer(m_text)
{
    m_drawer.SetTransparent(transparent);
    m_drawer.SetBackgroundColor(GetSystemColor(kControlBackgroundColor));
    m_drawer.SetTextColor(GetSystemColor(kTextColor));
    ConnectGraphics();
}

CTextLightWidget::~CTextLightWidget()
{
    // Done here because m_drawer is gone before the base destructor runs.
    DisconnectGraphics();
}

} // namespace Velto::GUI::LightWidgets
