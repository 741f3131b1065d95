#pragma once

// Pictures of the plug-in's resource file shared between the views that show them: one loaded
// copy per resource ID, counted by its users and deleted with the last of them.

#include <vector>

#include "platform/carbon/QuickDraw.h"

class CCachedPicture
{
public:
    CCachedPicture() = default;
    virtual ~CCachedPicture();
    CCachedPicture(const CCachedPicture&) = delete;
    CCachedPicture& operator=(const CCachedPicture&) = delete;

    virtual void Draw(const Rect& rect);

    // Replaces the picture by the 'PICT' resource; a missing one leaves it empty with ID -1.
    void Load(SInt16 id);
    PicHandle GetPicture() const { return m_picture; }
    SInt16 GetPictureID() const { return m_pictureID; }
    SInt16 GetUseCount() const { return m_useCount; }
    SInt16 Retain() { return ++m_useCount; }
    SInt16 ReleaseUse()
    {
        if (m_useCount > 0)
        {
            --m_useCount;
        }
        return m_useCount;
    }

private:
    PicHandle m_picture = nullptr;
    SInt16 m_pictureID = -1;
    SInt16 m_useCount = 0;
};

class CCachedPictureManager
{
public:
    CCachedPictureManager() = default;
    virtual ~CCachedPictureManager();
    CCachedPictureManager(const CCachedPictureManager&) = delete;
    CCachedPictureManager& operator=(const CCachedPictureManager&) = delete;

    // The entry for the ID, counted as one more use; a new, empty entry when none was loaded
    // under the ID yet (the caller loads it).
    virtual CCachedPicture* Acquire(SInt16 id);
    virtual void Release(CCachedPicture* picture);
    virtual SInt16 GetCount() const;
    CCachedPicture* Find(SInt16 id) const;

private:
    std::vector<CCachedPicture*>* m_entries = nullptr;
};
