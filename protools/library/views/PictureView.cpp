/*
 * Draws one of three pictures according to the view's enabled and pressed state. All picture views
 * share one cache, which a constructor or ReadLayout creates on demand and a destructor deletes
 * once its count is 0. SetPicture fills the slots that GetCurrentPicture chooses from and keeps a
 * second picture beside each.
 */
#include "protools/library/views/PictureView.h"

#include "protools/library/util/DAEError.h"
#include "protools/library/views/CachedPicture.h"
#include "protools/library/views/LayoutReader.h"

namespace
{

CCachedPictureManager* g_cache = nullptr;

void MakeCache()
{
    if (g_cache == nullptr)
    {
        g_cache = new CCachedPictureManager;
    }
}

// An empty slot acquires a picture and -1 releases it. A filled slot given another ID keeps its
// object and just loads that ID, and -1 never reaches Load because the slot is null by then.
void SetOne(CCachedPicture*& picture, SInt16 id)
{
    if (id != -1 && picture == nullptr)
    {
        picture = ThrowIfNull(ThrowIfNull(g_cache)->Acquire(id));
    }
    else if (id == -1 && picture != nullptr)
    {
        ThrowIfNull(g_cache)->Release(picture);
        picture = nullptr;
    }
    if (picture != nullptr)
    {
        picture->Load(id);
    }
}

} // namespace

CCachedPictureManager* CPictureView::Cache()
{
    return g_cache;
}

CPictureView::CPictureView()
{
    MakeCache();
}

CPictureView::~CPictureView()
{
    // The cache may already be gone, deleted by the destructor of another picture view.
    if (g_cache != nullptr)
    {
        for (int state = 0; state < 3; ++state)
        {
            g_cache->Release(m_pictures[state]);
            g_cache->Release(m_companions[state]);
            m_pictures[state] = nullptr;
            m_companions[state] = nullptr;
        }
        if (g_cache->GetCount() == 0)
        {
            delete g_cache;
            g_cache = nullptr;
        }
    }
}

void CPictureView::SetPicture(SInt16 state, SInt16 id)
{
    ThrowIfFalse(state >= 0 && state <= 2);
    SetOne(m_pictures[state], id);
    // -1 has to be passed on as it is, since adding 10000 would ask for picture 9999. ID 128 gets
    // companion 10128.
    SetOne(m_companions[state], id == -1 ? SInt16{-1} : static_cast<SInt16>(id + 10000));
    InvalidateView();
}

SInt16 CPictureView::GetPictureID(SInt16 state)
{
    ThrowIfFalse(state >= 0 && state <= 2);
    return m_pictures[state] != nullptr ? m_pictures[state]->GetPictureID() : SInt16{-1};
}

// Disabled takes precedence over pressed. A state without a picture falls through to the next test
// and finally to the normal picture, which may be null; DrawContents then draws nothing.
CCachedPicture* CPictureView::GetCurrentPicture()
{
    if (!IsEnabled() && m_pictures[2] != nullptr)
    {
        return m_pictures[2];
    }
    if (IsPressed() && m_pictures[1] != nullptr)
    {
        return m_pictures[1];
    }
    return m_pictures[0];
}

void CPictureView::DrawContents(const Rect&)
{
    if (CCachedPicture* picture = GetCurrentPicture())
    {
        picture->Draw(m_rect);
    }
}

void CPictureView::SetEnabled(bool enabled)
{
    // Redraws only on a real change, since the state decides which picture is shown.
    if (enabled != IsEnabled())
    {
        CCustomView::SetEnabled(enabled);
        Redraw(nullptr);
    }
}

void CPictureView::ReadLayout(LayoutReader& reader)
{
    CCustomView::ReadLayout(reader);
    // The constructor's cache may have been deleted since by another view's destructor, and
    // SetPicture needs one.
    MakeCache();
    for (const LayoutToken* element = TakeLayoutArguments(reader); element != nullptr;
         element = element->next)
    {
        SInt16 state = 0;
        if (element->IsKeyword(kLayoutKeywordNormal))
        {
            state = 0;
        }
        else if (element->IsKeyword(kLayoutKeywordClicked))
        {
            state = 1;
        }
        else if (element->IsKeyword(kLayoutKeywordDisabled))
        {
            state = 2;
        }
        else
        {
            ThrowIfFalse(false);
        }
        // Elements come in pairs, so this steps to the value and the loop to the next state word:
        // (normal 200 clicked 201) sets states 0 and 1. An empty list changes nothing.
        element = element->next;
        ThrowIfFalse(element != nullptr &&
                     (element->kind == kLayoutString || element->kind == kLayoutInteger));
        if (element->kind == kLayoutInteger)
        {
            SetPicture(state, static_cast<SInt16>(element->Integer()));
        }
    }
}
