/*
 * Keeps one loaded picture per resource ID for several users. A user acquires an entry from the
 * manager, loads it if it is new, draws it, and hands it back through the manager, which deletes
 * the entry when its use count reaches zero. The manager finds entries by the ID that loading gave
 * them, so a new entry has to be loaded before the next request for the same ID can share it.
 */
#include "protools/library/views/CachedPicture.h"

#include <algorithm>

#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacResources.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/ViewServices.h"

CCachedPicture::~CCachedPicture()
{
    if (m_picture != nullptr)
    {
        KillPicture(m_picture);
    }
}

void CCachedPicture::Draw(const Rect& rect)
{
    if (m_picture != nullptr)
    {
        DrawPicture(m_picture, &rect);
    }
}

void CCachedPicture::Load(SInt16 id)
{
    if (m_picture != nullptr)
    {
        KillPicture(m_picture);
        m_picture = nullptr;
    }
    Handle resource = nullptr;
    {
        CViewResourceScope resources;
        resource = Get1Resource(FourCC("PICT"), id);
        if (resource != nullptr)
        {
            // A detached handle no longer belongs to the Resource Manager, so the entry owns it
            // and may later dispose of it with KillPicture.
            DetachResource(resource);
        }
    }
    m_picture = reinterpret_cast<PicHandle>(resource);
    // After a failed load of 128 the ID is -1, so a later search for 128 passes this entry by.
    m_pictureID = resource != nullptr ? id : SInt16{-1};
}

// Deletes entries whatever their use count, so pointers from Acquire must not be used after this.
CCachedPictureManager::~CCachedPictureManager()
{
    if (m_entries != nullptr)
    {
        for (CCachedPicture* entry : *m_entries)
        {
            delete entry;
        }
        delete m_entries;
    }
}

CCachedPicture* CCachedPictureManager::Acquire(SInt16 id)
{
    if (m_entries == nullptr)
    {
        m_entries = new std::vector<CCachedPicture*>;
    }
    CCachedPicture* entry = Find(id);
    if (entry == nullptr)
    {
        entry = ThrowIfNull(new CCachedPicture);
        m_entries->push_back(entry);
    }
    entry->Retain();
    return entry;
}

void CCachedPictureManager::Release(CCachedPicture* picture)
{
    if (m_entries == nullptr)
    {
        return;
    }
    // The pointer is looked up before it is dereferenced; one that is not in the list is ignored.
    const auto found = std::find(m_entries->begin(), m_entries->end(), picture);
    if (found == m_entries->end())
    {
        return;
    }
    if (picture->ReleaseUse() == 0)
    {
        m_entries->erase(found);
        delete picture;
    }
}

SInt16 CCachedPictureManager::GetCount() const
{
    return m_entries != nullptr ? static_cast<SInt16>(m_entries->size()) : SInt16{0};
}

CCachedPicture* CCachedPictureManager::Find(SInt16 id) const
{
    if (m_entries == nullptr)
    {
        return nullptr;
    }
    for (CCachedPicture* entry : *m_entries)
    {
        if (entry->GetPictureID() == id)
        {
            return entry;
        }
    }
    return nullptr;
}
