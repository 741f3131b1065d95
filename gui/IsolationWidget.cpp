#include "gui/IsolationWidget.h"

#include "platform/appkit/NSView.h"

namespace Velto::GUI
{

bool CIsolationWidget::CreateNative(IWidget& parent)
{
    return CreateInHandle(parent.GetNativeHandle());
}

} // namespace Velto::GUI
