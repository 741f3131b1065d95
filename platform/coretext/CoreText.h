#pragma once

// Stand-in for the part of CoreText the drawing layer uses: fonts by family name, size and
// symbolic traits, the system user-interface font, and single lines of attributed text that are
// measured and drawn. Text goes through Pango with fontconfig. Point sizes are taken at 96 pixels
// per inch, so a font of s points is s / 0.75 pixels high (13 pt draws 17 px).
// Only what our code calls is declared, under the names the Mac uses.

#include <cstdint>

#include "platform/corefoundation/CFDictionary.h"
#include "platform/corefoundation/CFError.h"
#include "platform/corefoundation/CFURL.h"
#include "platform/corefoundation/CFString.h"
#include "platform/coregraphics/CoreGraphics.h"

extern "C"
{

    typedef const struct CTFontObject* CTFontRef;
    typedef const struct CTLineObject* CTLineRef;
    typedef const struct CFAttributedStringObject* CFAttributedStringRef;

    typedef std::uint32_t CTFontSymbolicTraits;
    enum : CTFontSymbolicTraits
    {
        kCTFontItalicTrait = 1u << 0,
        kCTFontBoldTrait = 1u << 1
    };

    typedef std::uint32_t CTFontUIFontType;
    enum : CTFontUIFontType
    {
        kCTFontSystemFontType = 2
    };

    enum
    {
        kCTUnderlineStyleNone = 0,
        kCTUnderlineStyleSingle = 1
    };

    // Attribute keys of attributed strings: a CTFontRef, a CGColorRef and a CFNumber.
    extern const CFStringRef kCTFontAttributeName;
    extern const CFStringRef kCTForegroundColorAttributeName;
    extern const CFStringRef kCTUnderlineStyleAttributeName;

    // A font of the family at the size in points (0 gives 12). An unknown family falls back to
    // fontconfig's choice; null only for a null name.
    CTFontRef CTFontCreateWithName(CFStringRef name, CGFloat size, const CGAffineTransform* matrix);
    // A copy whose traits in mask are set to those in value; size 0 keeps the size.
    CTFontRef CTFontCreateCopyWithSymbolicTraits(CTFontRef font, CGFloat size, const CGAffineTransform* matrix,
                                                 CTFontSymbolicTraits value, CTFontSymbolicTraits mask);
    // The system font (the desktop's sans-serif face) at the size (0 gives 13 points).
    CTFontRef CTFontCreateUIFontForLanguage(CTFontUIFontType type, CGFloat size, CFStringRef language);
    // The family of the face actually used.
    CFStringRef CTFontCopyFamilyName(CTFontRef font);
    CGFloat CTFontGetSize(CTFontRef font);
    CTFontSymbolicTraits CTFontGetSymbolicTraits(CTFontRef font);

    // Attributed strings: one set of attributes over the whole text (the only kind we make).
    CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef allocator, CFStringRef string,
                                                   CFDictionaryRef attributes);

    CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef string);
    // The advance width; ascent, descent and leading (0) from the font, as positive numbers.
    double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading);
    // The inked area relative to the origin of the line, y upwards from the baseline.
    CGRect CTLineGetImageBounds(CTLineRef line, CGContextRef context);
    // Draws the line with its baseline origin at the context's text position, through the text
    // matrix, and advances the text position by the line's width.
    void CTLineDraw(CTLineRef line, CGContextRef context);

    typedef std::uint32_t CTFontManagerScope;
    enum : CTFontManagerScope
    {
        kCTFontManagerScopeProcess = 1
    };

    // Makes the fonts of a file usable by family name in this process (fontconfig's application
    // fonts). False, with no error object made, for a file fontconfig cannot read or another
    // scope. Registering a file twice counts twice; each unregister takes one back and the file
    // leaves the font list with its last registration.
    Boolean CTFontManagerRegisterFontsForURL(CFURLRef fontURL, CTFontManagerScope scope, CFErrorRef* error);
    Boolean CTFontManagerUnregisterFontsForURL(CFURLRef fontURL, CTFontManagerScope scope, CFErrorRef* error);

} // extern "C"
