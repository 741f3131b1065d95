#pragma once

// A skin shown in a real frame window on the test's display: the window at a screen position, its
// content widget of the given size below the 22-pixel title bar, and the skin widget on it. Members
// go in reverse order: the skin before its content, the content before its window.

#include "appengine/ui/GUISkinWidget.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"

#include <filesystem>

namespace TessellarTest
{

struct CSkinWindowScene
{
    CSkinWindowScene(const char* title, const Velto::Core::C2DPoint& position, const Velto::Core::C2DSize& size)
    {
        window.SetPosition(position);
        window.SetSize(Velto::Core::C2DSize(size.GetWidth(), size.GetHeight() + 22));
        window.SetTitle(title);
        window.Create(nullptr);
        content.SetSize(size);
        content.Create(window);
    }

    // Loads the skin file and shows the window, drawn once; false when the skin does not load.
    bool Show(const std::filesystem::path& path)
    {
        if (!skin.Open(content, path.string().c_str(), true))
            return false;
        window.SetVisible(true);
        window.GetHandle()->displayIfNeeded();
        return true;
    }

    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
    Velto::AppEngine::CGUISkinWidget skin;
};

} // namespace TessellarTest
