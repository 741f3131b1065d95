/*
 * Ties the life of a Mac control to the view's port and keeps an icon handle for plotting. SetPort
 * builds the control through the virtual MakeControl, which uses the title, range and rectangle
 * held by the view or, in CResControlView, a resource. Controls made from the view's own values
 * start hidden and appear at the first DrawContents. Title and range therefore have to be set, by
 * ReadLayout or the setters, before the port.
 */
#include "protools/library/views/MacControlViews.h"

#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacResources.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/ViewServices.h"

CMacControlView::~CMacControlView()
{
    if (m_control != nullptr)
    {
        DisposeControl(m_control);
    }
}

// The base class has no control type of its own. A subclass must override either this or
// MakeControl, as CResControlView does.
SInt16 CMacControlView::GetControlProcID()
{
    ThrowIfFalse(false);
    return 0;
}

ControlRef CMacControlView::MakeControl()
{
    unsigned char title[256];
    // Relies on the title having at most 255 characters, which both SetTitle versions ensure.
    title[0] = static_cast<unsigned char>(m_title.size());
    m_title.copy(reinterpret_cast<char*>(title + 1), m_title.size());
    return NewControl(GetWindowFromPort(m_port), &m_rect, title, false, m_initialValue, m_minimum, m_maximum,
                      GetControlProcID(), static_cast<SInt32>(reinterpret_cast<std::intptr_t>(this)));
}

// Changes only the stored text. An existing control keeps its title until SetPort builds a new
// one.
void CMacControlView::SetTitle(const unsigned char* title)
{
    m_title =
        title != nullptr ? std::string(reinterpret_cast<const char*>(title + 1), title[0]) : std::string();
}

void CMacControlView::SetPort(GrafPtr port)
{
    CCustomView::SetPort(port);
    if (port != nullptr)
    {
        // The new control is made before the old one goes, so when MakeControl throws, m_control
        // still refers to a live control. Setting the same port again also rebuilds it.
        ControlRef made = ThrowIfNull(MakeControl());
        if (m_control != nullptr)
        {
            DisposeControl(m_control);
        }
        m_control = made;
        m_needsShow = true;
    }
    else if (m_control != nullptr)
    {
        DisposeControl(m_control);
        m_control = nullptr;
    }
}

void CMacControlView::OffsetBy(SInt16 dh, SInt16 dv)
{
    CCustomView::OffsetBy(dh, dv);
    if (m_control != nullptr)
    {
        MoveControl(m_control, m_rect.left, m_rect.top);
    }
}

void CMacControlView::DrawContents(const Rect&)
{
    if (m_control == nullptr)
    {
        return;
    }
    if (m_needsShow)
    {
        // ShowControl draws as well, so the first pass needs no Draw1Control.
        ShowControl(m_control);
        m_needsShow = false;
    }
    else
    {
        Draw1Control(m_control);
    }
}

void CMacControlView::Click(const EventRecord& event)
{
    if (m_control != nullptr)
    {
        TrackControl(m_control, event.where, nullptr);
    }
}

void CMacControlView::ReadLayout(LayoutReader& reader)
{
    // The base class goes first because all classes take their lists from the same cursor.
    CCustomView::ReadLayout(reader);
    const LayoutToken* element = ThrowIfNull(TakeLayoutArguments(reader));
    ThrowIfFalse(element->kind == kLayoutString);
    SetTitle(element->String());
    // After the title come exactly three integers in this order: ("Mute" 0 1 0) means minimum 0,
    // maximum 1 and initial value 0.
    SInt16* fields[3] = {&m_minimum, &m_maximum, &m_initialValue};
    for (SInt16* field : fields)
    {
        element = ThrowIfNull(element->next);
        ThrowIfFalse(element->kind == kLayoutInteger);
        *field = static_cast<SInt16>(element->Integer());
    }
    ThrowIfFalse(element->next == nullptr);
}

CResControlView::CResControlView()
{
    m_minimum = 0;
    m_maximum = 0;
    m_initialValue = 0;
}

// Title and range come from the resource, not from the view's fields, and the view's rectangle is
// then set from the control's bounds.
ControlRef CResControlView::MakeControl()
{
    ThrowIfFalse(m_resourceID != -1);
    ControlRef control = nullptr;
    {
        CViewResourceScope resources;
        control = ThrowIfNull(GetNewControl(m_resourceID, GetWindowFromPort(m_port)));
    }
    Rect bounds;
    GetControlBounds(control, &bounds);
    MoveControl(control, static_cast<SInt16>(m_rect.left - bounds.left),
                static_cast<SInt16>(m_rect.top - bounds.top));
    GetControlBounds(control, &bounds);
    SetRect(bounds);
    return control;
}

CIconView::~CIconView()
{
    if (m_icon != nullptr)
    {
        DisposeHandle(m_icon);
    }
}

void CIconView::DrawContents(const Rect&)
{
    if (m_icon != nullptr)
    {
        PlotIcon(&m_rect, m_icon);
    }
}

void CIconView::SetIconID(SInt32 id)
{
    // An icon that could not be loaded is not tried again until a different ID is set.
    if (id == m_iconID)
    {
        return;
    }
    m_iconID = id;
    if (m_icon != nullptr)
    {
        DisposeHandle(m_icon);
        m_icon = nullptr;
    }
    if (id == -1)
    {
        return;
    }
    CViewResourceScope resources;
    m_icon = Get1Resource(FourCC("ICON"), static_cast<SInt16>(id));
    if (m_icon != nullptr)
    {
        // Detaching makes the handle the view's own, which is what allows DisposeHandle here and
        // in the destructor.
        DetachResource(m_icon);
    }
}
