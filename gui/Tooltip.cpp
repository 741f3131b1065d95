/*
 * Supplies tooltip strings to Cocoa through a small Objective-C owner object whose class is built
 * at run time and whose instance variable points back to the C++ tooltip. Attaching records the
 * owner, registers a tooltip rectangle on its view and listens for geometry changes, each of which
 * removes the rectangle and registers it afresh. When Cocoa asks for a string, the call goes from
 * the owner object to the tooltip, which tests the point against the owner before reading the
 * text. Detaching undoes the attachment and also runs before every new one and on destruction.
 */
#include "gui/Tooltip.h"

#include "datamodel/CaptureObject.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "gui/LightWidget.h"
#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "gui/mac/Widget.h"
#include "gui/mac/Window.h"
#include "platform/appkit/NSView.h"
#include "platform/foundation/NSString.h"

namespace Velto::GUI::Widgets
{

namespace
{

constexpr const char* kIvar = "m_CallbackDataMember";

NSString* StringForToolTip(id self, SEL, NSView*, NSInteger, NSPoint point, void*)
{
    void* tooltip = nullptr;
    // The tooltip is found through the instance variable, not the user data; once the destructor
    // has cleared it, the answer is nil.
    object_getInstanceVariable(self, kIvar, &tooltip);
    return tooltip != nullptr ? static_cast<CTooltipBase*>(tooltip)->AnswerStringForPoint(point.x, point.y)
                              : nullptr;
}

objc_class* OwnerClass()
{
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueClassName("CTooltipBase_COSXTooltipOwner");
    // The class is made by the first tooltip and reused by later ones.
    if (objc_class* existing = objc_getClass(name.c_str()))
    {
        return existing;
    }
    objc_class* cls = objc_allocateClassPair(NSObject::classObject(), name.c_str(), 0);
    class_addMethod(cls, sel_registerName("view:stringForToolTip:point:userData:"),
                    objc_imp(&StringForToolTip), "@@:@l{CGPoint=dd}^v");
    // Instance variables can be added only before the class is registered. The alignment is a
    // base-2 logarithm: 3 means 8 bytes, 2 means 4.
    class_addIvar(cls, kIvar, sizeof(void*), alignof(void*) == 8 ? 3 : 2, "^{CTooltipBase=}");
    registry.RegisterClass(cls);
    return cls;
}

} // namespace

CTooltipBase::CTooltipBase(const Core::TIConstValue<const char*>& text, bool)
    : m_text(text), m_font(std::make_unique<Graphics::CFont>(Graphics::CFontDescription()))
{
    m_owner = class_createInstance(OwnerClass(), 0);
    if (m_owner != nullptr)
    {
        object_setInstanceVariable(m_owner, kIvar, this);
    }
    m_text.GetValueChangedEvent().AddListener(&m_textCommand);
}

CTooltipBase::~CTooltipBase()
{
    m_text.GetValueChangedEvent().DetachListener(&m_textCommand);
    m_font.reset();
    Detach();
    if (m_owner != nullptr)
    {
        // Cleared before the release, so that an owner object something else still retains cannot
        // reach the destroyed tooltip.
        object_setInstanceVariable(m_owner, kIvar, nullptr);
        m_owner->release();
    }
    if (m_lastString != nullptr)
    {
        m_lastString->release();
    }
}

CTooltip::CTooltip(bool balloon) : CTooltipBase(m_held, balloon) {}

CTooltip::~CTooltip() = default;

bool CTooltipBase::Create(CLightWidget& parent, CWidgetBase* hostWidget)
{
    Detach();
    m_ownerLightWidget = &parent;
    m_ownerWidget = parent.GetHost() != nullptr ? hostWidget : nullptr;
    if (m_ownerWidget != nullptr)
    {
        Register();
    }
    parent.GetGraphics().GetSizeChangedEvent().AddListener(&m_geometryCommand);
    parent.GetPositionInHostChangedEvent().AddListener(&m_geometryCommand);
    parent.GetShownChangedEvent().AddListener(&m_geometryCommand);
    return m_ownerWidget != nullptr;
}

bool CTooltipBase::Create(CWidgetBase& parent)
{
    Detach();
    m_ownerWidget = &parent;
    Register();
    parent.GetSizeChangedEvent().AddListener(&m_geometryCommand);
    parent.GetPositionChangedEvent().AddListener(&m_geometryCommand);
    return true;
}

bool CTooltipBase::Create(CWindowBase& parent)
{
    CWidgetBase* content = parent.GetContentWidget();
    // With no content widget this returns before any Detach, so an earlier attachment stays in
    // place.
    return content != nullptr && Create(*content);
}

void CTooltipBase::SetFont(const Graphics::IFont& font)
{
    // Clone first: the font given may be the one held.
    std::unique_ptr<Graphics::IFont> copy(font.Clone());
    m_font = std::move(copy);
}

Graphics::CColor CTooltipBase::GetBackgroundColor() const
{
    return Graphics::CColor(0, 0, 0);
}

Graphics::CColor CTooltipBase::GetTextColor() const
{
    return Graphics::CColor(0, 0, 0);
}

void CTooltipBase::Register()
{
    if (m_ownerWidget == nullptr || m_ownerWidget->GetHandle() == nullptr)
    {
        return;
    }
    const Core::C2DRectangle rect = m_ownerLightWidget != nullptr
                                        ? GetVisibleRectInHost(*m_ownerLightWidget)
                                        : Core::C2DRectangle(Core::C2DPoint(0, 0), m_ownerWidget->GetSize());
    // An empty rectangle leaves m_tag at -1; the next geometry event tries again.
    if (rect.GetWidth() <= 0 || rect.GetHeight() <= 0)
    {
        return;
    }
    NSView* view = m_ownerWidget->GetHandle();
    m_tag = view->addToolTipRect(OSXGUIUtils::RectToView(view, rect), m_owner, this);
}

void CTooltipBase::Unregister()
{
    // -1 means no rectangle is registered, so repeated calls are harmless.
    if (m_tag == -1)
    {
        return;
    }
    if (m_ownerWidget != nullptr && m_ownerWidget->GetHandle() != nullptr)
    {
        m_ownerWidget->GetHandle()->removeToolTip(m_tag);
    }
    m_tag = -1;
}

void CTooltipBase::Detach()
{
    // Comes first because removing the rectangle needs m_ownerWidget, which is cleared below.
    Unregister();
    // The light widget is tested first: with one attached, m_ownerWidget is only its host, and
    // none of the host's events were subscribed to.
    if (m_ownerLightWidget != nullptr)
    {
        m_ownerLightWidget->GetGraphics().GetSizeChangedEvent().DetachListener(&m_geometryCommand);
        m_ownerLightWidget->GetPositionInHostChangedEvent().DetachListener(&m_geometryCommand);
        m_ownerLightWidget->GetShownChangedEvent().DetachListener(&m_geometryCommand);
    }
    else if (m_ownerWidget != nullptr)
    {
        m_ownerWidget->GetSizeChangedEvent().DetachListener(&m_geometryCommand);
        m_ownerWidget->GetPositionChangedEvent().DetachListener(&m_geometryCommand);
    }
    m_ownerWidget = nullptr;
    m_ownerLightWidget = nullptr;
}

void CTooltipBase::OnGeometryChanged()
{
    Unregister();
    Register();
}

NSString* CTooltipBase::AnswerStringForPoint(double x, double y)
{
    if (m_ownerWidget == nullptr || m_ownerWidget->GetHandle() == nullptr)
    {
        return nullptr;
    }
    // From view coordinates to the top-down ones of the host widget.
    Core::C2DPoint point = OSXGUIUtils::PointFromView(m_ownerWidget->GetHandle(), NSMakePoint(x, y));
    if (m_ownerLightWidget != nullptr)
    {
        const Core::C2DRectangle rect(m_ownerLightWidget->GetPositionInHost(), m_ownerLightWidget->GetSize());
        // The right and bottom edges are outside. For a light widget at (10, 20) sized 100 by 30,
        // the point (109, 49) is inside and becomes (99, 29) below, while x = 110 is not.
        const bool inside = point.GetX() >= rect.GetX() && point.GetY() >= rect.GetY() &&
                            point.GetX() < rect.GetX() + rect.GetWidth() &&
                            point.GetY() < rect.GetY() + rect.GetHeight();
        if (!inside || !m_ownerLightWidget->IsShown())
        {
            return nullptr;
        }
        point = Core::C2DPoint(point.GetX() - rect.GetX(), point.GetY() - rect.GetY());
        if (!m_ownerLightWidget->HitTest(point))
        {
            return nullptr;
        }
    }
    else
    {
        // An owner that is not a CWidget skips the content test and needs only to be visible.
        auto* widget = dynamic_cast<CWidget*>(m_ownerWidget);
        if ((widget != nullptr && !widget->HitTestContent(point)) || !m_ownerWidget->IsVisible())
        {
            return nullptr;
        }
    }
    // The previous string is kept until a new one is due; requests refused above leave it alone.
    if (m_lastString != nullptr)
    {
        m_lastString->release();
        m_lastString = nullptr;
    }
    const char* text = m_text.GetValue();
    // The tooltip holds a reference to the new string, dropped at the next answer or in the
    // destructor. A null text gives an empty string, not nil.
    m_lastString = OSXGUIUtils::MakeNSString(text != nullptr ? text : "");
    return m_lastString;
}

} // namespace Velto::GUI::Widgets
