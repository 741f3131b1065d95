#pragma once

// Inside of the CoreText stand-in.

#include <pango/pangocairo.h>

#include <memory>
#include <string>

#include "platform/corefoundation/CFRuntime.h"
#include "platform/coretext/CoreText.h"

struct CTFontObject : CFStandIn::CFRuntimeObject
{
    ~CTFontObject() override;
    PangoFontDescription* description = nullptr; // family as asked, size in points, traits
    std::string family;                          // the family fontconfig chose
    std::string key;                             // the description as text: which layouts fit it
    CGFloat size = 0;
    CTFontSymbolicTraits traits = 0;
};

struct CFAttributedStringObject : CFStandIn::CFRuntimeObject
{
    std::string text;
    CTFontRef font = nullptr; // retained
    CGFloat color[4] = {0, 0, 0, 1};
    bool underline = false;
    ~CFAttributedStringObject() override;
};

namespace CTStandIn
{
// The shaped text of a line, shared by every line of the same text, face and underline that its
// thread makes while it is in the thread's cache.
struct CShapedText;
} // namespace CTStandIn

struct CTLineObject : CFStandIn::CFRuntimeObject
{
    std::shared_ptr<CTStandIn::CShapedText> shaped;
    CGFloat color[4] = {0, 0, 0, 1};
};
