#include "protools/library/hostlibs/DSPManager.h"

#include "protools/library/hostlibs/LibAccess.h"

namespace
{

IFicDSPManager* g_manager = nullptr;

} // namespace

IACFUnknown* GetDSPManagerObject()
{
    if (BindDSPMgrLibAccess() != 0)
    {
        return nullptr;
    }
    void* entry = GetDSPMgrLibAccess()->GetEntry(0);
    if (entry == nullptr)
    {
        return nullptr;
    }
    return reinterpret_cast<IACFUnknown* (*)()>(entry)();
}

IFicDSPManager* GetDSPManager()
{
    if (g_manager != nullptr)
    {
        return g_manager;
    }
    IACFUnknown* object = GetDSPManagerObject();
    if (object == nullptr)
    {
        return nullptr;
    }
    void* manager = nullptr;
    if (object->QueryInterface(kFicDSPManagerInterfaceID, &manager) >= 0 && manager != nullptr)
    {
        // The query's reference stays with the kept interface: without it the object would go
        // with the release below while we still hold its interface.
        g_manager = static_cast<IFicDSPManager*>(manager);
    }
    object->Release();
    return g_manager;
}

void ForgetDSPManagerInterface()
{
    if (g_manager != nullptr)
    {
        IFicDSPManager* manager = g_manager;
        g_manager = nullptr;
        manager->Release();
    }
}
