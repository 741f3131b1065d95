#pragma once

// The one holder of cached graphic resources per loaded bundle, shared by every plug-in instance
// and skin: the picture cache, the cursors named by skins, and the font manager. Skins purge it
// with Clear(false) when they close or reload, so the pictures the next skin still holds stay
// loaded; cached cursors go at every clear. GUI thread only; only the creation of the instance is
// guarded.

#include <cstddef>
#include <string>

#include <boost/unordered_map.hpp>

#include "core/StringHash.h"
#include "graphics/GraphicResourcesManager.h"

class NSCursor;

namespace Velto::Graphics
{
class CFontManager;
}

namespace Velto::GUI
{

class CCursor;
class ICursor;

class CResourcesManager
{
public:
    // Reads a cursor file into a native cursor (one retain for the caller), or null.
    using CursorFileLoader = NSCursor* (*)(const char* name);

    // The native layer's loader unless another is given (tests).
    explicit CResourcesManager(CursorFileLoader loader = nullptr);
    virtual ~CResourcesManager();
    CResourcesManager(const CResourcesManager&) = delete;
    CResourcesManager& operator=(const CResourcesManager&) = delete;

    static CResourcesManager& GetInstance();
    static Velto::Graphics::CFontManager& GetFontManager();

    // A new cursor (the caller owns it) sharing the cached one of that name, or null. Cursor files
    // give no cursor on this platform, so with the native loader this answers null and caches
    // nothing.
    ICursor* GetCursor(const char* name);
    std::size_t GetCursorEntryCount() const { return m_cursors.size(); }
    void Clear(bool all);

private:
    struct CKeyHash
    {
        std::size_t operator()(const std::string& key) const noexcept
        {
            return Velto::CoreUtilities::Fnv1a32(key.c_str());
        }
    };

    boost::unordered_map<std::string, CCursor*, CKeyHash> m_cursors;
    CursorFileLoader m_loader;

public:
    Velto::Graphics::CGraphicResourcesManager graphicResources;
};

} // namespace Velto::GUI
