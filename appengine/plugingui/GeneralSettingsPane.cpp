/*
 * Binds widgets to values borrowed from the opener and shows them as one settings page. The
 * constructor wraps the lent flag and rate as parameters and attaches their widgets, before there
 * is a native view. When the view is created, the event target calls OnCreate, which creates the
 * native widgets, lays them out and ties the path field and the browse button to the flag; when
 * the view goes, Clear undoes those ties. The flag's link and the parameter wrappers outlast a
 * view, so the next one reuses them.
 */
#include "appengine/plugingui/GeneralSettingsPane.h"

#include "datamodel/CaptureText.h"
#include "datamodel/MultipleCaptureParamLink.h"
#include "datamodel/wrappers/SettingsWrappers.h"
#include "gui/mac/FileDialog.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"
#include "gui/widgets/GUISysParamCheckBox.h"

#include <filesystem>
#include <system_error>

namespace Velto::Audio::Plugin
{

namespace
{

using namespace SettingsContent;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

using CFlagWrapper = DataModel::TCaptureValueWrapper<Core::TIValue<bool>, IConstParamInfo, CParamInfo, bool, bool,
                                                     Core::CEventProvider, Core::TIConstValue<bool>>;
using CRateWrapper = DataModel::TCaptureValueWrapper<Core::TIValue<double>, IConstParamInfo, CParamInfo, double,
                                                     double, Core::CEventProvider, Core::TIConstValue<double>>;

constexpr int kPathWidth = 450;
constexpr int kFieldHeight = 20;
constexpr int kRateWidth = 35;
constexpr int kCheckBoxSize = 20;

} // namespace

// The base handler runs before the page is built, and the build's result becomes the answer: false
// when the background could not be created.
bool CGeneralSettingsPane::CEvents::OnCreate(const GUI::IWindowCreateEvent& event)
{
    CWidgetEventsTarget::OnCreate(event);
    return m_pane.OnCreate();
}

void CGeneralSettingsPane::CEvents::OnDestroy(const GUI::IEvent& event)
{
    CWidgetEventsTarget::OnDestroy(event);
    m_pane.Clear();
}

// The base class's target is fetched by its qualified name, because this class's own override
// returns m_events, which is still being built here.
CGeneralSettingsPane::CGeneralSettingsPane(DataModel::CCaptureText& path, Core::TIValue<bool>* useGlobalSkin,
                                           Core::TIValue<double>* refreshRate)
    : m_events(*this, *CScrollablePane::GetWidgetEventsTarget()), m_path(path), m_pathField(path)
{
    m_browse.SetText("Browse...");
    m_browse.GetClickedEvent().AddListener(m_browseListener);
    // Without the flag the link stays null, so LinkToUseGlobalSkin does nothing and the path
    // widgets are not tied to a switch.
    if (useGlobalSkin != nullptr)
    {
        m_useGlobalLink = std::make_unique<DataModel::Objects::CMultipleCaptureParamLink>();
        // Reversed, because the flag on must mean widgets off: a flag of 1 gives the enable
        // wrappers 0, and 0 gives them 1.
        m_useGlobalLink->SetReverse(true);
        m_useGlobalLink->SetEnabled(true);
        auto* value = new CFlagWrapper(useGlobalSkin, &Core::TIValue<bool>::GetValue, &Core::TIValue<bool>::SetValue,
                                       nullptr, nullptr, &useGlobalSkin->GetValueChangedEvent());
        // Set through the concrete pointer, before the member holds the wrapper as a plain
        // ICaptureParam.
        value->GetDescription().Set(CParamInfo(DataModel::Objects::kParamTypeBoolean, 0.0, 1.0, 0.0, "Use global skin"));
        m_useGlobalValue.reset(value);
        m_useGlobalLink->AddSource(m_useGlobalValue.get());
        m_useGlobalBox = std::make_unique<DataModel::GUIWidgets::CGUISysParamCheckBox>(*m_useGlobalValue);
    }
    if (refreshRate != nullptr)
    {
        auto* rate = new CRateWrapper(refreshRate, &Core::TIValue<double>::GetValue, &Core::TIValue<double>::SetValue,
                                      nullptr, nullptr, &refreshRate->GetValueChangedEvent());
        rate->GetDescription().Set(
            CParamInfo(DataModel::Objects::kParamTypeReal, 1.0, 500.0, 20.0, "Output data refresh rate"));
        m_rateValue.reset(rate);
        m_refreshField = std::make_unique<DataModel::GUIWidgets::CGUISysParamTextEditBox>(*m_rateValue);
        // No decimals and no unit inside the box: 20.0 reads "20", and OnCreate puts the "Hz"
        // label beside it.
        m_refreshField->GetControl().GetConverter().SetValueFormat("%.0f");
        m_refreshField->GetControl().GetConverter().SetContent("{value}");
    }
}

CGeneralSettingsPane::~CGeneralSettingsPane()
{
    SetContent(nullptr, false);
    m_browse.GetClickedEvent().DetachListener(&m_browseListener);
    Clear();
    // The link goes before the flag wrapper that is its source, and each widget before the value
    // it shows. Left to the member order, the link would be destroyed after its source.
    m_useGlobalLink.reset();
    m_useGlobalBox.reset();
    m_useGlobalValue.reset();
    m_refreshField.reset();
    m_rateValue.reset();
}

void CGeneralSettingsPane::LinkToUseGlobalSkin(Core::IEnable& widget)
{
    if (m_useGlobalLink == nullptr)
        return;
    // The link is given a raw pointer, so m_enableWrappers owns the wrapper until Clear. The
    // vector may grow, but the wrappers themselves do not move.
    m_enableWrappers.emplace_back(
        DataModel::CreateEnableWrapper(widget, DataModel::SettingsRows::kEnabled, false));
    // The link is not modify-only: the widget takes the switch's state at once.
    m_useGlobalLink->AddTarget(m_enableWrappers.back().get());
}

bool CGeneralSettingsPane::OnCreate()
{
    GUI::CLightWidgetAdapter& background = m_background.GetAdapter();
    if (!background.IsCreated() && !background.Create(static_cast<GUI::CWidget&>(*this)))
        return false;
    SetContent(&background, false);
    GUI::CLightWidget& labels = m_background.GetLightWidget();

    // The cell tree only works out positions and is freed on return, so the layout is done once
    // per build.
    std::unique_ptr<Layout::CGroupLayoutCell> root(MakeGroup(Layout::kLayoutVertical, 5, 15, 5));
    if (m_useGlobalBox != nullptr)
    {
        Layout::CGroupLayoutCell* row = MakeGroup(Layout::kLayoutHorizontal, 5);
        m_useGlobalBox->SetSize(Core::C2DSize(kCheckBoxSize, kCheckBoxSize));
        m_useGlobalBox->Create(background);
        m_useGlobalBox->Invalidate();
        AddWidgetCell(*row, *m_useGlobalBox);
        AddLightCell(*row, AddLabel(labels, "Use global skin", nullptr));
        root->AddCell(row, LeftAligned(), true);
    }
    AddEmptyCell(*root);
    AddLightCell(*root, AddLabel(labels, "Skin file path:", nullptr), LeftAligned());

    Layout::CGroupLayoutCell* pathRow = MakeGroup(Layout::kLayoutHorizontal, 10);
    m_pathField.SetSize(Core::C2DSize(kPathWidth, kFieldHeight));
    m_pathField.Create(background);
    // Filled in after Create, so each new view opens with the path as it is now.
    m_pathField.SetText(m_path.GetValue());
    AddWidgetCell(*pathRow, m_pathField);
    LinkToUseGlobalSkin(m_pathField);
    m_browse.SetSize(Core::C2DSize(90, 24));
    m_browse.Create(background);
    AddWidgetCell(*pathRow, m_browse);
    LinkToUseGlobalSkin(m_browse);
    root->AddCell(pathRow, LeftAligned(), true);

    if (m_refreshField != nullptr)
    {
        Layout::CGroupLayoutCell* row = MakeGroup(Layout::kLayoutHorizontal, 5);
        AddLightCell(*row, AddLabel(labels, "Output data refresh rate:", nullptr));
        m_refreshField->SetSize(Core::C2DSize(kRateWidth, kFieldHeight));
        m_refreshField->Create(background);
        m_refreshField->Invalidate();
        AddWidgetCell(*row, *m_refreshField);
        AddLightCell(*row, AddLabel(labels, "Hz", nullptr));
        root->AddCell(row, LeftAligned(), true);
    }

    root->Layout(Core::C2DPoint(0, 0));
    background.SetSize(SettingsContent::CoverSize(root->GetSize(), GetSize()));
    return true;
}

void CGeneralSettingsPane::Clear()
{
    // The link outlives the view, so each wrapper is taken out of it before being freed. A second
    // call, such as the destructor's after OnDestroy, finds the list empty and removes nothing.
    if (m_useGlobalLink != nullptr)
        for (const auto& wrapper : m_enableWrappers)
            m_useGlobalLink->RemoveTarget(wrapper.get());
    m_enableWrappers.clear();
    // The labels belong to this build; a new native view builds them again.
    m_background.ReleaseLightContent();
}

void CGeneralSettingsPane::OnBrowse()
{
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetFileTypes(kSkinFileTypes, "*.xml");
    const char* current = m_path.GetValue();
    std::error_code error;
    // The error_code overload returns false instead of throwing when the path cannot be checked,
    // so the dialog then simply opens without a default file.
    if (current != nullptr && *current != '\0' && std::filesystem::exists(current, error))
        dialog.SetDefaultFile(current);
    char* chosen = nullptr;
    if (dialog.Show(nullptr, chosen) && chosen != nullptr)
        m_path.SetValue(chosen);
    // The array is freed here on both outcomes; if nothing was chosen and the pointer is still
    // null, delete[] does nothing.
    delete[] chosen;
}

} // namespace Velto::Audio::Plugin
