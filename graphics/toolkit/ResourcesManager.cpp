/*
 * Hands out cursors by name from a cache that is filled on demand through the loader, and empties
 * it together with the graphic resources. Cached cursors belong to the manager; callers own what
 * they receive.
 */
#include "graphics/toolkit/ResourcesManager.h"

#include "graphics/FontManager.h"
#include "gui/Cursor.h"
#include "gui/mac/OSXGUIUtils.h"

namespace Velto::GUI
{

CResourcesManager::CResourcesManager(CursorFileLoader loader)
    : m_loader(loader != nullptr ? loader : &OSXGUIUtils::LoadCustomCursor)
{
}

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
    return Velto::Graphics::CFontManager::GetInstance();
}

ICursor* CResourcesManager::GetCursor(const char* name)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    auto found = m_cursors.find(name);
    if (found != m_cursors.end())
        return found->second->Clone();
    // A failed load is not remembered, so the next request for that name runs the loader again.
    NSCursor* native = m_loader(name);
    if (native == nullptr)
        return nullptr;
    auto* cursor = new CCursor(native);
    // The cache keeps the clone and the caller gets the first object, so either can be deleted
    // without touching the other.
    m_cursors.emplace(name, static_cast<CCursor*>(cursor->Clone()));
    return cursor;
}

void CResourcesManager::Clear(bool all)
{
    graphicResources.Clear(all);
    // Cursors are cheap to make again and a skin change may bring other shapes: they all go.
    for (auto& entry : m_cursors)
        delete entry.second;
    m_cursors.clear();
}

} // namespace Velto::GUI
