/*
 * Turns one custom element of a skin into a widget made by the application's factory. In the
 * pre-parse pass a widget is made, connected so that it names the objects it will use, and thrown
 * away; in the build pass it is wrapped and placed at once, while its connection waits in a link
 * command. Both passes reach the skin through m_handler, so one of the register methods must run
 * before an element arrives.
 */
#include "appengine/ui/CustomWidgetParser.h"

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/CustomWidgetWrapper.h"
#include "appengine/ui/SkinSizeBounds.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/NamedAttributes.h"
#include "core/Ownership.h"

#include <memory>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

using CStart = Core::TArgReturnCommand<CCustomWidgetParser, bool, const IConstNamedAttributes&>;

// Passes the element's end on to the handler's EndWidget. It keeps only a reference, so the
// handler must outlive the command.
class CWidgetEnd final : public Core::TIReturnCommand<bool>
{
public:
    explicit CWidgetEnd(CSkinUIElementsHandler& handler) : m_handler(handler) {}
    bool Execute() override { return m_handler.EndWidget(); }

private:
    CSkinUIElementsHandler& m_handler;
};

} // namespace

// Lends the widget the factory's message log for the length of Connect and then puts the earlier
// one back. A wrapper without a widget makes the command fail.
bool CCustomWidgetConnect::Execute()
{
    CLinkGuiConnect connection(m_modelFactory, m_wrapper);
    ICustomWidget* widget = m_wrapper.GetCustomWidget();
    if (widget == nullptr)
        return false;
    Core::IMessageLog* previous = widget->SetContext(m_modelFactory.GetMessageLog());
    const bool result = widget->Connect(connection);
    widget->SetContext(previous);
    return result;
}

// A null element name becomes an empty one, since a string cannot be built from null. With owned
// false the factory stays the caller's to delete.
CCustomWidgetParser::CCustomWidgetParser(const char* elementName, const ICustomWidgetFactory* factory,
                                         bool owned)
    : m_factory(factory), m_owned(owned), m_name(elementName != nullptr ? elementName : "")
{
}

CCustomWidgetParser::~CCustomWidgetParser()
{
    if (m_owned)
        delete m_factory;
}

void CCustomWidgetParser::RegisterBuildHandlers(CSkinUIElementsHandler& handler)
{
    m_handler = &handler;
    handler.GetParser().SetElementStartHandler(m_name.c_str(),
                                               new CStart(this, &CCustomWidgetParser::StartElement));
    handler.GetParser().SetElementEndHandler(m_name.c_str(), new CWidgetEnd(handler));
}

void CCustomWidgetParser::RegisterPreParseHandler(CSkinUIElementsHandler& handler)
{
    m_handler = &handler;
    handler.GetParser().SetElementStartHandler(m_name.c_str(),
                                               new CStart(this, &CCustomWidgetParser::PreParseElement));
    // Pre-parsing places no widget, so there is nothing for EndWidget to close.
    handler.GetParser().RemoveElementEndHandler(m_name.c_str());
}

bool CCustomWidgetParser::StartElement(const IConstNamedAttributes& given)
{
    CSkinUIElementsHandler& handler = *m_handler;
    // A custom element places a widget as every other element does, within the skins' bounds.
    Containers::CNamedAttributes bounded;
    const IConstNamedAttributes& attributes =
        BoundSkinGeometry(m_name.c_str(), given, bounded, handler.GetMessageLog())
            ? static_cast<const IConstNamedAttributes&>(bounded)
            : given;
    const char* outer = handler.SetStartingElement(m_name.c_str());
    const CSkinElementNumbers numbers;
    const bool result = Build(attributes);
    // Puts back the name that was current before this element, whether or not Build succeeded.
    handler.SetStartingElement(outer);
    return result;
}

// Without a widget the wrapper is still made, placed and registered, and only the answer turns
// false.
bool CCustomWidgetParser::Build(const IConstNamedAttributes& attributes)
{
    CSkinUIElementsHandler& handler = *m_handler;
    handler.PushFontAndTextColor(attributes, false);
    ICustomWidget* widget = m_factory != nullptr ? m_factory->Create(attributes) : nullptr;
    auto* wrapper = new CCustomWidgetWrapper(widget);
    handler.GetModelFactory().AddLinkCommand(new CCustomWidgetConnect(handler.GetModelFactory(), *wrapper));

    // -1 stands for an absent size and is replaced by the widget's preference, which may itself be
    // -1 to leave that axis to the layout. With width 120, no height and a preferred 80 by 40 the
    // result is 120 by 40; with a preferred height of -1 the height stays -1 and fixed becomes
    // true.
    int width = Containers::GetIntAttribute(attributes, "width", -1);
    int height = Containers::GetIntAttribute(attributes, "height", -1);
    ICustomWidgetGraphics* graphics = widget != nullptr ? widget->GetGraphics() : nullptr;
    const int preferredWidth = graphics != nullptr ? graphics->GetWidth() : 0;
    const int preferredHeight = graphics != nullptr ? graphics->GetHeight() : 0;
    if (width == -1)
        width = preferredWidth;
    if (height == -1)
        height = preferredHeight;
    const bool fixed = preferredWidth == -1 || preferredHeight == -1;
    const bool mouseSensitive = widget != nullptr && widget->GetMouseHandler() != nullptr;
    // The cell takes the widget's own size where no fixed size is applied.
    wrapper->GetGraphics().SetSize(Core::C2DSize(width, height));
    const bool placed =
        handler.PlaceLightWidget(wrapper, attributes, mouseSensitive, Core::C2DSize(width, height),
                                 width == -1, height == -1, fixed, true);
    // Registered as borrowed, so this list does not own the wrapper, and done even when placing it
    // failed.
    handler.GetSkinModel().AddDisconnectable(wrapper, Core::kBorrowed);
    return widget != nullptr && placed;
}

bool CCustomWidgetParser::PreParseElement(const IConstNamedAttributes& attributes)
{
    ICustomWidget* widget = m_factory != nullptr ? m_factory->Create(attributes) : nullptr;
    if (widget == nullptr)
        return false;
    // The wrapper deletes the widget; nothing it looks up is found, and nothing is logged.
    CCustomWidgetWrapper wrapper(widget);
    CPreProGuiConnect connection(m_handler->GetModelFactory(), wrapper);
    Core::IMessageLog* previous = widget->SetContext(nullptr);
    // The result is ignored: the pass succeeds as soon as a widget could be made. Disconnect
    // follows while the wrapper and the connection are both still alive.
    widget->Connect(connection);
    widget->Disconnect();
    widget->SetContext(previous);
    return true;
}

} // namespace Velto::AppEngine
