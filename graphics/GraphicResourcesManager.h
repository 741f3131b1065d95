#pragma once

// The cache of pictures that skins name by file path: images (by path), images combined with a
// mask image (path "<+>" mask path), grey hit-test masks (by path) and grey masks of an image's
// alpha (path ":alpha"). Each file is decoded once however many widgets, skins and plug-in
// instances show it. Keys are compared exactly (case counts). Every handle returned is a new
// share that the caller deletes; the cache keeps a share of its own. A file that fails to load is
// remembered as null and not read again until a full clear. Files missing from the cache are read
// by the image reader that is set, else straight from the file; a file the reader refuses to read
// (for a reason of its own, not the file's) is not remembered. GUI thread only: nothing is locked.

#include <cstddef>
#include <string>
#include <utility>

#include <boost/unordered_map.hpp>

#include "core/StringHash.h"

namespace Velto::Graphics
{

class ISharedBitmap;
class ISharedImage;

class IImageFileReader
{
public:
    // A new image or null. remember: false when the file was refused rather than found unreadable,
    // so that the answer is not kept for whoever asks next.
    virtual ISharedImage* ReadImage(const char* path, bool* hasAlpha, bool& remember) = 0;

protected:
    ~IImageFileReader() = default;
};

class CGraphicResourcesManager
{
public:
    CGraphicResourcesManager() = default;
    virtual ~CGraphicResourcesManager();
    CGraphicResourcesManager(const CGraphicResourcesManager&) = delete;
    CGraphicResourcesManager& operator=(const CGraphicResourcesManager&) = delete;

    // The has-alpha flag, when asked for, receives the image's (false for no image).
    ISharedImage* GetImage(const char* path, bool* hasAlpha);
    // A null or empty mask path is GetImage. A mask image that cannot be had gives the plain image
    // and caches no combination, so a later call tries again.
    ISharedImage* GetCombinedImage(const char* path, const char* maskPath, bool* hasAlpha);
    // The image as an 8-bit grey mask.
    ISharedBitmap* GetMaskBitmap(const char* path);
    // The image's alpha as an 8-bit grey mask; null (and nothing cached) for an image without alpha.
    ISharedBitmap* GetAlphaMask(const char* path);
    // all: empties both maps. Otherwise drops only the entries nobody else holds (the null entries
    // of unreadable files stay).
    void Clear(bool all);

    // Uncached forms.
    ISharedImage* CombineImages(const char* path, const char* maskPath, bool& maskMissing, bool* hasAlpha);
    static ISharedImage* LoadImage(const char* path, bool* hasAlpha);
    static ISharedImage* LoadCombinedImage(const char* path, const char* maskPath, bool* hasAlpha);

    // Borrowed; null reads files straight. Answers the previous reader.
    IImageFileReader* SetImageFileReader(IImageFileReader* reader);

    std::size_t GetImageEntryCount() const { return m_images.size(); }
    std::size_t GetMaskEntryCount() const { return m_masks.size(); }

private:
    struct CKeyHash
    {
        std::size_t operator()(const std::string& key) const noexcept
        {
            return Velto::CoreUtilities::Fnv1a32(key.c_str());
        }
    };
    struct CImageEntry
    {
        ISharedImage* image;
        bool hasAlpha;
    };

    // The image under the path from the cache or read now; remembered is false for a refusal.
    ISharedImage* FindImage(const char* path, bool* hasAlpha, bool& remembered);

    IImageFileReader* m_reader = nullptr;
    boost::unordered_map<std::string, ISharedBitmap*, CKeyHash> m_masks;
    boost::unordered_map<std::string, CImageEntry, CKeyHash> m_images;
};

} // namespace Velto::Graphics
