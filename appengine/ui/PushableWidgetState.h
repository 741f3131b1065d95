#pragma once

// The pushable state belongs to the widget library; the skin UI names it in its own namespace.

#include "gui/widgets/PushableWidgetState.h"

namespace Velto::AppEngine
{

namespace PushableWidget = DataModel::GUIWidgets::PushableWidget;
using CPushableWidgetState = DataModel::GUIWidgets::CPushableWidgetState;

} // namespace Velto::AppEngine
