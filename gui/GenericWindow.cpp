/*
 * Makes the native window from the stored style flags and reports success by whether a handle
 * exists afterwards.
 */
#include "gui/GenericWindow.h"

namespace Velto::GUI
{

bool CGenericWindow::CreateWindow(NSWindow* parent)
{
    CreateStyledWindow(parent, m_styleFlags);
    return GetHandle() != nullptr;
}

} // namespace Velto::GUI
