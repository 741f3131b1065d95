// Font files registered for the process: fontconfig's application fonts of the current
// configuration. Fontconfig removes application fonts only all at once, so the registered files
// are counted here and the survivors are added back after an unregister. Pango caches what it
// found per family; its font map is told after every change so that the next layout sees it.
//
// A font file's name may come from a document (a skin): it is opened here without waiting, only a
// regular file is taken, and fontconfig is handed the file that was opened ("/proc/self/fd/<n>",
// kept open while the font is registered) rather than the name, which could name something else
// by the time fontconfig or FreeType opened it. A file is known by its device and inode, so two
// names of one file (the second being such a descriptor name) register it once.

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <unistd.h>

#include "core/RegularFile.h"
#include "platform/coretext/CoreText.h"

namespace
{

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

using CFileKey = std::pair<dev_t, ino_t>;

struct SRegisteredFile
{
    int fd = -1; // the opened file, whose descriptor name fontconfig was given
    int count = 0;
};

std::map<CFileKey, SRegisteredFile>& RegisteredFiles()
{
    static std::map<CFileKey, SRegisteredFile> files;
    return files;
}

std::string DescriptorName(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

bool AddToFontconfig(FcConfig* config, int fd)
{
    const std::string name = DescriptorName(fd);
    return FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(name.c_str())) != FcFalse;
}

bool PathOf(CFURLRef url, std::string& path)
{
    if (url == nullptr)
        return false;
    std::uint8_t buffer[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof(buffer)))
        return false;
    path = reinterpret_cast<const char*>(buffer);
    return !path.empty();
}

void TellPango()
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map))
        pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
}

} // namespace

extern "C" Boolean CTFontManagerRegisterFontsForURL(CFURLRef fontURL, CTFontManagerScope scope, CFErrorRef* error)
{
    if (error != nullptr)
        *error = nullptr;
    std::string path;
    if (scope != kCTFontManagerScopeProcess || !PathOf(fontURL, path))
        return false;
    struct stat info
    {
    };
    const int fd = Velto::System::OpenRegularFile(path.c_str(), nullptr, &info);
    if (fd < 0)
        return false;
    std::lock_guard<std::mutex> guard(RegistryLock());
    const CFileKey key{info.st_dev, info.st_ino};
    auto found = RegisteredFiles().find(key);
    if (found != RegisteredFiles().end())
    {
        ::close(fd);
        ++found->second.count;
        return true;
    }
    if (!AddToFontconfig(FcConfigGetCurrent(), fd))
    {
        ::close(fd);
        return false;
    }
    RegisteredFiles()[key] = SRegisteredFile{fd, 1};
    TellPango();
    return true;
}

extern "C" Boolean CTFontManagerUnregisterFontsForURL(CFURLRef fontURL, CTFontManagerScope scope, CFErrorRef* error)
{
    if (error != nullptr)
        *error = nullptr;
    std::string path;
    if (scope != kCTFontManagerScopeProcess || !PathOf(fontURL, path))
        return false;
    struct stat info
    {
    };
    const int fd = Velto::System::OpenRegularFile(path.c_str(), nullptr, &info);
    if (fd < 0)
        return false;
    ::close(fd);
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto found = RegisteredFiles().find(CFileKey{info.st_dev, info.st_ino});
    if (found == RegisteredFiles().end())
        return false;
    if (--found->second.count > 0)
        return true;
    const int registered = found->second.fd;
    RegisteredFiles().erase(found);
    FcConfig* config = FcConfigGetCurrent();
    FcConfigAppFontClear(config);
    for (const auto& [other, file] : RegisteredFiles())
        AddToFontconfig(config, file.fd);
    // Only now: fontconfig no longer names the descriptor.
    ::close(registered);
    TellPango();
    return true;
}
