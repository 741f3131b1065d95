#pragma once

// Stand-in for TextEdit and the Scrap Manager, far enough for one-line value editors: a record
// of text (at most 32767 bytes) with a selection, keys typed into it, drawing in the current
// port, and a text box helper that wraps words. The scrap holds flavours by type.

#include "platform/carbon/QuickDraw.h"

extern "C"
{

    struct TERec
    {
        Rect destRect;
        Rect viewRect;
        SInt16 selStart;
        SInt16 selEnd;
        SInt16 just;
        SInt16 teLength;
        Handle hText;
        SInt16 txFont;
        SInt16 txFace;
        SInt16 txSize;
        Boolean active;
        GrafPtr inPort;
    };
    typedef TERec* TEPtr;
    typedef TEPtr* TEHandle;

    enum : SInt16
    {
        teFlushDefault = 0,
        teCenter = 1,
        teFlushRight = -1,
        teFlushLeft = -2,
    };

    TEHandle TENew(const Rect* destRect, const Rect* viewRect);
    void TEDispose(TEHandle te);
    void TESetText(const void* text, SInt32 length, TEHandle te);
    Handle TEGetText(TEHandle te);
    void TESetSelect(SInt32 selStart, SInt32 selEnd, TEHandle te);
    // Backspace (8) deletes the selection or the character before it; arrows left/right (28, 29)
    // move the insertion point; other characters replace the selection.
    void TEKey(SInt16 key, TEHandle te);
    // Places the insertion point at the character nearest the point, or extends the selection to it.
    void TEClick(Point point, Boolean extend, TEHandle te);
    void TEActivate(TEHandle te);
    void TEDeactivate(TEHandle te);
    void TEIdle(TEHandle te);
    void TEUpdate(const Rect* updateRect, TEHandle te);
    void TESetAlignment(SInt16 just, TEHandle te);
    // Draws text in the rectangle, wrapping at blanks and at line breaks, erasing it first.
    void TETextBox(const void* text, SInt32 length, const Rect* box, SInt16 just);

    struct OpaqueScrapRef;
    typedef OpaqueScrapRef* ScrapRef;
    typedef UInt32 ScrapFlavorType;
    typedef UInt32 ScrapFlavorFlags;

    OSStatus GetCurrentScrap(ScrapRef* scrap);
    OSStatus ClearCurrentScrap(void);
    OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType flavorType, ScrapFlavorFlags flags, Size size,
                            const void* data);
    OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType flavorType, Size* size);
    // Copies at most *size bytes and answers in *size how many were copied.
    OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType flavorType, Size* size, void* destination);

} // extern "C"
