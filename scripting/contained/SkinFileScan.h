#pragma once

// Whether a skin file that may load soon names what a helper process will be needed for (the
// script checker for scripts, the renderer for 3D views), so that the helper starts before the
// skin loads: the file's first kSkinScanBytes are read, without waiting on it (a skin is a
// document from anywhere: a pipe, say), and looked through for the texts given. A guess, never a
// verdict: a skin it misses starts its helper as it loads.
//
// Threads: any.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Velto::Containment
{

inline constexpr std::size_t kSkinScanBytes = std::size_t{1} << 20;

bool SkinFileNames(const std::string& path, std::initializer_list<std::string_view> texts);

// The same look for the first `tag` ("<VIEW_3D") in the file: true when there is one, with the
// whole numbers its "width" and "height" attributes give (0 for one that is missing, or not a
// plain number: a define, a formula, a number beyond 65535).
bool SkinFileFirstTagSize(const std::string& path, std::string_view tag, unsigned& width, unsigned& height);

} // namespace Velto::Containment
