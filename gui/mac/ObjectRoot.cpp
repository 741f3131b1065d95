/*
 * Stores visibility and opacity before the native object follows, and notifies last. The deleted
 * flag is set before its event, so a nested call cannot repeat it.
 */
#include "gui/mac/ObjectRoot.h"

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
    if (!TakeOpacity(m_opacity, opacity))
        return;
    ApplyOpacity();
    m_opacityChanged.Notify();
}

} // namespace Velto::GUI
