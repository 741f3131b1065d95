#include "appengine/ui/GUISkinAboutDialog.h"

#include "appengine/model/SkinModel.h"
#include "datamodel/Action.h"

#include <string>

namespace Velto::AppEngine
{

namespace
{

// Posts the panel's destruction to the panel's own thread, so that the control whose event ran
// the action finishes with it first. The posted command belongs to the panel's invoker, which
// goes with the panel: nothing outlives what it points at.
class CCloseWindowCommand : public Core::ICommand
{
public:
    explicit CCloseWindowCommand(GUI::CWindowBase& window) : m_window(window) {}
    void Execute() override
    {
        m_window.GetThreadInvoker().InvokeAsync(
            new Core::TCommand<GUI::CWindowBase>(&m_window, &GUI::CWindowBase::Destroy), true);
    }

private:
    GUI::CWindowBase& m_window;
};

} // namespace

CGUISkinAboutDialog::CGUISkinAboutDialog(const char* skinPath) : m_skinPath(skinPath)
{
    m_skinWidget.GetSizeChangedEvent().AddListener(m_resizeCommand);
}

CGUISkinAboutDialog::~CGUISkinAboutDialog()
{
    m_skinWidget.GetSizeChangedEvent().DetachListener(&m_resizeCommand);
    // The skin goes with the native panel, before the members it uses.
    Destroy();
}

void CGUISkinAboutDialog::SetVariable(const char* name, const char* value)
{
    m_skinWidget.GetSkinVariables().SetValue(name, value);
}

bool CGUISkinAboutDialog::OnCreate(const GUI::IWindowCreateEvent& event)
{
    SetCloseOnEscape(true);
    if (!GUI::CNativeWidgetEventsHandler(*this).OnCreate(event))
        return false;
    SetTitle((std::string("About ") + m_productInfo.GetName()).c_str());
    GUI::CWidgetBase* content = GetContentWidget();
    if (content == nullptr)
        return false;
    SetVariable("SOFTWARE_NAME", m_productInfo.GetName());
    SetVariable("SOFTWARE_VERSION", m_productInfo.GetVersion());
    SetVariable("SOFTWARE_COPYRIGHT", m_productInfo.GetCopyright());
    SetVariable("SOFTWARE_COMMENT", m_productInfo.GetComment());
    // The model is filled before the skin loads so that the skin's controls find the action.
    m_skinWidget.PreloadModel(m_skinPath.GetString());
    m_skinWidget.GetSkinUI().GetSkinModel().AddAction(
        "CloseWindow", new DataModel::CAction(new CCloseWindowCommand(*this), Core::kOwned), nullptr,
        Core::kOwned);
    return m_skinWidget.Open(*content, m_skinPath.GetString(), true);
}

void CGUISkinAboutDialog::FitToSkin()
{
    if (GUI::CWidgetBase* content = GetContentWidget())
        content->SetSize(m_skinWidget.GetSize());
}

} // namespace Velto::AppEngine
