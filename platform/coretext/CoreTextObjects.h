#pragma once

// Inside of the CoreText stand-in.

#include <pango/pangocairo.h>

#include <string>

#include "platform/corefoundation/CFRuntime.h"
#include "platform/coretext/CoreText.h"

struct CTFontObject : CFStandIn::CFRuntimeObject
{
    ~CTFontObject() override;
    PangoFontDescription* description = nullptr; // family as asked, size in points, traits
    std::string family;                          // the family fontconfig chose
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

struct CTLineObject : CFStandIn::CFRuntimeObject
{
    ~CTLineObject() override;
    PangoLayout* layout = nullptr; // on the measuring context
    CGFloat color[4] = {0, 0, 0, 1};
};
