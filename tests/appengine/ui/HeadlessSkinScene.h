#pragma once

// A headless window whose content widget hosts a skin widget: skins are written to per-process
// temporary files, and the picture is read back pixel by pixel.

#include "SkinUITestSupport.h"
#include "appengine/parser/SkinLoadingReport.h"
#include "appengine/ui/GUISkinWidget.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/foundation/NSAutoreleasePool.h"
#include "support/GoldenImage.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace TessellarTest
{

// The skin loading reports shown while a ReportCapture lives, each as its message, a line break
// and its detail.
inline std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}

struct ReportCapture
{
    ReportCapture() : previous(Velto::AppEngine::SetReportBoxPresenter(&Record)) { Reports().clear(); }
    ~ReportCapture() { Velto::AppEngine::SetReportBoxPresenter(previous); }

    static void Record(Velto::AppEngine::EReportBoxStyle, void*, const char* detail, const char* message)
    {
        Reports().push_back(std::string(message != nullptr ? message : "") + "\n" + (detail != nullptr ? detail : ""));
    }

    Velto::AppEngine::ReportBoxPresenter previous;
};

inline std::string WriteNestedSkin(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = ProcessTempPath(name.c_str());
    std::ofstream(path) << text;
    return path.string();
}

// A shown frame window at (100, 100) whose content widget fills it below the title bar, with the
// test elements registered: where a skin or a plug-in GUI opens.
struct CHeadlessHostWindow
{
    explicit CHeadlessHostWindow(int width, int height)
    {
        RegisterTestElements(Velto::AppEngine::CSkinUIElementRegistry::GetInstance());
        window.SetPosition(Velto::Core::C2DPoint(100, 100));
        window.SetSize(Velto::Core::C2DSize(width, height + 22));
        window.Create(nullptr);
        content.SetSize(Velto::Core::C2DSize(width, height));
        content.Create(window);
        window.SetVisible(true);
    }
    ~CHeadlessHostWindow() { pool->drain(); }

    NSAutoreleasePool* pool = new NSAutoreleasePool();
    Velto::GUI::CFrameWindow window;
    Velto::GUI::CCustomWidget content{false};
};

struct CHeadlessSkinScene : CHeadlessHostWindow
{
    explicit CHeadlessSkinScene(int width = 200, int height = 100) : CHeadlessHostWindow(width, height) {}

    bool Open(const std::string& path) { return skin.Open(content, path.c_str(), true); }

    std::uint32_t Pixel(int x, int y)
    {
        window.GetHandle()->displayIfNeeded();
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        return pixels[y * width + x] & 0xFFFFFF;
    }

    CPixels Picture()
    {
        window.GetHandle()->displayIfNeeded();
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = window.GetHandle()->standInPixels(&width, &height);
        return CopyPixels(pixels, width, height, width);
    }

    Velto::AppEngine::CGUISkinWidget skin;
};

} // namespace TessellarTest
