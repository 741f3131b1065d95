/*
 * Turns font descriptions into CoreText fonts, and CoreText fonts back into descriptions. Setters
 * and Assign raise the description's change event; the listener in CFont or CSharedFont only marks
 * the native font stale, and the next GetNativeFont call rebuilds it or fetches it again. CFont
 * owns the font it builds, while CSharedFont acquires from the font manager and must give back
 * under the identity it acquired with. The system and default fonts are created on first use and
 * held in function-local statics. Font files are registered for this process only.
 */
#include "graphics/Font.h"

#include <cmath>
#include <cstring>

#include "core/StringHash.h"
#include "graphics/FontManager.h"
#include "graphics/NativeGraphics.h"

namespace Velto::Graphics
{

namespace
{

// Lets a null name count as an empty one, so strcmp and the hash below never receive a null
// pointer.
const char* NameOf(const char* name) { return name != nullptr ? name : ""; }

} // namespace

CFontDescription::CFontDescription(const IFontDescription& other)
{
    Assign(other);
}

CFontDescription::CFontDescription(const CFontDescription& other)
    : IFontDescription(), m_faceName(other.m_faceName), m_width(other.m_width), m_height(other.m_height),
      m_quality(other.m_quality), m_weight(other.m_weight), m_italic(other.m_italic), m_underline(other.m_underline),
      m_styleFlag(other.m_styleFlag), m_escapement(other.m_escapement)
{
}

void CFontDescription::SetFaceName(const char* name)
{
    if (std::strcmp(NameOf(name), GetFaceName()) != 0)
    {
        m_faceName = NameOf(name);
        m_changed.Notify();
    }
}

// Tells the setters whether anything really changed. Setting height 16 on a description already at
// 16 raises no event, so the native font stays current.
template <class T> static bool Change(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

void CFontDescription::SetWidth(int width)
{
    if (Change(m_width, width))
        m_changed.Notify();
}
void CFontDescription::SetHeight(int height)
{
    if (Change(m_height, height))
        m_changed.Notify();
}
void CFontDescription::SetQuality(int quality)
{
    if (Change(m_quality, quality))
        m_changed.Notify();
}
void CFontDescription::SetWeight(int weight)
{
    if (Change(m_weight, weight))
        m_changed.Notify();
}
void CFontDescription::SetItalic(bool italic)
{
    if (Change(m_italic, italic))
        m_changed.Notify();
}
void CFontDescription::SetUnderline(bool underline)
{
    if (Change(m_underline, underline))
        m_changed.Notify();
}
void CFontDescription::SetStyleFlag(bool flag)
{
    if (Change(m_styleFlag, flag))
        m_changed.Notify();
}

void CFontDescription::SetEscapement(float degrees)
{
    // Neither less nor greater (NaN included) is no change.
    if (degrees < m_escapement || degrees > m_escapement)
    {
        m_escapement = degrees;
        m_changed.Notify();
    }
}

// Width, quality, underline and style flag do not take part: two descriptions that differ only in
// those count as the same. Escapement is compared exactly, without a tolerance.
bool CFontDescription::IsSameIdentity(const IFontDescription& a, const IFontDescription& b)
{
    return std::strcmp(NameOf(a.GetFaceName()), NameOf(b.GetFaceName())) == 0 && a.GetHeight() == b.GetHeight() &&
           a.GetWeight() == b.GetWeight() && a.IsItalic() == b.IsItalic() && a.GetEscapement() == b.GetEscapement();
}

// Equal identities have equal names and therefore equal hashes. The reverse does not hold: one
// face at heights 12 and 16 hashes alike, so a lookup must still compare with IsSameIdentity.
unsigned CFontDescription::HashOf(const IFontDescription& description)
{
    return Velto::CoreUtilities::Fnv1a32(NameOf(description.GetFaceName()));
}

void CFontDescription::Assign(const IFontDescription& other)
{
    if (IsSameIdentity(*this, other))
        return;
    m_escapement = other.GetEscapement();
    m_faceName = NameOf(other.GetFaceName());
    m_height = other.GetHeight();
    m_italic = other.IsItalic();
    m_quality = other.GetQuality();
    m_styleFlag = other.GetStyleFlag();
    m_underline = other.IsUnderline();
    m_weight = other.GetWeight();
    m_width = other.GetWidth();
    // Comes after the last field is set, so a listener sees the complete new description, and sees
    // it once.
    m_changed.Notify();
}

void CFontDescription::FillFromNativeFont(CTFontRef font)
{
    // The previous setting is restored at the end instead of simply enabling, so a caller that had
    // already silenced the event keeps it silent.
    const bool enabled = m_changed.IsEnabled();
    m_changed.SetEnabled(false);
    if (font == nullptr)
    {
        Assign(CFontDescription());
    }
    else
    {
        m_underline = false;
        m_styleFlag = false;
        m_quality = 2;
        m_escapement = 0.0f;
        m_width = 0;
        m_faceName.Clear(false);
        if (CFStringRef family = CTFontCopyFamilyName(font))
        {
            // May be null even for a valid string, when CoreFoundation has no direct UTF-8 pointer
            // to offer. The face name then stays empty, as it does for a name with any byte of
            // 0x80 or above. The pointer belongs to the family string, so it is used before the
            // release.
            const char* name = CFStringGetCStringPtr(family, kCFStringEncodingUTF8);
            bool ascii = name != nullptr;
            for (const char* p = name; ascii && *p != '\0'; ++p)
                ascii = static_cast<unsigned char>(*p) < 0x80;
            if (ascii)
                m_faceName = name;
            CFRelease(family);
        }
        // Points to pixels, the inverse of the 0.75 in CreateNativeFont: 12 points give 16. The
        // factor lies slightly above 4/3 so that truncation does not turn a whole result into the
        // next lower pixel; 13 points give 17.
        m_height = static_cast<int>(CTFontGetSize(font) * 1.3333334);
        const CTFontSymbolicTraits traits = CTFontGetSymbolicTraits(font);
        m_italic = (traits & kCTFontItalicTrait) != 0;
        // Only two weights come out of this, matching CreateNativeFont, which treats exactly 700
        // as bold.
        m_weight = (traits & kCTFontBoldTrait) != 0 ? 700 : 400;
    }
    m_changed.SetEnabled(enabled);
}

CTFontRef CreateNativeFont(const IFontDescription& description)
{
    // Null when the name's bytes are not valid UTF-8.
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, NameOf(description.GetFaceName()),
                                                 kCFStringEncodingUTF8);
    if (name == nullptr)
        return nullptr;
    // Height 16 asks for 12 points. Height 0 passes size 0, for which CoreText uses its own
    // default size.
    CTFontRef font = CTFontCreateWithName(name, description.GetHeight() * 0.75, nullptr);
    CFRelease(name);
    if (font == nullptr)
        return nullptr;
    const bool bold = description.GetWeight() == 700;
    if (description.IsItalic() || description.IsUnderline() || bold)
    {
        const CTFontSymbolicTraits traits = (description.IsItalic() ? CTFontSymbolicTraits{kCTFontItalicTrait} : 0u) | (bold ? CTFontSymbolicTraits{kCTFontBoldTrait} : 0u);
        // The traits serve as value and mask, so only requested bits are altered and the others
        // stay as the font has them. Size 0.0 keeps the current size. When no matching styled face
        // exists the result is null and the plain font is returned.
        if (CTFontRef styled = CTFontCreateCopyWithSymbolicTraits(font, 0.0, nullptr, traits, traits))
        {
            CFRelease(font);
            font = styled;
        }
    }
    return font;
}

CFont::CFont(const IFontDescription& description) : CFontDescription(description)
{
    GetChangeEvent().AddListener(m_onChanged);
}

// The given font is current from the start, so nothing is stale until an attribute changes.
CFont::CFont(CTFontRef font) : m_native(font), m_rebuild(false)
{
    FillFromNativeFont(font);
    GetChangeEvent().AddListener(m_onChanged);
}

// The native font is not shared with the source: the copy starts stale and builds its own on first
// use.
CFont::CFont(const CFont& other) : IFontDescription(), CFontDescription(other), IFont()
{
    GetChangeEvent().AddListener(m_onChanged);
}

CFont::~CFont()
{
    // The event sits in a base class and outlives the command member, so the command is detached
    // before it is destroyed.
    GetChangeEvent().DetachListener(&m_onChanged);
    SafeCFRelease(m_native);
}

CTFontRef CFont::GetNativeFont()
{
    if (m_rebuild)
    {
        // A pointer returned earlier is released here, so callers should not keep it across a
        // change of the description.
        SafeCFRelease(m_native);
        m_native = CreateNativeFont(*this);
        m_rebuild = false;
    }
    return m_native;
}

// The call writes only mutable members, so casting away const is valid even for a const font.
CTFontRef CFont::GetNativeFont() const { return const_cast<CFont*>(this)->GetNativeFont(); }

void CFont::SetNativeFont(CTFontRef font)
{
    // The old font goes first, so the argument must carry a reference of its own and not be the
    // borrowed pointer from GetNativeFont.
    SafeCFRelease(m_native);
    m_native = font;
    FillFromNativeFont(font);
    m_rebuild = false;
}

CTFontRef CFont::DetachNativeFont()
{
    CTFontRef font = GetNativeFont();
    // With the font gone and the stale mark cleared, GetNativeFont returns null until an attribute
    // changes or a new font is set.
    m_native = nullptr;
    m_rebuild = false;
    return font;
}

// The manager must outlive this font if a font was acquired, because the destructor gives it back.
CSharedFont::CSharedFont(CFontManager& manager) : m_manager(&manager)
{
    GetChangeEvent().AddListener(m_onChanged);
}

CSharedFont::CSharedFont(CFontManager& manager, const IFontDescription& description)
    : CFontDescription(description), m_manager(&manager)
{
    GetChangeEvent().AddListener(m_onChanged);
}

CSharedFont::CSharedFont(const CSharedFont& other)
    : IFontDescription(), CFontDescription(other), IFont(), m_manager(other.m_manager)
{
    GetChangeEvent().AddListener(m_onChanged);
}

CSharedFont::~CSharedFont()
{
    GetChangeEvent().DetachListener(&m_onChanged);
    GiveBack();
}

void CSharedFont::GiveBack() const
{
    // The stored identity, not the pointer, marks an acquisition, so one that yielded null is
    // given back too.
    if (m_acquiredAs.has_value())
    {
        m_manager->ReleaseFont(*m_acquiredAs);
        m_acquiredAs.reset();
        m_native = nullptr;
    }
}

CTFontRef CSharedFont::GetNativeFont() const
{
    if (m_rebuild)
    {
        // By now the description already holds the new values, so the old entry can only be named
        // through the saved identity. Any attribute change leads here, even one outside the
        // identity, such as width; the same identity is then given back and acquired again.
        GiveBack();
        m_native = m_manager->AcquireFont(*this);
        m_acquiredAs.emplace(static_cast<const IFontDescription&>(*this));
        m_rebuild = false;
    }
    return m_native;
}

CTFontRef CSharedFont::GetNativeFont() { return static_cast<const CSharedFont*>(this)->GetNativeFont(); }

namespace
{

// The system font, held from first use until the module unloads.
class CSystemFontHolder
{
public:
    CSystemFontHolder() : m_font(CTFontCreateUIFontForLanguage(kCTFontSystemFontType, 0.0, nullptr)) {}
    ~CSystemFontHolder() { SafeCFRelease(m_font); }
    CTFontRef Get() const { return m_font; }

private:
    CTFontRef m_font;
};

CSystemFontHolder& SystemFont()
{
    static CSystemFontHolder holder;
    return holder;
}

CSharedFont& DefaultFont()
{
    // The temporary takes over the system font's reference, lends its description and releases the
    // font on leaving. The result is built directly in the static, so its listener is bound to the
    // final object.
    static CSharedFont font = [] {
        CFont temporary(GetSystemUIFont());
        return CSharedFont(CFontManager::GetInstance(), static_cast<const IFontDescription&>(temporary));
    }();
    // One acquisition that lasts until unload keeps the system font's cache entry alive.
    static const CTFontRef held = font.GetNativeFont();
    (void)held;
    return font;
}

} // namespace

CTFontRef GetSystemUIFont()
{
    CTFontRef font = SystemFont().Get();
    // Each caller gets a reference of its own besides the holder's. CFRetain must not be given
    // null, hence the test.
    if (font != nullptr)
        CFRetain(font);
    return font;
}

IFont& GetDefaultFont() { return DefaultFont(); }
IFontDescription& GetDefaultFontDescription() { return DefaultFont(); }

namespace
{

// Returns a reference the caller releases, or null for a null or empty path or one that is not
// valid UTF-8.
CFURLRef FontFileURL(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    CFStringRef text = CFStringCreateWithCString(nullptr, path, kCFStringEncodingUTF8);
    if (text == nullptr)
        return nullptr;
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    return url;
}

} // namespace

bool RegisterFontFile(const char* path)
{
    CFURLRef url = FontFileURL(path);
    if (url == nullptr)
        return false;
    const bool registered = CTFontManagerRegisterFontsForURL(url, kCTFontManagerScopeProcess, nullptr);
    CFRelease(url);
    return registered;
}

void UnregisterFontFile(const char* path)
{
    if (CFURLRef url = FontFileURL(path))
    {
        // The scope has to match the one used to register. The outcome is not reported.
        CTFontManagerUnregisterFontsForURL(url, kCTFontManagerScopeProcess, nullptr);
        CFRelease(url);
    }
}

} // namespace Velto::Graphics
