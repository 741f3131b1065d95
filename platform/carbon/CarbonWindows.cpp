#include "platform/carbon/CarbonWindows.h"

#include "platform/carbon/HIView.h"

struct OpaqueWindowPtr
{
    WindowClass windowClass;
    WindowAttributes attributes;
    CarbonWindowBounds bounds;
    bool shown;
    CarbonStandIn::WindowChangedCallback changed = nullptr;
    void* context = nullptr;
};

namespace
{
constexpr OSStatus kParamErr = -50;

void Changed(WindowRef window)
{
    if (window->changed != nullptr)
    {
        window->changed(window, window->context);
    }
}
} // namespace

extern "C"
{

    OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const CarbonWindowBounds* bounds,
                             WindowRef* window)
    {
        if (bounds == nullptr || window == nullptr)
        {
            return kParamErr;
        }
        *window = new OpaqueWindowPtr{windowClass, attributes, *bounds, false, nullptr, nullptr};
        return 0;
    }

    OSStatus GetWindowClass(WindowRef window, WindowClass* windowClass)
    {
        if (window == nullptr || windowClass == nullptr)
        {
            return kParamErr;
        }
        *windowClass = window->windowClass;
        return 0;
    }

    void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean)
    {
        if (window != nullptr)
        {
            window->bounds.right = static_cast<SInt16>(window->bounds.left + width);
            window->bounds.bottom = static_cast<SInt16>(window->bounds.top + height);
            Changed(window);
        }
    }

    void MoveWindow(WindowRef window, SInt16 left, SInt16 top, Boolean)
    {
        if (window != nullptr)
        {
            const SInt16 width = static_cast<SInt16>(window->bounds.right - window->bounds.left);
            const SInt16 height = static_cast<SInt16>(window->bounds.bottom - window->bounds.top);
            window->bounds = CarbonWindowBounds{top, left, static_cast<SInt16>(top + height),
                                                static_cast<SInt16>(left + width)};
            Changed(window);
        }
    }

    void ShowWindow(WindowRef window)
    {
        if (window != nullptr)
        {
            window->shown = true;
            Changed(window);
        }
    }

    void HideWindow(WindowRef window)
    {
        if (window != nullptr)
        {
            window->shown = false;
            Changed(window);
        }
    }

    void DisposeWindow(WindowRef window)
    {
        CarbonStandIn::DisposeViewsOf(window);
        delete window;
    }

} // extern "C"

namespace CarbonStandIn
{

CarbonWindowBounds GetWindowBounds(WindowRef window)
{
    return window != nullptr ? window->bounds : CarbonWindowBounds{0, 0, 0, 0};
}

WindowAttributes GetWindowAttributes(WindowRef window)
{
    return window != nullptr ? window->attributes : 0;
}

bool IsWindowShown(WindowRef window)
{
    return window != nullptr && window->shown;
}

void SetWindowChangedCallback(WindowRef window, WindowChangedCallback callback, void* context)
{
    if (window != nullptr)
    {
        window->changed = callback;
        window->context = context;
    }
}

} // namespace CarbonStandIn
