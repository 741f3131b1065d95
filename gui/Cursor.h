#pragma once

// A mouse cursor shape as the toolkit hands it around. Copies are cheap: they share one counted
// record holding the native cursor, which is released when the last copy goes. Main thread only.

#include "core/EventProvider.h"

class NSCursor;

namespace Velto::GUI
{

class ICursor
{
public:
    virtual NSCursor* GetNativeCursor() const = 0;
    // A new cursor on the same shape; the caller owns it.
    virtual ICursor* Clone() const = 0;
    virtual ~ICursor() = default;
    // Earlier copies keep the shape they had.
    virtual void SetNativeCursor(NSCursor* cursor) = 0;
};

class CCursor : public ICursor
{
public:
    // Takes over one retain of the cursor (null: a cursor without shape, shown as the arrow).
    explicit CCursor(NSCursor* cursor);
    ~CCursor() override;

    // Cursor files give no cursor on this platform: null.
    static CCursor* CreateFromFile(const char* path);
    // A new cursor on the platform's standard cursor of that kind (unknown kinds: the arrow).
    static CCursor* CreateStandard(int kind);
    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    NSCursor* GetNativeCursor() const override;
    ICursor* Clone() const override;
    void SetNativeCursor(NSCursor* cursor) override;

    // How many cursors share this one's shape (0 without record).
    int GetShareCount() const;

protected:
    struct CRecord
    {
        NSCursor* cursor = nullptr;
        int count = 1;
        Core::CEventProvider changed;
    };
    explicit CCursor(CRecord& shared);
    void ReleaseRecord();

    CRecord* m_record;
};

// A cursor whose native cursor can be taken back out.
class CCursorAdapter : public CCursor
{
public:
    using CCursor::CCursor;
    // The caller owns the returned cursor (one retain); null when there is none.
    NSCursor* DetachNativeCursor();
};

} // namespace Velto::GUI
