#include "graphics/FontManager.h"

#include "graphics/NativeGraphics.h"

namespace Velto::Graphics
{

CFontManager::CFontManager()
{
    m_fonts.max_load_factor(1.0f);
}

CFontManager::~CFontManager()
{
    for (auto& [key, entry] : m_fonts)
    {
        if (entry->owns)
            SafeCFRelease(entry->font);
        delete entry;
    }
}

CTFontRef CFontManager::AcquireFont(const IFontDescription& description)
{
    Key key(description);
    auto found = m_fonts.find(key);
    if (found != m_fonts.end())
    {
        ++found->second->refs;
        return found->second->font;
    }
    CFont temporary(description);
    auto* entry = new CFontCacheEntry{true, temporary.DetachNativeFont(), 1};
    m_fonts.emplace(std::move(key), entry);
    return entry->font;
}

void CFontManager::ReleaseFont(const IFontDescription& description)
{
    auto found = m_fonts.find(Key(description));
    if (found == m_fonts.end())
        return;
    CFontCacheEntry* entry = found->second;
    if (entry->refs == 1)
        m_fonts.erase(found);
    if (--entry->refs == 0)
    {
        if (entry->owns)
            SafeCFRelease(entry->font);
        delete entry;
    }
}

int CFontManager::GetRefCount(const IFontDescription& description) const
{
    auto found = m_fonts.find(Key(description));
    return found != m_fonts.end() ? found->second->refs : 0;
}

CFontManager& CFontManager::GetInstance()
{
    static CFontManager manager;
    return manager;
}

} // namespace Velto::Graphics
