/*
 * Lets several cursor objects share one counted record that holds the native cursor. A new record
 * starts at a count of 1 and a clone adds 1. Destroying, replacing or detaching goes through
 * ReleaseRecord, where the last holder releases the native cursor and deletes the record.
 */
#include "gui/Cursor.h"

#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/AppKit.h"

namespace Velto::GUI
{

CCursor::CCursor(NSCursor* cursor) : m_record(new CRecord)
{
    m_record->cursor = cursor;
}

CCursor::CCursor(CRecord& shared) : m_record(&shared)
{
    ++m_record->count;
    m_record->changed.Notify();
}

CCursor* CCursor::CreateFromFile(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    NSCursor* native = OSXGUIUtils::LoadCustomCursor(path);
    return native != nullptr ? new CCursor(native) : nullptr;
}

CCursor* CCursor::CreateStandard(int kind)
{
    NSCursor* native = OSXGUIUtils::CreateSystemCursor(kind);
    return native != nullptr ? new CCursor(native) : nullptr;
}

CCursor::~CCursor()
{
    ReleaseRecord();
}

void CCursor::ReleaseRecord()
{
    if (m_record == nullptr)
        return;
    CRecord* record = m_record;
    // The member is cleared and the count lowered before the listeners run, so they see the new
    // state. The record must outlast Notify, because the event lives inside it.
    m_record = nullptr;
    --record->count;
    record->changed.Notify();
    if (record->count == 0)
    {
        if (record->cursor != nullptr)
            record->cursor->release();
        delete record;
    }
}

NSCursor* CCursor::GetNativeCursor() const
{
    return m_record != nullptr ? m_record->cursor : nullptr;
}

ICursor* CCursor::Clone() const
{
    if (m_record == nullptr)
        return new CCursor(static_cast<NSCursor*>(nullptr));
    return new CCursor(*m_record);
}

void CCursor::SetNativeCursor(NSCursor* cursor)
{
    // Leaving the record instead of writing into it keeps clones on the old cursor.
    ReleaseRecord();
    m_record = new CRecord;
    m_record->cursor = cursor;
}

int CCursor::GetShareCount() const
{
    return m_record != nullptr ? m_record->count : 0;
}

NSCursor* CCursorAdapter::DetachNativeCursor()
{
    if (m_record == nullptr)
        return nullptr;
    NSCursor* cursor = m_record->cursor;
    // Cleared first, so that ReleaseRecord finds nothing to release and the retain passes to the
    // caller. Clones still on this record then report null.
    m_record->cursor = nullptr;
    ReleaseRecord();
    return cursor;
}

} // namespace Velto::GUI
