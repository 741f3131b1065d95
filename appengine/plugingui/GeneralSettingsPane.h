#pragma once

// The "General" page of the plug-in settings: the skin file path with a "Browse..." button, the
// "Use global skin" switch (only when the opener lends the flag: the current preset's settings)
// and the output data refresh rate (only when the opener lends it: the global settings). While
// "Use global skin" is on, the path field and its button are disabled. Every edit acts at once on
// the borrowed objects; the opener decides what to keep.
//
// The page builds its widgets when its native view is made and lets go of them when the view goes,
// so it can be shown again in a new window.
//
// Threads: GUI thread only.

#include "appengine/plugingui/SettingsContent.h"
#include "core/Command.h"
#include "datamodel/CaptureObject.h"
#include "gui/InputTargets.h"
#include "gui/mac/Button.h"
#include "gui/mac/ScrollablePane.h"
#include "gui/mac/TextEditBox.h"

#include <memory>
#include <vector>

namespace Velto::DataModel
{
class CCaptureText;
}

namespace Velto::DataModel::Objects
{
class CMultipleCaptureParamLink;
}

namespace Velto::DataModel::GUIWidgets
{
class CGUISysParamCheckBox;
class CGUISysParamTextEditBox;
}

namespace Velto::Audio::Plugin
{

class CGeneralSettingsPane : public GUI::Widgets::CScrollablePane
{
public:
    static constexpr const char* kSkinFileTypes = "Skin Files (*.xml)";

    // All borrowed; the flag and the rate may be null.
    CGeneralSettingsPane(DataModel::CCaptureText& path, Core::TIValue<bool>* useGlobalSkin,
                         Core::TIValue<double>* refreshRate);
    ~CGeneralSettingsPane() override;
    CGeneralSettingsPane(const CGeneralSettingsPane&) = delete;
    CGeneralSettingsPane& operator=(const CGeneralSettingsPane&) = delete;

    GUI::IWidgetEventsTarget* GetWidgetEventsTarget() override { return &m_events; }

    // Asks for a skin file; the chosen one replaces the path.
    void OnBrowse();

    GUI::Widgets::CTextEditBoxBase& GetPathField() { return m_pathField; }
    GUI::Widgets::CButton& GetBrowseButton() { return m_browse; }
    DataModel::GUIWidgets::CGUISysParamCheckBox* GetUseGlobalCheckBox() { return m_useGlobalBox.get(); }
    DataModel::GUIWidgets::CGUISysParamTextEditBox* GetRefreshField() { return m_refreshField.get(); }

private:
    class CEvents final : public GUI::CWidgetEventsTarget
    {
    public:
        CEvents(CGeneralSettingsPane& pane, GUI::IWidgetEventsTarget& fallback)
            : CWidgetEventsTarget(fallback), m_pane(pane)
        {
        }
        bool OnCreate(const GUI::IWindowCreateEvent& event) override;
        void OnDestroy(const GUI::IEvent& event) override;

    private:
        CGeneralSettingsPane& m_pane;
    };

    bool OnCreate();
    void Clear();
    void LinkToUseGlobalSkin(Core::IEnable& widget);

    CEvents m_events;
    DataModel::CCaptureText& m_path;
    Core::TCommand<CGeneralSettingsPane> m_browseListener{this, &CGeneralSettingsPane::OnBrowse};
    SettingsContent::CBackground m_background;
    GUI::Widgets::CTextEditBoxBase m_pathField;
    GUI::Widgets::CButton m_browse;
    std::unique_ptr<DataModel::Objects::CMultipleCaptureParamLink> m_useGlobalLink;
    std::unique_ptr<DataModel::ICaptureParam> m_useGlobalValue;
    std::unique_ptr<DataModel::GUIWidgets::CGUISysParamCheckBox> m_useGlobalBox;
    std::unique_ptr<DataModel::ICaptureParam> m_rateValue;
    std::unique_ptr<DataModel::GUIWidgets::CGUISysParamTextEditBox> m_refreshField;
    std::vector<std::unique_ptr<DataModel::ICaptureParam>> m_enableWrappers;
};

} // namespace Velto::Audio::Plugin
