/*
 * Hands out one native font per description identity and counts its borrowers. A miss builds the
 * font through a temporary CFont, whose native font passes to the new entry; a hit only raises the
 * count. The release that brings the count to zero removes the entry and its font, so each acquire
 * needs one release with an equal description.
 */
#include "graphics/FontManager.h"

#include "graphics/NativeGraphics.h"

namespace Velto::Graphics
{

namespace
{

// A description is looked up as it is, without a key copied from it (a face name and an event
// each time a surface takes or gives back its font).
struct SDescriptionHash
{
    // Must hash as KeyHash does, or a lookup by description would search the wrong bucket and miss
    // a stored key.
    std::size_t operator()(const IFontDescription& description) const { return CFontDescription::HashOf(description); }
};

} // namespace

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
    auto found = Find(description);
    if (found != m_fonts.end())
    {
        ++found->second->refs;
        return found->second->font;
    }
    CFont temporary(description);
    auto* entry = new CFontCacheEntry{true, temporary.DetachNativeFont(), 1};
    m_fonts.emplace(Key(description), entry);
    return entry->font;
}

void CFontManager::ReleaseFont(const IFontDescription& description)
{
    auto found = Find(description);
    if (found == m_fonts.end())
        return;
    // Copied out first: erasing makes the iterator invalid while the entry is still needed below.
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

CFontManager::Fonts::iterator CFontManager::Find(const IFontDescription& description)
{
    return m_fonts.find(description, SDescriptionHash(), KeyEquals());
}

int CFontManager::GetRefCount(const IFontDescription& description) const
{
    auto found = m_fonts.find(description, SDescriptionHash(), KeyEquals());
    return found != m_fonts.end() ? found->second->refs : 0;
}

CFontManager& CFontManager::GetInstance()
{
    static CFontManager manager;
    return manager;
}

} // namespace Velto::Graphics
