#include "gui/widgets/GUISysFineEditDialogs.h"

#include "datamodel/StringInfo.h"
#include "gui/LightWidget.h"
#include "gui/widgets/ParamControl.h"

namespace Velto::DataModel::GUIWidgets
{

namespace
{

constexpr int kEditWidth = 110;

// What a knob or scratch pad holds of its open parameter dialog.
class CParamFineEditDialogHolder final : public IParamFineEditDialog
{
public:
    explicit CParamFineEditDialogHolder(std::unique_ptr<CGUISysParamFineEditDialog> dialog)
        : m_dialog(std::move(dialog))
    {
    }

private:
    std::unique_ptr<CGUISysParamFineEditDialog> m_dialog;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared panel

CGUISysFineEditDialogBase::CGUISysFineEditDialogBase(GUI::Widgets::CTextEditBoxBase& field)
    : CWidgetEventsTarget(*CWindow::GetEventsTarget()), m_field(field)
{
    GetDestroyedEvent().AddListener(m_destroyed);
}

CGUISysFineEditDialogBase::~CGUISysFineEditDialogBase()
{
    GetDestroyedEvent().DetachListener(&m_destroyed);
}

void CGUISysFineEditDialogBase::Teardown()
{
    DetachCommands();
    Destroy();
}

void CGUISysFineEditDialogBase::DetachCommands()
{
    m_field.GetFocusChangedEvent().DetachListener(&m_close);
    m_field.GetReturnKeyEvent().DetachListener(&m_close);
    GetKeyStateChangedEvent().DetachListener(&m_deactivation);
}

void CGUISysFineEditDialogBase::SetEditWidth(int width)
{
    m_field.SetSize(Core::C2DSize(width, m_field.GetSize().GetHeight()));
    if (m_pane.IsCreated())
        m_pane.SetSize(m_field.GetSize());
}

bool CGUISysFineEditDialogBase::OnCreate(const GUI::IWindowCreateEvent& event)
{
    if (!m_capturing)
    {
        m_capturing = true;
        StartObjectCapture();
    }
    SetCloseOnEscape(true);
    CWidgetEventsTarget::OnCreate(event);
    // A second creation must not register the commands twice.
    DetachCommands();
    SetTitle(GetObjectName());

    GUI::CWidgetBase* content = GetContentWidget();
    if (content == nullptr)
        return false;
    auto* parent = dynamic_cast<GUI::CWidget*>(content);
    if (parent == nullptr)
    {
        // A bare content view: the field is made inside a widget of ours, which becomes the
        // window's content, so the panel follows its size.
        m_pane.SetSize(m_field.GetSize());
        if (!m_pane.Create(*this))
            return false;
        parent = &m_pane;
    }
    m_field.SetPosition(Core::C2DPoint(0, 0));
    if (!m_field.Create(*parent))
        return false;
    m_field.SelectText();
    parent->SetSize(m_field.GetSize());

    // The field has the focus before the close command listens to it, so the first focus change
    // the dialog hears is the field losing it.
    m_field.SetFocus(true);
    m_field.GetFocusChangedEvent().AddListener(m_close);
    m_field.GetReturnKeyEvent().AddListener(m_close);
    GetKeyStateChangedEvent().AddListener(m_deactivation);
    return true;
}

void CGUISysFineEditDialogBase::OnNativeDestroyed()
{
    if (m_capturing)
    {
        m_capturing = false;
        StopObjectCapture();
    }
}

void CGUISysFineEditDialogBase::OnClose()
{
    // Never inside the notification that asks for it (the field losing the focus, its Return key,
    // the window losing the key state): the native window would be freed under the code that is
    // still telling us about it. The invoker belongs to this window, so a pending close dies with
    // the dialog or with its native window.
    if (IsCreated())
        GetThreadInvoker().InvokeAsync(
            new Core::TCommand<CGUISysFineEditDialogBase>(this, &CGUISysFineEditDialogBase::CloseNow), true);
}

void CGUISysFineEditDialogBase::CloseNow()
{
    Destroy();
}

void CGUISysFineEditDialogBase::OnDeactivation()
{
    if (!IsKeyWindow())
        OnClose();
}

bool CGUISysFineEditDialogBase::Open(GUI::CLightWidget& opener, const Core::C2DPoint& screenPoint)
{
    SetVisible(false);
    if (!Create(static_cast<GUI::ILightWidget&>(opener)))
        return false;
    SetPosition(screenPoint);
    SetFocus(true);
    SetVisible(true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Parameter

CGUISysParamFineEditDialog::CGUISysParamFineEditDialog(Controls::IParamControl& control)
    : CGUISysFineEditDialogBase(m_box), m_box(control.GetControlledObject()), m_control(control)
{
    SetEditWidth(kEditWidth);
    m_control.GetParamInfoChangedEvent().AddListener(m_rebind);
}

CGUISysParamFineEditDialog::~CGUISysParamFineEditDialog()
{
    m_control.GetParamInfoChangedEvent().DetachListener(&m_rebind);
    Teardown();
}

void CGUISysParamFineEditDialog::StartObjectCapture()
{
    m_control.StartCapture();
}

void CGUISysParamFineEditDialog::StopObjectCapture()
{
    m_control.StopCapture();
}

const char* CGUISysParamFineEditDialog::GetObjectName()
{
    return m_control.GetParamInfo().GetName();
}

void CGUISysParamFineEditDialog::OnRebind()
{
    m_box.GetControl().Connect(m_control.GetControlledObject());
}

// ---------------------------------------------------------------------------------------------
// String

CGUISysStringFineEditDialog::CGUISysStringFineEditDialog(ICaptureString& string)
    : CGUISysFineEditDialogBase(m_box), m_box(string), m_string(string)
{
    SetEditWidth(kEditWidth);
}

CGUISysStringFineEditDialog::~CGUISysStringFineEditDialog()
{
    Teardown();
}

void CGUISysStringFineEditDialog::StartObjectCapture()
{
    m_string.StartCapture();
}

void CGUISysStringFineEditDialog::StopObjectCapture()
{
    m_string.StopCapture();
}

const char* CGUISysStringFineEditDialog::GetObjectName()
{
    return m_box.GetControl().GetInfo().GetName();
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<IParamFineEditDialog> MakeSysParamFineEditDialog(Controls::IParamControl& control,
                                                                 GUI::CLightWidget& widget,
                                                                 const Core::C2DPoint& screenPoint)
{
    auto dialog = std::make_unique<CGUISysParamFineEditDialog>(control);
    if (!dialog->Open(widget, screenPoint))
        return nullptr;
    return std::make_unique<CParamFineEditDialogHolder>(std::move(dialog));
}

} // namespace Velto::DataModel::GUIWidgets
