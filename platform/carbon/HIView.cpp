/*
 * Keeps a list of view records for each window and answers frame and visibility calls from them.
 * HIViewGetRoot makes the first record of a list, CreateView adds more behind it, and
 * DisposeViewsOf destroys the whole list. The references handed out point straight at these
 * records, so they are dead once their window's list is gone.
 */
#include "platform/carbon/HIView.h"

#include <map>
#include <memory>
#include <vector>

struct OpaqueHIViewRef
{
    WindowRef window;
    HIRect frame;
    bool visible;
};

namespace
{

constexpr OSStatus kParamErr = -50;

// The views of each window, the root first. Main thread only.
std::map<WindowRef, std::vector<std::unique_ptr<OpaqueHIViewRef>>>& Views()
{
    static std::map<WindowRef, std::vector<std::unique_ptr<OpaqueHIViewRef>>> views;
    return views;
}

} // namespace

extern "C"
{

    HIViewRef HIViewGetRoot(WindowRef window)
    {
        if (window == nullptr)
        {
            return nullptr;
        }
        // Makes an empty list for a window seen for the first time; the root is then added as its
        // first entry.
        auto& views = Views()[window];
        if (views.empty())
        {
            // The root takes the window's size at this moment, with its origin at 0, 0. Later
            // calls return the same record without reading the bounds again.
            const CarbonWindowBounds bounds = CarbonStandIn::GetWindowBounds(window);
            views.push_back(std::make_unique<OpaqueHIViewRef>(
                OpaqueHIViewRef{window,
                                HIRect{{0, 0},
                                       {static_cast<double>(bounds.right - bounds.left),
                                        static_cast<double>(bounds.bottom - bounds.top)}},
                                true}));
        }
        return views.front().get();
    }

    OSStatus HIViewGetFrame(HIViewRef view, HIRect* outRect)
    {
        if (view == nullptr || outRect == nullptr)
        {
            return kParamErr;
        }
        *outRect = view->frame;
        return 0;
    }

    OSStatus HIViewSetFrame(HIViewRef view, const HIRect* rect)
    {
        if (view == nullptr || rect == nullptr)
        {
            return kParamErr;
        }
        view->frame = *rect;
        return 0;
    }

    OSStatus HIViewSetVisible(HIViewRef view, Boolean visible)
    {
        if (view == nullptr)
        {
            return kParamErr;
        }
        view->visible = visible != 0;
        return 0;
    }

    Boolean HIViewIsVisible(HIViewRef view)
    {
        return view != nullptr && view->visible;
    }

} // extern "C"

namespace CarbonStandIn
{

HIViewRef CreateView(HIViewRef parent, const HIRect& frame)
{
    if (parent == nullptr)
    {
        return nullptr;
    }
    // The parent is itself in this list, so the root is already first and stays there.
    auto& views = Views()[parent->window];
    // Each record has its own allocation, so references stay good when the vector grows.
    views.push_back(std::make_unique<OpaqueHIViewRef>(OpaqueHIViewRef{parent->window, frame, false}));
    return views.back().get();
}

int GetViewCount()
{
    int count = 0;
    for (const auto& [window, views] : Views())
    {
        count += static_cast<int>(views.size());
    }
    return count;
}

void DisposeViewsOf(WindowRef window)
{
    Views().erase(window);
}

} // namespace CarbonStandIn
