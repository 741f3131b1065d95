#include "appengine/ui/SkinSizeBounds.h"

#include "core/CharString.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"

#include <cstdint>
#include <cstdlib>
#include <string>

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

// The change one attribute needs, if any.
bool Check(const char* element, const SBounded& entry, const char* text, ENegativeSize negative,
           SFinding& finding)
{
    if (text == nullptr)
        return false;
    std::int32_t number = 0;
    const int read = Core::ParseInteger(text, number, 10);
    if (read <= 0)
        return false;
    const bool font = entry.kind == EKind::kFont;
    const std::int32_t limit = font ? kMaxSkinFontSize : kMaxSkinPixels;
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
    // The bound with the sign and whatever followed the number ("%", a unit) kept.
    finding.value = (number < 0 ? "-" : "") + std::to_string(limit) + (text + read);
    finding.message = std::string(element) + ": " + quoted + " is beyond the limit of " +
                      std::to_string(limit) + " pixels; " + finding.value + " is used.";
    return true;
}

} // namespace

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
    return copied;
}

} // namespace Velto::AppEngine
