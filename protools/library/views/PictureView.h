#pragma once

// A picture resource drawn in the view's rectangle, one per state (normal, clicked, disabled),
// taken from the bundle's picture cache. Each state also holds the picture 10000 above its ID.

#include "protools/library/views/CustomView.h"

class CCachedPicture;
class CCachedPictureManager;

class CPictureView : public CCustomView
{
public:
    CPictureView();
    ~CPictureView() override;

    virtual void SetPicture(SInt16 state, SInt16 id);
    virtual SInt16 GetPictureID(SInt16 state);
    virtual CCachedPicture* GetCurrentPicture();

    void DrawContents(const Rect& rect) override;
    void SetEnabled(bool enabled) override;
    void ReadLayout(LayoutReader& reader) override;

    // The bundle's cache while a picture view needs it; null otherwise.
    static CCachedPictureManager* Cache();

private:
    CCachedPicture* m_pictures[3] = {};
    CCachedPicture* m_companions[3] = {};
};
