#include "gui/mac/ObjectRoot.h"

#include <algorithm>
#include <cmath>

namespace Velto::GUI
{

void CObjectRoot::NotifyDeleted()
{
    if (m_deletedNotified)
        return;
    m_deletedNotified = true;
    m_deleted.Notify();
}

void CObjectRoot::SetVisible(bool visible)
{
    const bool changed = m_visible != visible;
    m_visible = visible;
    ShowNative(visible);
    if (changed)
        m_visibilityChanged.Notify();
}

void CObjectRoot::SetOpacity(float opacity)
{
    if (std::isnan(opacity))
        return;
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    ApplyOpacity();
    m_opacityChanged.Notify();
}

} // namespace Velto::GUI
