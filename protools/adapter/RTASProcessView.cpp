/*
 * Forwards each call to the view classes, so that callers need neither the plug-in view's header
 * nor the view tree's.
 */
#include "protools/adapter/RTASProcessView.h"

#include "protools/adapter/RTASPluginView.h"
#include "protools/library/views/ProcessViewTree.h"

namespace VeltoExt::RTASPlugin
{

CPlugInView* NewRTASPluginView(IRTASPluginGUI* gui)
{
    return new CRTASPluginView(gui);
}

IProcessView* NewProcessViewOf(CPlugInView* view)
{
    return NewProcessViewTree(view);
}

CPlugInView* GetHostViewOf(IProcessView* view)
{
    return GetTopViewOf(view);
}

} // namespace VeltoExt::RTASPlugin
