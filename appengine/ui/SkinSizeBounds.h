#pragma once

// The bounds of a skin's geometry: no size, position, margin, spacing or offset beyond 16,384
// pixels, and no font beyond 1,000 pixels. A skin may come from anywhere, and a size of a billion
// pixels would become a window and a drawing surface of that size (and overflow the layout's
// sums); so the numbers an element gives are bounded before the element reads them, each change
// reported in the load report.
//
// Threads: the thread that loads the skin.

namespace Velto::Containers
{
class IConstNamedAttributes;
class CNamedAttributes;
} // namespace Velto::Containers

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::AppEngine
{

inline constexpr int kMaxSkinPixels = 16384;
inline constexpr int kMaxSkinFontSize = 1000;

// What a negative size (below -1, which stands for none) becomes: 0 for an element, nothing for
// the skin's root, whose size then follows its content.
enum class ENegativeSize
{
    kZero,
    kLeftOut,
};

// When an attribute of the element lies beyond the bounds: `bounded` receives every attribute,
// the numbers beyond the bounds brought to the bound, a warning for each goes to the log (may be
// null), and the answer is true. False when all lie within the bounds (`bounded` is not touched).
bool BoundSkinGeometry(const char* element, const Containers::IConstNamedAttributes& attributes,
                       Containers::CNamedAttributes& bounded, Core::IMessageLog* log,
                       ENegativeSize negative = ENegativeSize::kZero);

} // namespace Velto::AppEngine
