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
#include <cstdlib>
#include <cstring>
#include <string>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

// A font size: a decimal integer, which a sign before it makes a change of the inherited size and
// a percent sign after it a share of it ("12", "+2", "-20", "120%"); text after the number is
// passed over ("12pt" is 12, "12.5%" 12 percent), as skins have always been read. False when the
// text starts with no number, or with one whose reading would stop inside what it writes as one
// ("1e3", "0x10").
bool ReadSize(const char* text, long& number, bool& hasSign, bool& hasPercent)
{
    if (text == nullptr)
        return false;
    std::int32_t value = 0;
    const Containers::ENumberForm form = Containers::ReadIntegerForm(text, value);
    if (form != Containers::ENumberForm::kWhole && form != Containers::ENumberForm::kLeading)
        return false;
    // Font sizes are small; a huge value is refused rather than overflowing the arithmetic.
    if (value > 100000 || value < -100000)
        return false;
    number = value;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (space(*text))
        ++text;
    hasSign = *text == '+' || *text == '-';
    hasPercent = std::strchr(text, '%') != nullptr;
    return true;
}

int Scaled(int base, long number)
{
    return static_cast<int>(static_cast<long long>(base) * number / 100);
}

} // namespace

void CSkinUIElementsHandler::ReadFontAttributes(Graphics::IFontDescription& description,
                                                const IConstNamedAttributes& attributes,
                                                Core::IMessageLog* log, const char* element)
{
    if (const char* face = attributes.GetValue("font_face"))
        description.SetFaceName(face);

    const auto warn = [&](const std::string& text)
    {
        if (log != nullptr)
            log->Log(Core::kSeverityWarning,
                     (std::string(element != nullptr ? element : "") + ": " + text).c_str(), 0);
    };
    // Reads one size attribute; false (reported) when it is there in no form of a font size.
    const auto read = [&](const char* name, long& number, bool& sign, bool& percent)
    {
        const char* text = attributes.GetValue(name);
        if (text == nullptr || ReadSize(text, number, sign, percent))
            return text != nullptr;
        if (*text != '\0')
            warn(std::string(name) + "=\"" + std::string(text).substr(0, 64) +
                 "\" is not a font size (n, +n, -n or n%); it is left out.");
        return false;
    };
    // Relative sizes grow from element to element: what an attribute makes of the inherited size
    // is kept within the skins' bound, and said so as an absolute size beyond it is.
    const auto bound = [&](const char* name, int size)
    {
        const int bounded = std::clamp(size, -kMaxSkinFontSize, kMaxSkinFontSize);
        if (bounded != size)
            warn(std::string(name) + "=\"" + attributes.GetValue(name) + "\" makes a font of " +
                 std::to_string(size) + " pixels, beyond the limit of " + std::to_string(kMaxSkinFontSize) +
                 " pixels; " + std::to_string(bounded) + " is used.");
        return bounded;
    };

    long n = 0;
    bool sign = false;
    bool percent = false;
    if (read("font_size", n, sign, percent))
    {
        const int height = description.GetHeight();
        const int width = description.GetWidth();
        if (sign)
        {
            description.SetHeight(bound("font_size", std::max(0, static_cast<int>(height + n))));
            description.SetWidth(0);
        }
        else if (percent)
        {
            description.SetHeight(bound("font_size", Scaled(height, n)));
            description.SetWidth(bound("font_size", Scaled(width, n)));
        }
        else
        {
            description.SetHeight(bound("font_size", static_cast<int>(n)));
            description.SetWidth(0);
        }
    }
    if (read("font_height", n, sign, percent))
    {
        const int height = description.GetHeight();
        const int value = percent ? Scaled(height, n) : static_cast<int>(n);
        description.SetHeight(bound("font_height", sign ? height + value : value));
    }
    if (read("font_width", n, sign, percent))
    {
        const int width = description.GetWidth();
        const int value = percent ? Scaled(width, n) : static_cast<int>(n);
        description.SetWidth(bound("font_width", sign ? width + value : value));
    }
    // A description inherited from outside the skin's reading is brought within the bound too.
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
    ReadFontAttributes(*font, attributes, GetMessageLog(), FontElement());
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
    ReadFontAttributes(font, attributes, GetMessageLog(), FontElement());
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
