// The attribute vocabularies that are not about layout: fonts and text colours, tooltips, the
// pushed state of buttons and a few small enumerations.

#include "appengine/model/SkinModel.h"
#include "appengine/ui/PushableWidgetState.h"
#include "appengine/ui/SkinModelPropertySink.h"
#include "appengine/ui/SkinSizeBounds.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/NamedAttributes.h"
#include "datamodel/wrappers/DrawerWrappers.h"
#include "graphics/FontManager.h"
#include "gui/Tooltip.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

// A size attribute: its leading integer, whether a sign and whether a percent occur in it. False
// when the text does not start with a number.
bool ReadSize(const char* text, long& number, bool& hasSign, bool& hasPercent)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    errno = 0;
    number = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    // Font sizes are small; a huge value is refused rather than overflowing the arithmetic.
    if (errno == ERANGE || number > 100000 || number < -100000)
        return false;
    hasSign = std::strpbrk(text, "+-") != nullptr;
    hasPercent = std::strchr(text, '%') != nullptr;
    return true;
}

int Scaled(int base, long number)
{
    return static_cast<int>(static_cast<long long>(base) * number / 100);
}

} // namespace

void CSkinUIElementsHandler::ReadFontAttributes(Graphics::IFontDescription& description,
                                                const IConstNamedAttributes& attributes)
{
    if (const char* face = attributes.GetValue("font_face"))
        description.SetFaceName(face);

    long n = 0;
    bool sign = false;
    bool percent = false;
    if (ReadSize(attributes.GetValue("font_size"), n, sign, percent))
    {
        const int height = description.GetHeight();
        const int width = description.GetWidth();
        if (sign)
        {
            description.SetHeight(std::max(0, static_cast<int>(height + n)));
            description.SetWidth(0);
        }
        else if (percent)
        {
            description.SetHeight(Scaled(height, n));
            description.SetWidth(Scaled(width, n));
        }
        else
        {
            description.SetHeight(static_cast<int>(n));
            description.SetWidth(0);
        }
    }
    if (ReadSize(attributes.GetValue("font_height"), n, sign, percent))
    {
        const int height = description.GetHeight();
        const int value = percent ? Scaled(height, n) : static_cast<int>(n);
        description.SetHeight(sign ? height + value : value);
    }
    if (ReadSize(attributes.GetValue("font_width"), n, sign, percent))
    {
        const int width = description.GetWidth();
        const int value = percent ? Scaled(width, n) : static_cast<int>(n);
        description.SetWidth(sign ? width + value : value);
    }
    // Relative sizes grow from element to element: the result is kept within the skins' bound.
    description.SetHeight(std::clamp(description.GetHeight(), -kMaxSkinFontSize, kMaxSkinFontSize));
    description.SetWidth(std::clamp(description.GetWidth(), -kMaxSkinFontSize, kMaxSkinFontSize));

    if (AttributeEquals(attributes, "font_weight", "bold"))
        description.SetWeight(700);
    else if (AttributeEquals(attributes, "font_weight", "normal"))
        description.SetWeight(400);
    if (AttributeEquals(attributes, "text_decoration", "underline"))
        description.SetUnderline(true);
    else if (AttributeEquals(attributes, "text_decoration", "none"))
        description.SetUnderline(false);
    if (AttributeEquals(attributes, "font_style", "italic"))
        description.SetItalic(true);
    else if (AttributeEquals(attributes, "font_style", "normal"))
        description.SetItalic(false);
    static const char* const kQualities[] = {"default", "anti_alias", "cleartype", "no_anti_alias"};
    for (int quality = 0; quality < 4; ++quality)
        if (AttributeEquals(attributes, "font_quality", kQualities[quality]))
            description.SetQuality(quality);
    if (attributes.GetValue("font_escapement") != nullptr)
        description.SetEscapement(GetFloatAttribute(attributes, "font_escapement", 0.0f));
}

void CSkinUIElementsHandler::PushFontAndTextColor(const IConstNamedAttributes& attributes, bool fromDefaultFont)
{
    auto font = std::make_unique<Graphics::CSharedFont>(GetCurrentFont());
    if (fromDefaultFont)
        font->Assign(Graphics::GetDefaultFontDescription());
    ReadFontAttributes(*font, attributes);
    m_fonts.push_back(std::move(font));
    m_textColors.push_back(GetColorAttribute(attributes, "text_color", GetCurrentTextColor()));
}

void CSkinUIElementsHandler::ReadTooltipAttributes(GUI::Widgets::CTooltipBase& tooltip,
                                                   const IConstNamedAttributes& attributes)
{
    tooltip.SetBackgroundColor(GetColorAttribute(attributes, "background_color", tooltip.GetBackgroundColor()));
    tooltip.SetTextColor(GetColorAttribute(attributes, "text_color", tooltip.GetTextColor()));
    tooltip.SetShowDelay(GetIntAttribute(attributes, "delay_ms", -1));
    tooltip.SetShowTime(GetIntAttribute(attributes, "show_time_ms", -1));
    tooltip.SetShowOnClick(AttributeEquals(attributes, "show_on_click", "true"));
    if (!m_tooltipBaseFont)
        m_tooltipBaseFont = std::make_unique<Graphics::CFont>(Graphics::GetDefaultFontDescription());
    Graphics::CSharedFont font(Graphics::CFontManager::GetInstance(), *m_tooltipBaseFont);
    ReadFontAttributes(font, attributes);
    tooltip.SetFont(font);
}

bool CSkinUIElementsHandler::PublishPushedState(CPushableWidgetState& state, const IConstNamedAttributes& attributes)
{
    CSkinModelPropertySink sink(GetSkinModel());
    DataModel::PublishPushedState(sink, attributes.GetValue("id"), state);
    return sink.AllAccepted();
}

int CSkinUIElementsHandler::ReadDrawStyle(const IConstNamedAttributes& attributes, const char* prefix)
{
    const std::string name = std::string(prefix != nullptr ? prefix : "") + "draw_style";
    if (AttributeEquals(attributes, name.c_str(), "points"))
        return 0;
    if (AttributeEquals(attributes, name.c_str(), "wireframe"))
        return 1;
    return 2;
}

int CSkinUIElementsHandler::ReadPenStyle(const IConstNamedAttributes& attributes, const char* name)
{
    static const char* const kStyles[] = {"dash", "dot", "dash_dot", "dash_dot_dot"};
    for (int style = 0; style < 4; ++style)
        if (AttributeEquals(attributes, name, kStyles[style]))
            return style + 1;
    return 0;
}

bool CSkinUIElementsHandler::IsBarGraphStyle(const IConstNamedAttributes& attributes, const char* name)
{
    return AttributeEquals(attributes, name, "bargraph");
}

bool CSkinUIElementsHandler::IsCurveStyle(const IConstNamedAttributes& attributes, const char* name)
{
    return AttributeEquals(attributes, name, "curve");
}

int CSkinUIElementsHandler::ReadResetModifierKey(const IConstNamedAttributes& attributes)
{
    return AttributeEquals(attributes, "reset_modifier_key", "ctrl") ? 2 : 0;
}

} // namespace Velto::AppEngine
