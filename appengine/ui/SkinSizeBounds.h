#pragma once

// The bounds of a skin's geometry: no size, position, margin, spacing or offset beyond 16,384
// pixels, no surface (an element's size, the skin's window) of more than 2^25 pixels, what the
// largest screens show, and no font beyond 1,000 pixels. A skin may come from anywhere, and a size
// of a billion pixels would become a window and a drawing surface of that size (and overflow the
// layout's sums), while 16,384 pixels a side still make a gigabyte a surface; so the numbers an
// element gives are bounded before the element reads them, each change reported in the load
// report.
//
// Threads: the thread that loads the skin.

#include "core/Geometry.h"
#include "core/NamedAttributes.h"

#include <cstdint>

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::AppEngine
{

inline constexpr int kMaxSkinPixels = 16384;
inline constexpr std::int64_t kMaxSkinArea = std::int64_t{1} << 25;
inline constexpr int kMaxSkinFontSize = 1000;

// The size within the area bound: both sides shrunk by one factor, so that the shape stays as
// whole pixels allow; unchanged when it is within the bound (negative sides count as 0).
Core::C2DSize BoundSkinArea(const Core::C2DSize& size);

// What a negative size (below -1, which stands for none) becomes: 0 for an element, nothing for
// the skin's root, whose size then follows its content.
enum class ENegativeSize
{
    kZero,
    kLeftOut,
};

// A size given as a share of the container: text that ends with percent signs and starts with a
// number ("50%", "50%%", spaces around it aside); ratio receives the number / 100. Text between the
// number and the percent signs ("50abc%") is passed over, and trailingText (may be null) says so.
// False for any other form, and for a number misread ("1,5%").
bool ReadSizeRatio(const char* text, double& ratio, bool* trailingText = nullptr);

// The element's reading of its attributes as numbers: inside it, an integer reader given "width"
// or "height" as a share of the container ("50%", "1e2%") takes its number as before, without a
// word, since the layout reads the share itself; everything else, "50abc%" included, goes on to
// the scope that was in force.
class CSkinElementNumbers final : public Containers::INumberAttributeObserver
{
public:
    CSkinElementNumbers() : m_outer(Containers::GetNumberAttributeObserver()), m_scope(*this) {}
    bool OnNotANumber(const char* name, const char* value, Containers::ENumberKind kind) override;
    void OnTrailingText(const char* name, const char* value, Containers::ENumberKind kind) override;

private:
    Containers::INumberAttributeObserver* m_outer;
    Containers::CWholeNumberScope m_scope;
};

// When an attribute of the element lies beyond the bounds: `bounded` receives every attribute,
// the numbers beyond the bounds brought to the bound, a warning for each goes to the log (may be
// null), and the answer is true. False when all lie within the bounds (`bounded` is not touched).
bool BoundSkinGeometry(const char* element, const Containers::IConstNamedAttributes& attributes,
                       Containers::CNamedAttributes& bounded, Core::IMessageLog* log,
                       ENegativeSize negative = ENegativeSize::kZero);

} // namespace Velto::AppEngine
