#pragma once

// What the views need of the process model, reached through hooks that the process model sets:
// bracketing resource loads with the plug-in's resource file, and yielding the group lock from
// a mouse loop so the host can serve events. Without hooks the current resource file stays
// current and a yield does nothing (no process group exists).

#include <cstdint>

using ViewUseResFileHook = std::int16_t (*)();
using ViewRestoreResFileHook = void (*)(std::int16_t previous);
using ViewYieldHook = void (*)();
// The host's utility callback: (command, 0, argument).
using ViewHostUtilityCallback = void (*)(std::int32_t command, std::intptr_t zero, std::intptr_t argument);

void SetViewResourceFileHooks(ViewUseResFileHook use, ViewRestoreResFileHook restore);
void SetViewYieldHook(ViewYieldHook yield);
// Null when the host registered none.
void SetViewHostUtilityCallback(ViewHostUtilityCallback callback);
ViewHostUtilityCallback GetViewHostUtilityCallback();

// Makes the plug-in's resource file current and answers the one that was.
std::int16_t UseViewResourceFile();
void RestoreViewResourceFile(std::int16_t previous);
// The process group's yield; nothing when there is no group.
void YieldViewGroup();

// Makes the plug-in's resource file current for the lifetime of the object.
class CViewResourceScope
{
public:
    CViewResourceScope() : m_previous(UseViewResourceFile()) {}
    ~CViewResourceScope() { RestoreViewResourceFile(m_previous); }
    CViewResourceScope(const CViewResourceScope&) = delete;
    CViewResourceScope& operator=(const CViewResourceScope&) = delete;

private:
    std::int16_t m_previous;
};
