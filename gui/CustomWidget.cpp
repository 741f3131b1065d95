/*
 * Backs the widget with the stock NSView class, made inside the parent's view; no drawing or input
 * handling happens here.
 */
#include "gui/CustomWidget.h"

#include "platform/appkit/NSView.h"

namespace Velto::GUI
{

CCustomWidget::CCustomWidget(bool flag) : m_flag(flag) {}

CCustomWidget::~CCustomWidget() = default;

bool CCustomWidget::CreateNative(CWidget& parent)
{
    return CreateNativeView(parent.GetHandle(), NSView::classObject(), "CWidget");
}

} // namespace Velto::GUI
