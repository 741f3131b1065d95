#pragma once

// A file of a test's own with the bytes of a built one: a hard link where the file system allows
// it (the built bundles and programs are large), a copy where it does not. The temporary folder
// may lie on another file system than the build (a tmpfs /tmp, or TMPDIR elsewhere), and a link
// across file systems is refused.

#include <filesystem>
#include <system_error>

namespace TessellarTest
{

// Throws std::filesystem::filesystem_error when neither can be made.
inline void LinkOrCopyFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code linked;
    std::filesystem::create_hard_link(from, to, linked);
    if (linked)
        std::filesystem::copy_file(from, to);
}

} // namespace TessellarTest
