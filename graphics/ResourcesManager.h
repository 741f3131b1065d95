#pragma once

// The one holder of cached graphic resources per loaded bundle, shared by every plug-in instance
// and skin: the picture cache and the font manager. Skins purge it with Clear(false) when they
// close or reload, so what the next skin still holds stays loaded. GUI thread only; only the
// creation of the instance is guarded.
//
// Cursor files named by skins give no cursor on this platform, so nothing is cached for them.

#include "graphics/GraphicResourcesManager.h"

namespace Velto::Graphics
{
class CFontManager;
}

namespace Velto::GUI
{

class ICursor;

class CResourcesManager
{
public:
    CResourcesManager() = default;
    virtual ~CResourcesManager();
    CResourcesManager(const CResourcesManager&) = delete;
    CResourcesManager& operator=(const CResourcesManager&) = delete;

    static CResourcesManager& GetInstance();
    static Velto::Graphics::CFontManager& GetFontManager();

    // A new cursor from the cursor file of that name; null on this platform.
    ICursor* GetCursor(const char* name);
    void Clear(bool all);

    Velto::Graphics::CGraphicResourcesManager graphicResources;
};

} // namespace Velto::GUI
