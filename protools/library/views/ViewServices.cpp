/*
 * Keeps the four host hooks in file-level pointers and routes the views' resource and yield calls
 * through them. While a hook is unset, resource calls fall back to the Resource Manager and a
 * yield does nothing.
 */
#include "protools/library/views/ViewServices.h"

#include "platform/carbon/MacResources.h"

namespace
{

ViewUseResFileHook g_use = nullptr;
ViewRestoreResFileHook g_restore = nullptr;
ViewYieldHook g_yield = nullptr;
ViewHostUtilityCallback g_utility = nullptr;

} // namespace

void SetViewResourceFileHooks(ViewUseResFileHook use, ViewRestoreResFileHook restore)
{
    g_use = use;
    g_restore = restore;
}

void SetViewYieldHook(ViewYieldHook yield)
{
    g_yield = yield;
}

void SetViewHostUtilityCallback(ViewHostUtilityCallback callback)
{
    g_utility = callback;
}

ViewHostUtilityCallback GetViewHostUtilityCallback()
{
    return g_utility;
}

std::int16_t UseViewResourceFile()
{
    return g_use != nullptr ? g_use() : CurResFile();
}

// previous has to be what UseViewResourceFile answered, and both calls should see the same pair of
// hooks.
void RestoreViewResourceFile(std::int16_t previous)
{
    if (g_restore != nullptr)
    {
        g_restore(previous);
    }
    else
    {
        UseResFile(previous);
    }
}

void YieldViewGroup()
{
    if (g_yield != nullptr)
    {
        g_yield();
    }
}
