/*
 * Gives access to the shared resource holder and passes purges on to its picture cache.
 */
#include "graphics/ResourcesManager.h"

#include "graphics/FontManager.h"

namespace Velto::GUI
{

CResourcesManager::~CResourcesManager()
{
    Clear(true);
}

CResourcesManager& CResourcesManager::GetInstance()
{
    static CResourcesManager instance;
    return instance;
}

Velto::Graphics::CFontManager& CResourcesManager::GetFontManager()
{
    // The font manager is a separate singleton; Clear addresses only graphicResources.
    return Velto::Graphics::CFontManager::GetInstance();
}

ICursor* CResourcesManager::GetCursor(const char*)
{
    return nullptr;
}

void CResourcesManager::Clear(bool all)
{
    graphicResources.Clear(all);
}

} // namespace Velto::GUI
