#pragma once

// A window whose 3D views are drawn, for tests that read their pictures: a view never waits for
// the render process to start (gui/mac/OpenGLWidgetBase.h), so the window is drawn again until
// every view that waited for it has drawn, or has been refused.

#include "gui/mac/OpenGLWidgetBase.h"
#include "platform/appkit/NSWindow.h"

#include <chrono>

namespace TessellarTest
{

inline void DrawUntilGLViewsDrawn(NSWindow* window)
{
    window->displayIfNeeded();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Velto::GUI::OpenGL::COpenGLWidgetBase::AwaitRenderer(until))
        window->displayIfNeeded();
}

} // namespace TessellarTest
