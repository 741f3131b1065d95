/*
 * Overrides the library view's drawing with an empty body that ignores its rectangle.
 */
#include "protools/adapter/RTASPluginView.h"

namespace VeltoExt::RTASPlugin
{

void CRTASPluginView::DrawContents(const Rect&) {}

} // namespace VeltoExt::RTASPlugin
