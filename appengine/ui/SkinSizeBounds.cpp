#include "appengine/ui/SkinSizeBounds.h"

#include "core/CharString.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace Velto::AppEngine
{

namespace
{

enum class EKind
{
    kSize,   // a length: never negative
    kSigned, // a position, margin or offset: either side of zero
    kFont,   // pixels, also as "+n", "-n" or "n%"
};

struct SBounded
{
    const char* name;
    EKind kind;
};

constexpr SBounded kAttributes[] = {
    {"width", EKind::kSize},       {"height", EKind::kSize},       {"min_width", EKind::kSize},
    {"min_height", EKind::kSize},  {"max_width", EKind::kSize},    {"max_height", EKind::kSize},
    {"margin", EKind::kSigned},    {"h_margin", EKind::kSigned},   {"v_margin", EKind::kSigned},
    {"spacing", EKind::kSigned},   {"h_position", EKind::kSigned}, {"v_position", EKind::kSigned},
    {"h_offset", EKind::kSigned},  {"v_offset", EKind::kSigned},   {"font_size", EKind::kFont},
    {"font_height", EKind::kFont}, {"font_width", EKind::kFont},
};

struct SFinding
{
    const char* name;
    std::string value; // empty: left out
    std::string message;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool EndsWithPercent(const char* text)
{
    std::size_t length = std::strlen(text);
    while (length > 0 && IsSpace(text[length - 1]))
        --length;
    return length > 0 && text[length - 1] == '%';
}

// How many characters of `text` the element's integer reader takes as its number: a sign and
// decimal digits.
int IntegerLength(const char* text)
{
    int length = *text == '+' || *text == '-' ? 1 : 0;
    while (text[length] >= '0' && text[length] <= '9')
        ++length;
    return length;
}

// The change one attribute needs, if any. The value is read as the element reads it: a size, a
// position or a font size as an integer ("20000px" is 20000 to it, "12.5" is 12, "+500" a font
// grown by 500; "1e9" and "0x10" it refuses whatever their size, and reports), a share of the
// container ("50%", "1e2%") as the number it means in any notation, which the layout reads
// itself; a value that starts with no number, or one misread ("1,5"), is no number here, and the
// element's reader reports it.
bool Check(const char* element, const SBounded& entry, const char* text, ENegativeSize negative,
           SFinding& finding)
{
    if (text == nullptr)
        return false;
    const char* start = text;
    while (IsSpace(*start))
        ++start;
    double number = 0;
    int read = 0;
    Containers::ENumberForm form = Containers::ENumberForm::kNone;
    if (entry.kind == EKind::kFont || !EndsWithPercent(start))
    {
        std::int32_t whole = 0;
        form = Containers::ReadIntegerForm(start, whole);
        number = whole;
        read = IntegerLength(start);
    }
    else
    {
        read = Core::ParseDouble(start, number);
        double asRead = 0;
        form = Containers::ReadRealForm(start, asRead);
    }
    if (read <= 0 || form == Containers::ENumberForm::kNone || form == Containers::ENumberForm::kMisread)
        return false;
    std::string rest(start + read);
    while (!rest.empty() && IsSpace(rest.back()))
        rest.pop_back();
    const bool font = entry.kind == EKind::kFont;
    const double limit = font ? kMaxSkinFontSize : kMaxSkinPixels;
    const std::string quoted = std::string(entry.name) + "=\"" + text + "\"";
    finding.name = entry.name;
    if (entry.kind == EKind::kSize && number < -1)
    {
        if (negative == ENegativeSize::kZero)
            finding.value = "0";
        finding.message = std::string(element) + ": " + quoted + " is no size; " +
                          (finding.value.empty() ? std::string("it is left out.") : "0 is used.");
        return true;
    }
    if (number <= limit && number >= -limit)
        return false;
    // The bound with the sign (a font's "+" says it grows) and what followed the number kept.
    const char* sign = number < 0 ? "-" : font && *start == '+' ? "+" : "";
    finding.value = sign + std::to_string(static_cast<int>(limit)) + rest;
    finding.message = std::string(element) + ": " + quoted + " is beyond the limit of " +
                      std::to_string(static_cast<int>(limit)) + " pixels; " + finding.value + " is used.";
    return true;
}

// Sizes an element gives as a pair: their product is a surface.
constexpr std::pair<const char*, const char*> kAreas[] = {{"width", "height"}, {"min_width", "min_height"}};

// Brings the pair to the area bound, when both sides give the element's integer reader a number
// (whole, or followed by text it passes over: "8000px") and their product lies beyond it.
void CheckArea(const char* element, const std::pair<const char*, const char*>& pair,
               const Containers::IConstNamedAttributes& attributes, Containers::CNamedAttributes& bounded,
               bool& copied, Core::IMessageLog* log)
{
    const Containers::IConstNamedAttributes& current =
        copied ? static_cast<const Containers::IConstNamedAttributes&>(bounded) : attributes;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const auto taken = [](const char* text, std::int32_t& side)
    {
        const Containers::ENumberForm form = Containers::ReadIntegerForm(text, side);
        return form == Containers::ENumberForm::kWhole || form == Containers::ENumberForm::kLeading;
    };
    if (!taken(current.GetValue(pair.first), width) || !taken(current.GetValue(pair.second), height))
        return;
    const Core::C2DSize size(width, height);
    const Core::C2DSize within = BoundSkinArea(size);
    if (within == size)
        return;
    if (!copied)
    {
        bounded.Clear();
        bounded.CopyFrom(attributes);
        copied = true;
    }
    bounded.SetValue(pair.first, std::to_string(within.GetWidth()).c_str());
    bounded.SetValue(pair.second, std::to_string(within.GetHeight()).c_str());
    if (log != nullptr)
        log->Log(Core::kSeverityWarning,
                 (std::string(element) + ": " + pair.first + " x " + pair.second + " of " +
                  std::to_string(width) + " x " + std::to_string(height) + " pixels is beyond the limit of " +
                  std::to_string(kMaxSkinArea) + " pixels; " + std::to_string(within.GetWidth()) + " x " +
                  std::to_string(within.GetHeight()) + " is used.")
                     .c_str(),
                 0);
}

} // namespace

Core::C2DSize BoundSkinArea(const Core::C2DSize& size)
{
    const std::int64_t width = std::max(size.GetWidth(), 0);
    const std::int64_t height = std::max(size.GetHeight(), 0);
    if (width * height <= kMaxSkinArea)
        return size;
    const double factor = std::sqrt(static_cast<double>(kMaxSkinArea) / static_cast<double>(width * height));
    std::int64_t newWidth =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(width) * factor));
    std::int64_t newHeight =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(height) * factor));
    // A side of 1 pixel keeps the other at the bound; rounding never leaves the product above it.
    newWidth = std::min(newWidth, kMaxSkinArea / newHeight);
    newHeight = std::min(newHeight, kMaxSkinArea / newWidth);
    return Core::C2DSize(static_cast<int>(newWidth), static_cast<int>(newHeight));
}

bool ReadSizeRatio(const char* text, double& ratio, bool* trailingText)
{
    if (text == nullptr)
        return false;
    std::string number(text);
    while (!number.empty() && IsSpace(number.back()))
        number.pop_back();
    const std::size_t percent = number.find_last_not_of('%');
    if (percent == std::string::npos || percent + 1 == number.size())
        return false;
    number.erase(percent + 1);
    double value = 0;
    const Containers::ENumberForm form = Containers::ReadRealForm(number.c_str(), value);
    if (form != Containers::ENumberForm::kWhole && form != Containers::ENumberForm::kLeading)
        return false;
    ratio = value * 0.01;
    if (trailingText != nullptr)
        *trailingText = form == Containers::ENumberForm::kLeading;
    return true;
}

namespace
{

bool IsSizeName(const char* name)
{
    return std::strcmp(name, "width") == 0 || std::strcmp(name, "height") == 0;
}

} // namespace

bool CSkinElementNumbers::OnNotANumber(const char* name, const char* value, Containers::ENumberKind kind)
{
    double ratio = 0;
    if (kind == Containers::ENumberKind::kInteger && IsSizeName(name) && ReadSizeRatio(value, ratio))
        return false;
    return m_outer != nullptr && m_outer->OnNotANumber(name, value, kind);
}

void CSkinElementNumbers::OnTrailingText(const char* name, const char* value, Containers::ENumberKind kind)
{
    double ratio = 0;
    bool trailing = false;
    if (kind == Containers::ENumberKind::kInteger && IsSizeName(name) && ReadSizeRatio(value, ratio, &trailing) &&
        !trailing)
        return;
    if (m_outer != nullptr)
        m_outer->OnTrailingText(name, value, kind);
}

bool BoundSkinGeometry(const char* element, const Containers::IConstNamedAttributes& attributes,
                       Containers::CNamedAttributes& bounded, Core::IMessageLog* log, ENegativeSize negative)
{
    if (element == nullptr)
        element = "";
    bool copied = false;
    for (const SBounded& entry : kAttributes)
    {
        SFinding finding;
        if (!Check(element, entry, attributes.GetValue(entry.name), negative, finding))
            continue;
        if (!copied)
        {
            bounded.Clear();
            bounded.CopyFrom(attributes);
            copied = true;
        }
        if (finding.value.empty())
            bounded.RemoveValue(finding.name);
        else
            bounded.SetValue(finding.name, finding.value.c_str());
        if (log != nullptr)
            log->Log(Core::kSeverityWarning, finding.message.c_str(), 0);
    }
    for (const auto& pair : kAreas)
        CheckArea(element, pair, attributes, bounded, copied, log);
    return copied;
}

} // namespace Velto::AppEngine
