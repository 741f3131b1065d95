#pragma once

// Fonts described like a classic logical-font record (face name, height and width in pixels,
// weight, italic, underline, quality, escapement). A description announces every change, so the
// fonts built on it know when to rebuild their CoreText font. CFont owns its CoreText font;
// CSharedFont takes it from the process-wide cache, so every widget with the same face, height,
// weight, italic flag and escapement shares one. GUI thread only; nothing here locks.
//
// Quality codes: 0 default, 1 anti-aliased, 2 "cleartype", 3 not anti-aliased (the only one that
// changes drawing). Heights are pixels; CoreText sizes are height x 0.75 points.

#include <optional>

#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "platform/coretext/CoreText.h"

namespace Velto::Graphics
{

class IFontDescription
{
public:
    virtual void SetFaceName(const char* name) = 0;
    virtual const char* GetFaceName() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetQuality(int quality) = 0;
    virtual int GetQuality() const = 0;
    virtual void SetWeight(int weight) = 0;
    virtual int GetWeight() const = 0;
    virtual void SetItalic(bool italic) = 0;
    virtual bool IsItalic() const = 0;
    virtual void SetUnderline(bool underline) = 0;
    virtual bool IsUnderline() const = 0;
    virtual void SetStyleFlag(bool flag) = 0;
    virtual bool GetStyleFlag() const = 0;
    virtual void SetEscapement(float degrees) = 0;
    virtual float GetEscapement() const = 0;
    virtual ~IFontDescription() = default;
};

class IFont : public virtual IFontDescription
{
public:
    virtual IFont* Clone() const = 0;
    // Built or fetched first when the description changed; the font keeps ownership; may be null.
    virtual CTFontRef GetNativeFont() = 0;
    virtual CTFontRef GetNativeFont() const = 0;
};

class CFontDescription : public virtual IFontDescription
{
public:
    CFontDescription() = default;
    explicit CFontDescription(const IFontDescription& other);
    // Copies the attributes; the change event is a new, empty one.
    CFontDescription(const CFontDescription& other);
    CFontDescription& operator=(const CFontDescription&) = delete;

    void SetFaceName(const char* name) override;
    const char* GetFaceName() const override { return m_faceName.GetString(); }
    void SetWidth(int width) override;
    int GetWidth() const override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() const override { return m_height; }
    void SetQuality(int quality) override;
    int GetQuality() const override { return m_quality; }
    void SetWeight(int weight) override;
    int GetWeight() const override { return m_weight; }
    void SetItalic(bool italic) override;
    bool IsItalic() const override { return m_italic; }
    void SetUnderline(bool underline) override;
    bool IsUnderline() const override { return m_underline; }
    void SetStyleFlag(bool flag) override;
    bool GetStyleFlag() const override { return m_styleFlag; }
    void SetEscapement(float degrees) override;
    float GetEscapement() const override { return m_escapement; }

    // Copies all nine attributes and notifies once, unless the identity is already the same.
    virtual void Assign(const IFontDescription& other);
    virtual void Assign(const CFontDescription& other) { Assign(static_cast<const IFontDescription&>(other)); }

    Velto::Core::CEventProvider& GetChangeEvent() { return m_changed; }

    // Face name (byte for byte), height, weight, italic and escapement: the cache's identity.
    static bool IsSameIdentity(const IFontDescription& a, const IFontDescription& b);
    // 32-bit FNV-1a of the face name.
    static unsigned HashOf(const IFontDescription& description);

protected:
    // Fills the description from a CoreText font without announcing it; null resets to defaults.
    void FillFromNativeFont(CTFontRef font);

private:
    Velto::Core::CCharString m_faceName;
    int m_width = 0;
    int m_height = 0;
    int m_quality = 1;
    int m_weight = 400;
    bool m_italic = false;
    bool m_underline = false;
    bool m_styleFlag = false;
    float m_escapement = 0.0f;
    Velto::Core::CEventProvider m_changed;
};

// Builds a CoreText font for the description: size height x 0.75, italic and bold (weight 700
// exactly) as symbolic traits. The caller owns the result; null when the name is unusable.
CTFontRef CreateNativeFont(const IFontDescription& description);

class CFont : public virtual CFontDescription, public virtual IFont
{
public:
    explicit CFont(const IFontDescription& description);
    // Takes over the reference; the description is filled from the font (defaults for null).
    explicit CFont(CTFontRef font);
    CFont(const CFont& other);
    ~CFont() override;

    virtual void Assign(const IFont& other) { CFontDescription::Assign(static_cast<const IFontDescription&>(other)); }
    using CFontDescription::Assign;

    IFont* Clone() const override { return new CFont(*this); }
    CTFontRef GetNativeFont() override;
    CTFontRef GetNativeFont() const override;
    // Takes over the reference and fills the description from it, without marking it stale.
    virtual void SetNativeFont(CTFontRef font);
    // Hands the font (built first when stale) to the caller, who releases it.
    virtual CTFontRef DetachNativeFont();

private:
    void OnChanged() { m_rebuild = true; }

    mutable CTFontRef m_native = nullptr;
    mutable bool m_rebuild = true;
    Velto::Core::TCommand<CFont> m_onChanged{this, &CFont::OnChanged};
};

class CFontManager;

class CSharedFont : public virtual CFontDescription, public virtual IFont
{
public:
    explicit CSharedFont(CFontManager& manager);
    CSharedFont(CFontManager& manager, const IFontDescription& description);
    CSharedFont(const CSharedFont& other);
    ~CSharedFont() override;

    using CFontDescription::Assign;
    virtual void Assign(const CSharedFont& other) { CFontDescription::Assign(static_cast<const IFontDescription&>(other)); }

    IFont* Clone() const override { return new CSharedFont(*this); }
    CTFontRef GetNativeFont() override;
    CTFontRef GetNativeFont() const override;

private:
    void OnChanged() { m_rebuild = true; }
    void GiveBack() const;

    CFontManager* m_manager;
    mutable CTFontRef m_native = nullptr;
    // The identity under which m_native was acquired, so exactly that entry is given back.
    mutable std::optional<CFontDescription> m_acquiredAs; // in place: a surface takes a copy of its font each time
    mutable bool m_rebuild = true;
    Velto::Core::TCommand<CSharedFont> m_onChanged{this, &CSharedFont::OnChanged};
};

// The system user-interface font; the caller releases the reference.
CTFontRef GetSystemUIFont();
// The process-wide default font, made from the system font. Callers copy it and never change it.
IFont& GetDefaultFont();
IFontDescription& GetDefaultFontDescription();

// Makes the fonts of a file usable by family name in this process; false when the file cannot be
// read as a font. Each successful register is matched by one unregister.
bool RegisterFontFile(const char* path);
void UnregisterFontFile(const char* path);

} // namespace Velto::Graphics
