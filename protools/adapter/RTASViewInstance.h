#pragma once

// What the plug-in window over the host window needs of its effect instance: the host view the
// host currently holds, and the notice that tells the host the plug-in window changed size.

#include "platform/carbon/MacTypes.h"

class CPlugInView;

namespace VeltoExt::RTASPlugin
{

class IRTASViewInstance
{
public:
    // The instance's current host view; null while the host holds none.
    virtual CPlugInView* GetPlugInView() = 0;
    // The host's answer, unchanged.
    virtual SInt32 NotifyHostWindowSizeChanged() = 0;

protected:
    ~IRTASViewInstance() = default;
};

} // namespace VeltoExt::RTASPlugin
