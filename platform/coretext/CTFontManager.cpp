// Font files registered for the process: fontconfig's application fonts of the current
// configuration. Fontconfig removes application fonts only all at once, so the registered files
// are counted here and the survivors are added back after an unregister. Pango caches what it
// found per family; its font map is told after every change so that the next layout sees it.

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/coretext/CoreText.h"

namespace
{

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, int>& RegisteredFiles()
{
    static std::map<std::string, int> files;
    return files;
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
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto found = RegisteredFiles().find(path);
    if (found != RegisteredFiles().end())
    {
        ++found->second;
        return true;
    }
    if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str())))
        return false;
    RegisteredFiles()[path] = 1;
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
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto found = RegisteredFiles().find(path);
    if (found == RegisteredFiles().end())
        return false;
    if (--found->second > 0)
        return true;
    RegisteredFiles().erase(found);
    FcConfig* config = FcConfigGetCurrent();
    FcConfigAppFontClear(config);
    for (const auto& [other, count] : RegisteredFiles())
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(other.c_str()));
    TellPango();
    return true;
}
