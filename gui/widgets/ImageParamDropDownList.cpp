/*
 * Turns a stepped parameter into a pop-up menu and puts key and right-click handling in front of
 * an ordinary action button. Execute gets its rows from GetItemPositions and GetItemTexts, marks
 * the row GetCheckedItem names, and writes the chosen row's position back through m_control. The
 * user control works on that same m_control, so menu, keys and right click all move one parameter.
 * The button must hand itself to the action with SetWidget, because Execute finds the native host
 * of the menu through it.
 */
#include "gui/widgets/ImageParamDropDownList.h"

#include "datamodel/Action.h"
#include "gui/WidgetInterfaces.h"
#include "gui/mac/Menu.h"
#include "platform/appkit/NSView.h"

namespace Velto::DataModel::GUIWidgets
{

// The viewer is bound to m_valueParam, a private scratch parameter, so formatting item texts
// leaves the borrowed parameter alone. m_valueParam has to stay declared before m_textViewer,
// which is constructed from it.
CDropDownListButtonAction::CDropDownListButtonAction(ICaptureParam& param)
    : m_control(param), m_textViewer(m_valueParam)
{
}

CDropDownListButtonAction::~CDropDownListButtonAction() = default;

void CDropDownListButtonAction::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Stored before the notification, so a listener that calls IsEnabled sees the new state.
    m_enabled = enabled;
    m_enabledChanged.Notify();
}

// Spreads the items evenly from 0 to 1: five positions give 0, 0.25, 0.5, 0.75 and 1. The divisor
// is a double, so i / steps keeps its fraction.
std::vector<double> CDropDownListButtonAction::GetItemPositions() const
{
    std::vector<double> positions;
    const int n = m_control.GetZoomedPositionsCount();
    if (n <= 0)
        return positions;
    // A single position has no step between positions: it is one fixed item at the start.
    const double steps = n > 1 ? n - 1 : 1;
    for (int i = 0; i < n; ++i)
        positions.push_back(i / steps);
    return positions;
}

std::vector<std::string> CDropDownListButtonAction::GetItemTexts()
{
    std::vector<std::string> texts;
    const std::vector<double> positions = GetItemPositions();
    if (positions.empty())
        return texts;
    // The items read like the parameter: its unit, range and value texts.
    m_valueParam.GetParamInfo() = m_control.GetParamInfo();
    for (double position : positions)
    {
        // The real control maps the position, so each text belongs to the value that choosing the
        // item would set.
        m_valueParam.SetValue(m_control.PositionToValue(position));
        const char* text = m_textViewer.GetValue();
        texts.emplace_back(text != nullptr ? text : "");
    }
    return texts;
}

// Rounds to the nearest item: with five items, position 0.6 gives 4 * 0.6 + 0.5 = 2.9, item 2, and
// 0.7 gives 3.3, item 3. The 0 for a continuous parameter names no real item; Execute asks only
// when the list is not empty.
int CDropDownListButtonAction::GetCheckedItem() const
{
    const int n = m_control.GetZoomedPositionsCount();
    if (n <= 1)
        return 0;
    return static_cast<int>((n - 1) * m_control.GetPosition() + 0.5);
}

void CDropDownListButtonAction::Execute()
{
    // A counter rather than a flag: an Execute nested in the modal menu stays silent, and
    // listeners hear only the first start and the last end.
    if (m_executing++ == 0)
        m_executingChanged.Notify();
    GUI::ILightWidgetHost* host = m_widget != nullptr ? m_widget->GetHost() : nullptr;
    GUI::IWidget* native = host != nullptr ? host->GetWidget() : nullptr;
    if (native != nullptr)
    {
        // Kept across the modal menu, so the returned index is looked up in the list taken before
        // it opened.
        const std::vector<double> positions = GetItemPositions();
        if (!positions.empty())
        {
            GUI::CPopupMenu menu;
            menu.SetDropDown(true);
            for (const std::string& text : GetItemTexts())
            {
                auto* item = new CAction();
                item->GetActionInfo().SetName(text.c_str());
                menu.AddItem(item, true, "");
            }
            menu.CheckItem(GetCheckedItem(), true);
            m_control.StartCapture();
            const Core::C2DSize size = m_widget->GetSize();
            Core::C2DPoint point(size.GetWidth() / 2, size.GetHeight() / 2);
            GUI::ConvertToScreenPoint(*m_widget, point);
            const int index = menu.Popup(native->GetNativeHandle(), point);
            // An index outside the list leaves the position as it was; the capture is closed
            // either way.
            if (index >= 0 && static_cast<std::size_t>(index) < positions.size())
                m_control.SetPosition(positions[index]);
            m_control.StopCapture();
        }
    }
    if (--m_executing == 0)
        m_executingChanged.Notify();
}

CSkinParamDropDownUserControl::CSkinParamDropDownUserControl(GUI::IMouseTarget& mouseDelegate,
                                                             GUI::IKeyboardTarget& keyDelegate,
                                                             Controls::IParamControl& control)
    : m_mouse(mouseDelegate), m_keys(keyDelegate), m_control(control)
{
}

void CSkinParamDropDownUserControl::OnRightClick(const GUI::IMouseEvent& event)
{
    m_mouse.OnRightClick(event);
    m_control.StartCapture();
    m_control.ResetToDefault();
    m_control.StopCapture();
}

bool CSkinParamDropDownUserControl::IsOwnKey(const GUI::IKeyEvent& event) const
{
    const int code = event.GetKeyCode();
    // The range test relies on the four arrow codes lying together, with kKeyUp first and
    // kKeyRight last.
    if (code >= GUI::kKeyUp && code <= GUI::kKeyRight)
        return true;
    if (code != GUI::kKeyCharacter)
        return false;
    const int c = event.GetCharacter();
    return c == '+' || c == '-' || c == 'd' || c == 'D';
}

bool CSkinParamDropDownUserControl::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    return IsOwnKey(event) || m_keys.AcceptsKeyEvent(event);
}

void CSkinParamDropDownUserControl::OnKeyDown(const GUI::IKeyEvent& event)
{
    // An event that stands for several repeats moves that many items at once; a count of zero
    // still moves one.
    const double k = event.GetRepeatCount() > 0 ? event.GetRepeatCount() : 1;
    const int m = m_control.GetPositionsCount();
    const double position = m_control.GetPosition();
    // One step is one item of the list; "+" raises the value whatever the list order.
    auto step = [&](double direction)
    {
        m_control.StartCapture();
        m_keyGesture = true;
        // With five positions and k = 2, the down key adds 2 / 4 = 0.5. A single position would
        // divide by zero here.
        if (m >= 2)
            m_control.SetPosition(position + direction * k / (m - 1));
    };
    // In a reversed list the higher values sit at the lower positions, so "+" has to move towards
    // 0.
    const double plus = m_control.IsReverse() ? -1.0 : 1.0;
    switch (event.GetKeyCode())
    {
    case GUI::kKeyUp:
    case GUI::kKeyLeft:
        step(-1.0);
        break;
    case GUI::kKeyDown:
    case GUI::kKeyRight:
        step(1.0);
        break;
    case GUI::kKeyCharacter:
        switch (event.GetCharacter())
        {
        case '+':
            step(plus);
            break;
        case '-':
            step(-plus);
            break;
        case 'd':
        case 'D':
            m_control.ResetToDefault();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    m_keys.OnKeyDown(event);
}

void CSkinParamDropDownUserControl::OnKeyUp(const GUI::IKeyEvent& event)
{
    if (AcceptsKeyEvent(event))
    {
        m_control.StopCapture();
        m_keyGesture = false;
    }
    m_keys.OnKeyUp(event);
}

void CSkinParamDropDownUserControl::OnFocusLost(const GUI::IEvent& event)
{
    // The key-up of a held key goes to the widget that took the focus: the key's gesture ends here.
    if (m_keyGesture)
    {
        m_keyGesture = false;
        m_control.StopCapture();
    }
    m_keys.OnFocusLost(event);
}

// CDropDownActionHolder is the first base, so m_action exists before the button receives it and
// outlives the button.
CGUIImageParamDropDownList::CGUIImageParamDropDownList(ICaptureParam& param)
    : CDropDownActionHolder(param), CGUIImageActionButton(m_action),
      m_keysControl(GetUserControl(), GetUserControl(), m_action.GetControl())
{
    m_action.SetWidget(this);
}

CGUIImageParamDropDownList::~CGUIImageParamDropDownList()
{
    // m_action is destroyed only after the button base; with a null widget, a late Execute opens
    // no menu.
    m_action.SetWidget(nullptr);
}

CGUIInvisibleParamDropDownList::CGUIInvisibleParamDropDownList(ICaptureParam& param)
    : CDropDownActionHolder(param), CGUIInvisibleActionButton(m_action),
      m_keysControl(GetUserControl(), GetUserControl(), m_action.GetControl())
{
    m_action.SetWidget(this);
}

CGUIInvisibleParamDropDownList::~CGUIInvisibleParamDropDownList()
{
    m_action.SetWidget(nullptr);
}

} // namespace Velto::DataModel::GUIWidgets
