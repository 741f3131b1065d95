/*
 * Creates the widget directly in the native handle of its parent.
 */
#include "gui/IsolationWidget.h"

#include "platform/appkit/NSView.h"

namespace Velto::GUI
{

bool CIsolationWidget::CreateNative(CWidget& parent)
{
    return CreateInHandle(parent.GetHandle());
}

} // namespace Velto::GUI
