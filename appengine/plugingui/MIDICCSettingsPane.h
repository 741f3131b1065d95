#pragma once

// The "Control Input" and "Control Output" pages of the plug-in settings: a scrollable table with
// one row per control in which the user edits that control's MIDI CC assignment (MIDI on or off,
// host automation on or off for outputs, channel, controller number, a "Learn" switch that copies
// channel and number from the CC messages received while it is on, the response curve, and the
// minimum and maximum of the control's range that the CC spans). An "All Parameters " row above
// the controls sets one column of every row at once, when the user changes it; and when the
// opener lends a use-global flag, "Use global setting" heads the page and disables the whole table
// while it is on. Learning is exclusive: switching one row's Learn on switches every other off.
//
// Every widget writes straight into the borrowed settings while the page is shown; nothing is
// undone by the page. Rows follow the two lists' order and stop at the shorter list.
//
// Threads: GUI thread only.

#include "appengine/plugingui/SettingsContent.h"
#include "core/VectorInterfaces.h"
#include "datamodel/CaptureObject.h"
#include "gui/InputTargets.h"
#include "gui/mac/ScrollablePane.h"

#include <memory>
#include <vector>

namespace Velto::DataModel::Objects
{
class CCaptureParam;
class CCaptureParamLink;
class CMultipleCaptureParamLink;
}

namespace Velto::DataModel::GUIWidgets
{
class CGUISysParamCheckBox;
class CGUISysParamDropDownList;
class CGUISysParamTextEditBox;
class CGUIParamTextControl;
}

namespace Velto::Audio::Plugin
{

class IMIDICCSetting;
class IConstMIDICCMessage;

// The controls whose names and ranges the CC tables show.
using IControlParams = Containers::IConstVector<DataModel::IConstCaptureParam>;

// A list of input or output parameters seen as the controls of a CC table (null: none).
template <class Param> class TControlParamsView final : public IControlParams
{
public:
    explicit TControlParamsView(const Containers::IConstVector<Param>* source) : m_source(source) {}
    int GetCount() const override { return m_source != nullptr ? m_source->GetCount() : 0; }
    const DataModel::IConstCaptureParam& GetAt(int index) const override { return m_source->GetAt(index); }

private:
    const Containers::IConstVector<Param>* m_source;
};

class CMIDICCSettingsPane : public GUI::Widgets::CScrollablePane
{
public:
    // The widgets of one row, for the page's own wiring and for tests (null: not built).
    struct SRow
    {
        DataModel::GUIWidgets::CGUISysParamCheckBox* automation = nullptr;
        DataModel::GUIWidgets::CGUISysParamCheckBox* midi = nullptr;
        DataModel::GUIWidgets::CGUISysParamTextEditBox* channel = nullptr;
        DataModel::GUIWidgets::CGUISysParamTextEditBox* number = nullptr;
        DataModel::GUIWidgets::CGUISysParamCheckBox* learn = nullptr;
        DataModel::GUIWidgets::CGUISysParamDropDownList* curve = nullptr;
        DataModel::GUIWidgets::CGUIParamTextControl* min = nullptr;
        DataModel::GUIWidgets::CGUIParamTextControl* max = nullptr;
        DataModel::ICaptureParam* learnValue = nullptr;
    };
    // The "All Parameters " row.
    struct SMasters
    {
        DataModel::Objects::CCaptureParam* automation = nullptr;
        DataModel::Objects::CCaptureParam* midi = nullptr;
        DataModel::Objects::CCaptureParam* channel = nullptr;
        DataModel::Objects::CCaptureParam* curve = nullptr;
        DataModel::GUIWidgets::CGUISysParamDropDownList* curveList = nullptr;
        DataModel::GUIWidgets::CGUISysParamTextEditBox* channelBox = nullptr;
    };

    // All borrowed; the use-global flag may be null (no "Use global setting" row).
    CMIDICCSettingsPane(const IConstMIDICCMessage& lastMessage, const IControlParams& controls,
                        Containers::IVector<IMIDICCSetting>& settings, Core::TIValue<bool>* useGlobal);
    ~CMIDICCSettingsPane() override;
    CMIDICCSettingsPane(const CMIDICCSettingsPane&) = delete;
    CMIDICCSettingsPane& operator=(const CMIDICCSettingsPane&) = delete;

    // Before the page is built: the output page has the automation column, channels from 1 and
    // the curve names in reverse.
    void SetOutput(bool output) { m_output = output; }
    bool IsOutput() const { return m_output; }
    int GetRowCount() const;

    GUI::IWidgetEventsTarget* GetWidgetEventsTarget() override { return &m_events; }

    const std::vector<SRow>& GetRows() const { return m_rows; }
    const SMasters& GetMasters() const { return m_masters; }
    DataModel::GUIWidgets::CGUISysParamCheckBox* GetUseGlobalCheckBox() const { return m_useGlobalBox; }
    // Every native widget of the current build, in the order made.
    const std::vector<std::unique_ptr<GUI::CWidget>>& GetWidgets() const { return m_widgets; }
    SettingsContent::CBackground& GetBackground() { return m_background; }

private:
    class CEvents final : public GUI::CWidgetEventsTarget
    {
    public:
        CEvents(CMIDICCSettingsPane& pane, GUI::IWidgetEventsTarget& fallback)
            : CWidgetEventsTarget(fallback), m_pane(pane)
        {
        }
        bool OnCreate(const GUI::IWindowCreateEvent& event) override;
        void OnDestroy(const GUI::IEvent& event) override;

    private:
        CMIDICCSettingsPane& m_pane;
    };

    bool OnCreate();
    void Clear();
    // The widget follows "Use global setting" (disabled while it is on).
    void LinkToUseGlobal(Core::IEnable& widget);
    template <class Value> Value* Keep(Value* value);
    template <class Widget> Widget* MakeWidget(Widget* widget, int width, int height);
    DataModel::Objects::CMultipleCaptureParamLink* MakeMultiLink(bool modifyOnly);

    CEvents m_events;
    const IConstMIDICCMessage& m_lastMessage;
    const IControlParams& m_controls;
    Containers::IVector<IMIDICCSetting>& m_settings;
    Core::TIValue<bool>* m_useGlobal;
    bool m_output = false;
    SettingsContent::CBackground m_background;
    // What one build made; Clear drops it in the order links, widgets, labels, values.
    std::vector<std::unique_ptr<GUI::CWidget>> m_widgets;
    std::vector<std::unique_ptr<DataModel::IConstCaptureParam>> m_values;
    std::vector<std::unique_ptr<SettingsContent::CLightWidgetEnable>> m_lightEnables;
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParamLink>> m_paramLinks;
    std::vector<std::unique_ptr<DataModel::Objects::CMultipleCaptureParamLink>> m_multiLinks;
    DataModel::Objects::CMultipleCaptureParamLink* m_enableLink = nullptr;
    std::vector<SRow> m_rows;
    SMasters m_masters;
    DataModel::GUIWidgets::CGUISysParamCheckBox* m_useGlobalBox = nullptr;
    std::unique_ptr<Graphics::IFont> m_normalFont;
    std::unique_ptr<Graphics::IFont> m_boldFont;
    std::unique_ptr<Graphics::IFont> m_titleFont;
};

} // namespace Velto::Audio::Plugin
