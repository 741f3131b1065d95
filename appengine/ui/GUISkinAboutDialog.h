#pragma once

// The about box: a utility panel whose whole content is a skin host widget loading the about-box
// skin. The skin gets the product's texts as the variables "SOFTWARE_NAME", "SOFTWARE_VERSION",
// "SOFTWARE_COPYRIGHT" and "SOFTWARE_COMMENT", and an action "CloseWindow" that closes the panel
// once the control that ran it has finished with its event. The panel's content follows the skin's
// size.
//
//     CGUISkinAboutDialog about(path);
//     about.SetProductInfo(info);
//     if (about.Create(parentWindow)) about.RunModal();
//
// Threads: GUI thread only.

#include "appengine/ui/GUISkinWidget.h"
#include "audio/dsp/ProductInfo.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "gui/EventInterfaces.h"
#include "gui/mac/Window.h"

namespace Velto::AppEngine
{

class CGUISkinAboutDialog : public GUI::CWindow
{
public:
    explicit CGUISkinAboutDialog(const char* skinPath);
    ~CGUISkinAboutDialog() override;
    CGUISkinAboutDialog(const CGUISkinAboutDialog&) = delete;
    CGUISkinAboutDialog& operator=(const CGUISkinAboutDialog&) = delete;

    void SetProductInfo(const DataModel::Objects::IConstProductInfo& info) { m_productInfo = info; }
    // A further skin variable, set before the window is created.
    void SetVariable(const char* name, const char* value);

    // Called when the native panel exists: true when the skin loaded (false destroys the panel).
    bool OnCreate(const GUI::IWindowCreateEvent& event);
    // Gives the panel's content the skin's size.
    void FitToSkin();

    GUI::IWidgetEventsTarget* GetEventsTarget() override { return &m_events; }
    CGUISkinWidget& GetSkinWidget() { return m_skinWidget; }

protected:
    bool CreateWindow(NSWindow* parent) override { return CreateUtilityPanel(parent); }

private:
    class CEvents final : public GUI::CNativeWidgetEventsHandler
    {
    public:
        explicit CEvents(CGUISkinAboutDialog& owner) : GUI::CNativeWidgetEventsHandler(owner), m_owner(owner)
        {
        }
        bool OnCreate(const GUI::IWindowCreateEvent& event) override { return m_owner.OnCreate(event); }

    private:
        CGUISkinAboutDialog& m_owner;
    };

    Core::CCharString m_skinPath;
    DataModel::Objects::CProductInfo m_productInfo;
    Core::TCommand<CGUISkinAboutDialog> m_resizeCommand{this, &CGUISkinAboutDialog::FitToSkin};
    CGUISkinWidget m_skinWidget;
    CEvents m_events{*this};
};

} // namespace Velto::AppEngine
