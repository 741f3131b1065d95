/*
 * Answers image and mask requests from two maps and fills them on a miss. Plain images go through
 * FindImage, which asks the reader that is set or else LoadImage; combined images and masks are
 * made from those images and stored under keys of their own. The map and the caller hold separate
 * handles, so a reference count of 1 means that only the map is left, which is what a partial
 * Clear looks for.
 */
#include "graphics/GraphicResourcesManager.h"

#include <memory>
#include <utility>

#include "graphics/Bitmap.h"
#include "graphics/Image.h"
#include "graphics/ImageFiles.h"

namespace Velto::Graphics
{

using Velto::Core::C2DPoint;

namespace
{

bool IsEmpty(const char* text)
{
    return text == nullptr || *text == '\0';
}

void SetFlag(bool* flag, bool value)
{
    if (flag != nullptr)
        *flag = value;
}

// Null passes through, so that a failed load can be stored as a null entry.
ISharedImage* ShareOf(ISharedImage* image)
{
    return image != nullptr ? image->Share() : nullptr;
}

} // namespace

CGraphicResourcesManager::~CGraphicResourcesManager()
{
    Clear(true);
}

IImageFileReader* CGraphicResourcesManager::SetImageFileReader(IImageFileReader* reader)
{
    return std::exchange(m_reader, reader);
}

ISharedImage* CGraphicResourcesManager::GetImage(const char* path, bool* hasAlpha)
{
    // The flag ends here: the caller gets null for a refused file and for an unreadable one alike.
    bool remembered = true;
    return FindImage(path, hasAlpha, remembered);
}

ISharedImage* CGraphicResourcesManager::FindImage(const char* path, bool* hasAlpha, bool& remembered)
{
    // Stays true for an empty path, a cache hit and a direct load; only the reader can turn it to
    // false.
    remembered = true;
    SetFlag(hasAlpha, false);
    if (IsEmpty(path))
        return nullptr;
    auto found = m_images.find(path);
    if (found != m_images.end())
    {
        SetFlag(hasAlpha, found->second.hasAlpha);
        return ShareOf(found->second.image);
    }
    bool alpha = false;
    ISharedImage* image = m_reader != nullptr ? m_reader->ReadImage(path, &alpha, remembered) : LoadImage(path, &alpha);
    // A reader may set the flag and then fail; a null image must be neither stored nor reported as
    // having alpha.
    if (image == nullptr)
        alpha = false;
    // The map gets a share of its own and the caller keeps the first handle, so each side deletes
    // exactly one.
    if (remembered)
        m_images.emplace(path, CImageEntry{ShareOf(image), alpha});
    SetFlag(hasAlpha, alpha);
    return image;
}

ISharedImage* CGraphicResourcesManager::GetCombinedImage(const char* path, const char* maskPath,
                                                         bool* hasAlpha)
{
    if (IsEmpty(maskPath))
        return GetImage(path, hasAlpha);
    if (IsEmpty(path))
        return nullptr;
    // For "a.png" and "m.png" the key is "a.png<+>m.png", kept in the same map as the plain paths.
    const std::string key = std::string(path) + "<+>" + maskPath;
    auto found = m_images.find(key);
    if (found != m_images.end())
    {
        SetFlag(hasAlpha, found->second.hasAlpha);
        return ShareOf(found->second.image);
    }
    bool alpha = false;
    bool remembered = true;
    ISharedImage* result = FindImage(path, &alpha, remembered);
    // A refusal must not leave a null under the combined key, where it would answer later calls.
    // An unreadable file goes on and is stored as null below.
    if (result == nullptr && !remembered)
        return nullptr;
    if (result != nullptr)
    {
        std::unique_ptr<ISharedImage> mask(GetImage(maskPath, nullptr));
        if (mask == nullptr)
        {
            SetFlag(hasAlpha, alpha);
            return result;
        }
        // Takes the plain handle, because result is about to be overwritten and the handle would
        // leak.
        std::unique_ptr<ISharedImage> image(result);
        result = CombineImageWithMask(*image, *mask);
        alpha = true;
    }
    m_images.emplace(key, CImageEntry{ShareOf(result), alpha});
    SetFlag(hasAlpha, alpha);
    return result;
}

ISharedBitmap* CGraphicResourcesManager::GetMaskBitmap(const char* path)
{
    if (IsEmpty(path))
        return nullptr;
    auto found = m_masks.find(path);
    if (found != m_masks.end())
        return found->second->Share();
    std::unique_ptr<ISharedImage> image(GetImage(path, nullptr));
    // No mask entry is made for a missing image, so the next call asks GetImage again.
    if (image == nullptr)
        return nullptr;
    auto* mask = new CDIBBitmap(image->GetSize(), 8);
    DrawImageOnBitmap(*image, *mask, C2DPoint(0, 0));
    m_masks.emplace(path, mask->Share());
    return mask;
}

ISharedBitmap* CGraphicResourcesManager::GetAlphaMask(const char* path)
{
    if (IsEmpty(path))
        return nullptr;
    // The suffix keeps this mask apart from the grey one of the same file: "a.png" and
    // "a.png:alpha" are two entries of m_masks.
    const std::string key = std::string(path) + ":alpha";
    auto found = m_masks.find(key);
    if (found != m_masks.end())
        return found->second->Share();
    bool alpha = false;
    std::unique_ptr<ISharedImage> image(GetImage(path, &alpha));
    if (image == nullptr || !alpha)
        return nullptr;
    ISharedBitmap* mask = MakeAlphaMask(*image);
    m_masks.emplace(key, mask->Share());
    return mask;
}

void CGraphicResourcesManager::Clear(bool all)
{
    if (all)
    {
        // Deletes only the handles of the cache; an image that a caller still holds lives on
        // through the caller's own handle.
        for (auto& entry : m_masks)
            delete entry.second;
        m_masks.clear();
        for (auto& entry : m_images)
            delete entry.second.image;
        m_images.clear();
        return;
    }
    for (auto it = m_masks.begin(); it != m_masks.end();)
    {
        if (it->second->GetRefCount() == 1)
        {
            delete it->second;
            // erase answers the next position, so the loop steps forward by itself only when the
            // entry stays.
            it = m_masks.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (auto it = m_images.begin(); it != m_images.end();)
    {
        // Unreadable files are stored as null, so the pointer is tested before its count is asked
        // for.
        if (it->second.image != nullptr && it->second.image->GetRefCount() == 1)
        {
            delete it->second.image;
            it = m_images.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// Only the combination stays out of the cache: both pictures come through GetImage, which may
// store them.
ISharedImage* CGraphicResourcesManager::CombineImages(const char* path, const char* maskPath,
                                                      bool& maskMissing, bool* hasAlpha)
{
    maskMissing = false;
    bool alpha = false;
    ISharedImage* image = GetImage(path, &alpha);
    std::unique_ptr<ISharedImage> mask(GetImage(maskPath, nullptr));
    if (image != nullptr && mask != nullptr)
    {
        std::unique_ptr<ISharedImage> plain(image);
        image = CombineImageWithMask(*plain, *mask);
        alpha = true;
    }
    else if (image != nullptr)
    {
        // Reported only when there is an image to show without its mask; if the image itself is
        // missing, the flag stays false.
        maskMissing = true;
    }
    SetFlag(hasAlpha, alpha);
    return image;
}

ISharedImage* CGraphicResourcesManager::LoadImage(const char* path, bool* hasAlpha)
{
    CGImageRef native = LoadNativeImage(path, hasAlpha);
    return native != nullptr ? new CSharedImage(native) : nullptr;
}

// Reads both files directly, past the cache and the reader. Without a mask the plain image is
// returned with its own alpha flag.
ISharedImage* CGraphicResourcesManager::LoadCombinedImage(const char* path, const char* maskPath,
                                                          bool* hasAlpha)
{
    bool alpha = false;
    ISharedImage* image = LoadImage(path, &alpha);
    std::unique_ptr<ISharedImage> mask(LoadImage(maskPath, nullptr));
    if (image != nullptr && mask != nullptr)
    {
        std::unique_ptr<ISharedImage> plain(image);
        image = CombineImageWithMask(*plain, *mask);
        alpha = true;
    }
    SetFlag(hasAlpha, image != nullptr && alpha);
    return image;
}

} // namespace Velto::Graphics
