#pragma once

// The product's window as the bundle shows it, without a display: the effect's plug-in core with
// its skinned GUI set up as the bundle sets it up (values polled, the slots' load action), its
// data folder the source tree's (the factory skin), the user's folders in a temporary folder; the
// GUI opened in a borderless window of the skin's size, as the Pro Tools view helper opens it over
// the host's window. Shared by the drawing tests and benchmarks.

#include "appengine/plugingui/AudioPluginSkinGUI.h"
#include "appengine/plugingui/PluginGUIFactory.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginDataPath.h"
#include "audio/plugin/AudioPluginDefaultSettings.h"
#include "audio/plugin/AudioPluginFromCore.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/pluginhost/gui/LoadAudioPluginActionFactory.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/wrappers/TypedObjectLookup.h"
#include "gui/mac/Widget.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "product/ProductIdentity.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TessellarTest
{

// The factory data of the source tree; the user's folders under `user`.
class CProductDataPath final : public virtual Velto::Audio::Plugin::IAudioPluginDataPath
{
public:
    explicit CProductDataPath(const std::filesystem::path& user)
        : m_user(user.string() + "/"), m_userSkins((user / "Skins").string() + "/"),
          m_userPresets((user / "Presets").string() + "/")
    {
    }
    const char* GetModelFilePath() const override { return ""; }
    const char* GetSharedModelFilePath() const override { return ""; }
    const char* GetGlobalModelFilePath() const override { return ""; }
    const char* GetManualFilePath() const override { return ""; }
    const char* GetAboutSkinFilePath() const override { return TESSELLAR_PRODUCT_DATA_DIR "/About/about.xml"; }
    const char* GetDefaultSkinFilePath() const override { return TESSELLAR_PRODUCT_DATA_DIR "/Skins/default.xml"; }
    const char* GetFactoryPresetsFolder() const override { return ""; }
    const char* GetFactorySkinsFolder() const override { return TESSELLAR_PRODUCT_DATA_DIR "/Skins/"; }
    const char* GetLegalFolder() const override { return ""; }
    const char* GetGlobalSettingsFilePath() const override { return ""; }
    const char* GetPreferencesFolder() const override { return m_user.c_str(); }
    const char* GetUserDataFolder() const override { return m_user.c_str(); }
    const char* GetUserPresetsFolder() const override { return m_userPresets.c_str(); }
    const char* GetUserSkinsFolder() const override { return m_userSkins.c_str(); }

private:
    std::string m_user;
    std::string m_userSkins;
    std::string m_userPresets;
};

class CProductSettings final : public virtual Velto::Audio::Plugin::IAudioPluginStaticSettings
{
public:
    explicit CProductSettings(const std::filesystem::path& user) : m_paths(user), m_defaults(m_paths) {}
    void Init(const Velto::Containers::IConstVector<Velto::DataModel::Objects::IConstParamInfo>& inputs,
              const Velto::Containers::IConstVector<Velto::DataModel::Objects::IConstParamInfo>& outputs) override
    {
        if (!m_initialised)
            m_defaults.InitParameters(inputs, outputs);
        m_initialised = true;
    }
    Velto::Audio::Plugin::CAudioPluginDefaultSettings& GetDefaultSettings() override { return m_defaults; }
    Velto::Audio::Plugin::IAudioPluginDataPath& GetDataPath() override { return m_paths; }

private:
    CProductDataPath m_paths;
    Velto::Audio::Plugin::CAudioPluginDefaultSettings m_defaults;
    bool m_initialised = false;
};

inline Velto::Audio::Plugin::CPluginInternalsParams ProductGUIParams()
{
    Velto::Audio::Plugin::CPluginInternalsParams params;
    PluginsFilters::FillPluginInternalsParams(PluginsFilters::EProductVariant::kFx, params);
    params.gui = Velto::Audio::Plugin::CreatePluginGUI();
    if (auto* skinGUI = dynamic_cast<Velto::Audio::Plugin::CAudioPluginSkinGUI*>(params.gui))
    {
        skinGUI->SetPollValues(true);
        Velto::Audio::PluginHost::RegisterLoadAudioPluginActionFactory(*skinGUI, &skinGUI->GetChangeCommand(),
                                                                       nullptr);
    }
    return params;
}

// The effect's plug-in core with its GUI.
struct CProductPlugin
{
    CProductPlugin()
        : user(std::filesystem::temp_directory_path() / ("tessellar-product-window-" + std::to_string(getpid()))),
          settings((std::filesystem::create_directories(user), user)), params(ProductGUIParams()),
          core(new Velto::Audio::Plugin::CAudioPluginInternalsBase(params, settings)), plugin("product", params, core),
          gui(dynamic_cast<Velto::Audio::Plugin::CAudioPluginSkinGUI*>(core->GetGUI()))
    {
    }
    ~CProductPlugin()
    {
        std::error_code ignored;
        std::filesystem::remove_all(user, ignored);
    }
    CProductPlugin(const CProductPlugin&) = delete;
    CProductPlugin& operator=(const CProductPlugin&) = delete;

    // The object of the shown skin's model, null when there is none of that kind.
    template <class T> T* Find(const char* id)
    {
        return Velto::AppEngine::FindTypedObject<T>(gui->GetSkinWidget().GetSkinData().GetSkinModel().GetObjects(),
                                                     id, false);
    }

    std::filesystem::path user;
    CProductSettings settings;
    Velto::Audio::Plugin::CPluginInternalsParams params;
    Velto::Audio::Plugin::CAudioPluginInternalsBase* core;
    Velto::Audio::Plugin::CAudioPluginFromCore plugin;
    Velto::Audio::Plugin::CAudioPluginSkinGUI* gui;
};

// The plug-in's own window, borderless, as the view helper makes it.
class CPlugInWindow final : public Velto::GUI::CWindow
{
protected:
    bool CreateWindow(NSWindow*) override
    {
        return CreateNativeWindow(nullptr, NSWindow::classObject(), "__TestPlugInWindow", NSBorderlessWindowMask);
    }
};

// The GUI opened in a window of its own, as the view helper opens it, its first frame drawn;
// closed with the window.
struct CProductWindow
{
    explicit CProductWindow(Velto::Audio::Plugin::CAudioPluginSkinGUI& gui) : gui(gui)
    {
        window.SetSize(Velto::Core::C2DSize(0, 0));
        window.SetVisible(false);
        window.Create(static_cast<NSWindow*>(nullptr));
        Velto::GUI::CWidgetBase* content = window.GetContentWidget();
        opened = content != nullptr && gui.Open(content) && gui.GetSkinWidget().IsLoaded();
        gui.SetVisible(true);
        if (content != nullptr)
            content->SetSize(gui.GetSize());
        window.SetVisible(true);
        window.GetHandle()->displayIfNeeded();
    }
    ~CProductWindow()
    {
        gui.Close();
        window.Destroy();
    }
    CProductWindow(const CProductWindow&) = delete;
    CProductWindow& operator=(const CProductWindow&) = delete;

    NSWindow* Handle() { return window.GetHandle(); }
    std::vector<std::uint32_t> Pixels()
    {
        int width = 0;
        int height = 0;
        const std::uint32_t* pixels = Handle()->standInPixels(&width, &height);
        return pixels != nullptr ? std::vector<std::uint32_t>(pixels, pixels + width * height)
                                 : std::vector<std::uint32_t>();
    }

    // What the window shows once every widget draws all of its picture anew.
    std::vector<std::uint32_t> FullRedraw()
    {
        MarkStale(Handle()->contentView());
        Handle()->display();
        return Pixels();
    }

    Velto::Audio::Plugin::CAudioPluginSkinGUI& gui;
    CPlugInWindow window;
    bool opened = false;

private:
    static void MarkStale(NSView* view)
    {
        if (view == nullptr)
            return;
        if (auto* widget = dynamic_cast<Velto::GUI::CWidget*>(Velto::GUI::CWidgetBase::GetWidgetFromHandle(view)))
            widget->MarkPictureStale();
        for (NSView* child : view->subviews())
            MarkStale(child);
    }
};

// The area each display of a window draws, in pixels, while it lives.
class CDrawnArea final : public NSWindow::Observer
{
public:
    CDrawnArea() { NSWindow::standInSetObserver(this); }
    ~CDrawnArea() override { NSWindow::standInSetObserver(nullptr); }
    CDrawnArea(const CDrawnArea&) = delete;
    CDrawnArea& operator=(const CDrawnArea&) = delete;
    void WindowChanged(NSWindow&) override {}
    void WindowPixelsChanged(NSWindow&, const std::vector<NSRect>& rects) override
    {
        for (const NSRect& r : rects)
            pixels += r.size.width * r.size.height;
        ++displays;
    }
    void WindowGone(NSWindow&) override {}

    double pixels = 0;
    int displays = 0;
};

} // namespace TessellarTest
