#pragma once

// The process-wide cache of shared CoreText fonts, keyed by a description's identity (face name,
// height, weight, italic, escapement). GUI thread only.

#include <boost/unordered_map.hpp>

#include "graphics/Font.h"

namespace Velto::Graphics
{

struct CFontCacheEntry
{
    bool owns = true;
    CTFontRef font = nullptr;
    int refs = 0;
};

class CFontManager
{
public:
    CFontManager();
    virtual ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // The cached font for the identity, made when missing; one ReleaseFont per call.
    virtual CTFontRef AcquireFont(const IFontDescription& description);
    // Gives one reference back; an unknown identity is ignored.
    virtual void ReleaseFont(const IFontDescription& description);

    // Test view: the count of the entry for the identity, 0 when there is none.
    int GetRefCount(const IFontDescription& description) const;
    std::size_t GetEntryCount() const { return m_fonts.size(); }

    static CFontManager& GetInstance();

private:
    struct Key
    {
        explicit Key(const IFontDescription& d) : description(d) {}
        CFontDescription description;
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const { return CFontDescription::HashOf(key.description); }
    };
    struct KeyEquals
    {
        bool operator()(const Key& a, const Key& b) const
        {
            return CFontDescription::IsSameIdentity(a.description, b.description);
        }
        bool operator()(const IFontDescription& a, const Key& b) const
        {
            return CFontDescription::IsSameIdentity(a, b.description);
        }
        bool operator()(const Key& a, const IFontDescription& b) const
        {
            return CFontDescription::IsSameIdentity(a.description, b);
        }
    };
    using Fonts = boost::unordered_map<Key, CFontCacheEntry*, KeyHash, KeyEquals>;

    Fonts::iterator Find(const IFontDescription& description);

    Fonts m_fonts;
};

} // namespace Velto::Graphics
