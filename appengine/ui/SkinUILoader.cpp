/*
 * Loads a skin into a host widget in two passes over the same document: a pre-parse that lets the
 * model factory see what the skin refers to, then a build pass that creates model and widgets.
 * Both passes share one parser, so each clears the element handlers and registers its own set
 * before reading. In the build pass the root's start handler prepares host, background and root
 * container, and its end handler closes them and runs the final build. A flag carries the
 * pre-parse result into the load, which pre-parses by itself when that has not happened. Custom
 * widgets take part in both passes and must be registered before the first.
 */
#include "appengine/ui/SkinUILoader.h"

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/CustomWidgetParser.h"
#include "appengine/ui/EmptyGraphics.h"
#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinSizeBounds.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "datamodel/ModelState.h"
#include "datamodel/wrappers/ConnectCommand.h"
#include "datamodel/wrappers/WidgetWrappers.h"
#include "graphics/ImageGraphics.h"
#include "graphics/SimpleGraphics.h"
#include "graphics/toolkit/GraphicsLightWidget.h"
#include "gui/InputTargets.h"
#include "gui/LayoutInterfaces.h"
#include "gui/WidgetInterfaces.h"
#include "gui/mac/Widget.h"

#include <cstring>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

using CRootStart = Core::TArgReturnCommand<CSkinUILoader, bool, const IConstNamedAttributes&>;

// Clears the host's right-click action when the skin is disconnected.
class CClearRightClick final : public Core::ICommand
{
public:
    explicit CClearRightClick(ISkinWidget& widget) : m_widget(widget) {}
    void Execute() override { m_widget.SetRightClickAction(nullptr); }

private:
    // Held by reference, so the host must still exist when the skin's closing commands run.
    ISkinWidget& m_widget;
};

// The right-click action is looked up at link time; one that does not exist is reported there and
// leaves the action as it was, without failing the load.
class CRightClickConnect final : public TConnectCommand<ISkinWidget, DataModel::IConstAction>
{
public:
    using TConnectCommand<ISkinWidget, DataModel::IConstAction>::TConnectCommand;
    bool Execute() override
    {
        TConnectCommand<ISkinWidget, DataModel::IConstAction>::Execute();
        return true;
    }
};

// The root light widget of a skin in light mode. Its background stands where the host's own
// background stands without light widgets: a right click or a Control-click that no light widget
// above it takes goes on to the host, whose right-click action runs as it does there.
class CRootLightWidget final : public GUI::LightWidgets::CGraphicsLightWidget
{
public:
    // The background is passed on as owned: whoever creates this widget must not delete it or give
    // it to a second owner.
    CRootLightWidget(Graphics::I2DGraphics* background, GUI::IWidget& host)
        : CGraphicsLightWidget(background, Core::kOwned), m_mouse(host)
    {
    }
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }

private:
    class CMouse final : public GUI::CMouseTarget
    {
    public:
        explicit CMouse(GUI::IWidget& host) : m_host(host) {}
        // A Control-click arrives as a left click, so left clicks are forwarded as well; the event
        // goes on unchanged for the host to interpret.
        void OnLeftClick(const GUI::IMouseEvent& event) override
        {
            if (GUI::IMouseTarget* target = HostTarget())
                target->OnLeftClick(event);
        }
        void OnRightClick(const GUI::IMouseEvent& event) override
        {
            if (GUI::IMouseTarget* target = HostTarget())
                target->OnRightClick(event);
        }

    private:
        // Looked up at each click rather than kept, so a mouse target the host changes later is
        // still found. If the host is not a GUI::CWidget or has no target, the click is dropped.
        GUI::IMouseTarget* HostTarget() const
        {
            auto* host = dynamic_cast<GUI::CWidget*>(&m_host);
            return host != nullptr ? host->GetMouseTarget() : nullptr;
        }
        GUI::IWidget& m_host;
    };

    CMouse m_mouse;
};

bool IsPresent(const char* text)
{
    return text != nullptr && *text != '\0';
}

} // namespace

// The parser and skin widget must not be null, as both are used during construction; the log may
// be, and is checked before each use here. No custom widget is known yet at this point, which is
// one reason why ParseSkin registers the handlers again.
CSkinUILoader::CSkinUILoader(Core::IMessageLog* log, CSkinParser* parser, ISkinWidget* skinWidget,
                             GUI::CResourcesManager* resources, ISkinUI* parentSkinUI)
    : m_log(log), m_parser(parser), m_skinWidget(skinWidget),
      m_handler(log, parser, &skinWidget->GetSkinUI(), resources, parentSkinUI)
{
    Reset();
    RegisterHandlers();
}

CSkinUILoader::~CSkinUILoader()
{
    Reset();
}

// Puts back a default handler state, so that a root container stored by OnRootStart is not carried
// into the next build. Custom widgets and the pre-parse flag are kept.
void CSkinUILoader::Reset()
{
    m_handler.RestoreState(CSkinUIElementsHandler::CHandlerState());
    m_handler.Reset();
    m_rootLightWidgetMade = false;
}

void CSkinUILoader::RegisterRoot()
{
    m_parser->SetElementStartHandler("SKIN", new CRootStart(this, &CSkinUILoader::OnRootStart));
    m_parser->SetElementEndHandler("SKIN", new Core::TReturnCommand<CSkinUILoader, bool>(this, &CSkinUILoader::OnRootEnd));
}

void CSkinUILoader::RegisterHandlers()
{
    RegisterRoot();
    m_handler.RegisterElementHandlers();
    for (const auto& widget : m_customWidgets)
        widget->RegisterBuildHandlers(m_handler);
}

// The root has no end handler in this pass: OnRootEnd would end widgets and run a build, although
// OnRootPreParse has opened nothing.
void CSkinUILoader::RegisterPreParseHandlers()
{
    m_parser->SetElementStartHandler("SKIN", new CRootStart(this, &CSkinUILoader::OnRootPreParse));
    m_parser->RemoveElementEndHandler("SKIN");
    m_handler.RegisterPreParseHandlers();
    for (const auto& widget : m_customWidgets)
        widget->RegisterPreParseHandler(m_handler);
}

// With owned set, the factory belongs to the loader from the call on: an empty name deletes it at
// once, otherwise it passes to the custom widget parser along with the flag.
void CSkinUILoader::RegisterCustomWidgetFactory(const char* elementName, const ICustomWidgetFactory* factory,
                                                bool owned)
{
    if (elementName == nullptr || *elementName == '\0')
    {
        if (owned)
            delete factory;
        return;
    }
    auto parser = std::make_unique<CCustomWidgetParser>(elementName, factory, owned);
    for (auto& existing : m_customWidgets)
    {
        // A later registration takes over the slot of the earlier one with the same name, so the
        // list holds one entry per name and keeps its order.
        if (existing->GetElementName() == elementName)
        {
            existing = std::move(parser);
            return;
        }
    }
    m_customWidgets.push_back(std::move(parser));
}

void CSkinUILoader::FatalError()
{
    if (m_log != nullptr)
        m_log->Log(Core::kSeverityError, "Fatal error: skin loading failed", 0);
}

bool CSkinUILoader::OnRootPreParse(const IConstNamedAttributes& attributes)
{
    CSkinModelFactory& factory = m_handler.GetModelFactory();
    // The right-click action is one of the interface's references: an owner that publishes only
    // what the skin refers to (the plug-in GUI's menus) must publish it.
    factory.RecordObjectReference(attributes, "right_click_action");
    return factory.OnPreParseModelStart(attributes);
}

// Reads source as the skin text itself or as a file path, depending on isText. The factory's
// variables are exported before parsing starts, so that the parser has them when it meets the
// first element.
bool CSkinUILoader::PreParse(const char* source, bool isText)
{
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName("SKIN");
    if (m_log != nullptr)
        m_log->Log(Core::kSeverityInfo, isText ? "Pre-Parsing the skin..." : "Pre-Parsing the model...", 0);
    RegisterPreParseHandlers();
    m_handler.GetModelFactory().ExportVariablesToParser();
    return isText ? m_parser->ParseText(source) : m_parser->ParseFile(source);
}

bool CSkinUILoader::PreParseFile(const char* path)
{
    // The flag reads true while the pre-parse runs and then takes its result, so a LoadFile begun
    // in between would not start a second pre-parse.
    m_modelPreParsed = true;
    m_modelPreParsed = PreParse(path, false);
    return m_modelPreParsed;
}

bool CSkinUILoader::PreParseString(const char* text)
{
    m_modelPreParsed = PreParse(text, true);
    return m_modelPreParsed;
}

// An earlier successful pre-parse is used as it stands. The flag does not record which document it
// was for, so the caller must pass the same one here.
bool CSkinUILoader::LoadFile(const char* path, const CModelState* state)
{
    if (!m_modelPreParsed)
    {
        m_modelPreParsed = true;
        m_modelPreParsed = PreParse(path, false);
        if (!m_modelPreParsed)
        {
            FatalError();
            return false;
        }
    }
    if (m_log != nullptr)
        m_log->Log(Core::kSeverityInfo, "Parsing the skin...", 0);
    const bool parsed = ParseSkin(path, false, state);
    // The pre-parse is used up whether or not the parse succeeded; the next LoadFile makes a new
    // one unless PreParseFile or PreParseString has run before it.
    m_modelPreParsed = false;
    if (!parsed)
        FatalError();
    return parsed;
}

// The build pass for both files and text. Clearing the handlers first matters because the parser
// may still hold those of the pre-parse, which would record references instead of building.
bool CSkinUILoader::ParseSkin(const char* document, bool isText, const CModelState* state)
{
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName("SKIN");
    RegisterHandlers();
    CSkinModelFactory& factory = m_handler.GetModelFactory();
    factory.ExportVariablesToParser();
    factory.SetPendingState(state);
    const bool parsed = isText ? m_parser->ParseText(document) : m_parser->ParseFile(document);
    // The state belongs to the caller and is needed only during the parse; clearing it keeps the
    // factory from holding a pointer that may dangle later.
    factory.SetPendingState(nullptr);
    return parsed;
}

bool CSkinUILoader::LoadString(const char* text, const CModelState* state)
{
    if (!m_modelPreParsed)
        m_modelPreParsed = PreParse(text, true);
    if (m_log != nullptr)
        m_log->Log(Core::kSeverityInfo, "Parsing the string...", 0);
    const bool parsed = ParseSkin(text, true, state);
    if (!parsed)
        FatalError();
    return parsed;
}

// Sets up everything the child elements build on. A failed step is noted in result but does not
// stop the rest; each call stands before "&& result" so that it runs even after an earlier
// failure.
bool CSkinUILoader::OnRootStart(const IConstNamedAttributes& given)
{
    const CSkinElementNumbers numbers;
    Containers::CNamedAttributes bounded;
    // The reference may point to bounded, which therefore has to be declared first and live as
    // long. The rest of the method must read attributes, not given, or it would see the unbounded
    // sizes.
    const IConstNamedAttributes& attributes =
        BoundSkinGeometry("SKIN", given, bounded, m_log, ENegativeSize::kLeftOut)
            ? static_cast<const IConstNamedAttributes&>(bounded)
            : given;
    CSkinUIElementsHandler& handler = m_handler;
    CSkinModelFactory& factory = handler.GetModelFactory();
    ISkinUI& skinUI = m_skinWidget->GetSkinUI();
    ISkinModel& model = skinUI.GetSkinModel();
    ISkinUI* parent = handler.GetParentSkinUI();

    // 1. Model root attributes.
    bool result = factory.ReadRootAttributes(attributes, false);
    if (parent != nullptr)
        skinUI.SetRefreshPriority(parent->GetRefreshPriority());

    // 2. Font and text colour of the content.
    handler.PushFontAndTextColor(attributes, false);

    // 3. The host.
    m_skinWidget->SetShowInfo(AttributeEquals(attributes, "show_info", "true"));
    // The two switches default in opposite directions: info is off unless "true", warnings are on
    // unless "false".
    m_skinWidget->SetShowWarnings(!AttributeEquals(attributes, "show_warnings", "false"));
    m_skinWidget->SetName(attributes.GetValue("name"));
    m_skinWidget->SetAuthor(attributes.GetValue("author"));
    m_skinWidget->SetComment(attributes.GetValue("comment"));
    m_skinWidget->SetSupportedLanguageVersion("2.0");
    m_skinWidget->SetLanguageVersion(attributes.GetValue("language_version"));
    // "normal" gives 1, "high" gives 2 and any other text 0; an absent attribute leaves the host's
    // priority alone.
    if (const char* priority = attributes.GetValue("refresh_priority"))
        m_skinWidget->SetRefreshPriority(std::strcmp(priority, "normal") == 0 ? 1
                                         : std::strcmp(priority, "high") == 0 ? 2
                                                                               : 0);

    // 4. Right-click action.
    const char* rightClick = attributes.GetValue("right_click_action");
    // Must be read before the branches below replace or clear the action, since backgroundHits
    // depends on what the host had on entry.
    const bool hadRightClick = m_skinWidget->GetRightClickAction() != nullptr;
    if (rightClick != nullptr)
    {
        // A name is resolved only at link time, because the action may be defined further down in
        // the skin. An empty value installs the model's placeholder at once, and an absent
        // attribute clears the action. The closing command is added in both cases where the
        // attribute is present.
        if (*rightClick != '\0')
            factory.AddLinkCommand(new CRightClickConnect(
                factory.GetObjectFinder(), m_skinWidget, &ISkinWidget::SetRightClickAction, rightClick));
        else
            m_skinWidget->SetRightClickAction(&model.GetActionPlaceholder());
        skinUI.AddClosingCommand(new CClearRightClick(*m_skinWidget));
    }
    else
    {
        m_skinWidget->SetRightClickAction(nullptr);
    }
    // Decides whether the background takes the mouse. A given attribute counts if it is not empty;
    // without one, the host's action on entry decides. So right_click_action="" gives false even
    // if the host had an action before.
    const bool backgroundHits = rightClick != nullptr ? *rightClick != '\0' : hadRightClick;

    // 5. Background: the skin's picture, else its colour.
    Graphics::I2DGraphics* background = nullptr;
    const CSkinUIElementsHandler::CHandlerState& context = handler.GetBuildContext();
    GUI::IWidget* hostWidget = m_skinWidget->GetWidget();
    GUI::CLightWidget* hostLight = m_skinWidget->GetLightWidget();
    Core::C2DSize size = hostWidget != nullptr ? hostWidget->GetSize() : Core::C2DSize(0, 0);
    // A picture drawn once or stretched gives the root its size; a tiled one, like a colour,
    // follows the content.
    bool followsContent = true;
    CSkinUIElementsHandler::CLoadedImage picture = handler.LoadImageWithMasks(attributes, {"background_image"});
    if (picture.image != nullptr)
    {
        auto* graphics = new Graphics::CImageGraphics(backgroundHits);
        if (picture.alpha)
            graphics->SetAlphaImage(*picture.image, picture.mouseMask.get(), 255);
        else
            graphics->SetImage(*picture.image, picture.mouseMask.get());
        const bool repeat = AttributeEquals(attributes, "repeat", "true");
        // "stretch" is tested first and wins when both it and "repeat" are "true".
        graphics->SetDrawMode(AttributeEquals(attributes, "stretch", "true") ? Graphics::CImageGraphics::kStretch
                              : repeat                                      ? Graphics::CImageGraphics::kRepeat
                                                                            : Graphics::CImageGraphics::kPlain);
        // Has to come before GetSize below, which then returns the picture's dimensions as the
        // root size.
        graphics->FitSizeToImage();
        if (!repeat)
        {
            size = graphics->GetSize();
            followsContent = false;
        }
        background = graphics;
    }
    else if (attributes.GetValue("background_color") == nullptr && context.rootContainer != nullptr)
    {
        // Inside a root container that already exists, a skin with neither picture nor colour gets
        // an empty graphics rather than the black that the next branch falls back to.
        background = new Graphics::C2DEmptyGraphics(true, backgroundHits);
    }
    else
    {
        background = new Graphics::CColorDrawer(
            GetColorAttribute(attributes, "background_color", Graphics::CColor(0, 0, 0)), backgroundHits);
    }
    if (hostWidget != nullptr)
    {
        if (attributes.GetValue("width") != nullptr)
            size = Core::C2DSize(GetIntAttribute(attributes, "width", -1), size.GetHeight());
        if (attributes.GetValue("height") != nullptr)
            size = Core::C2DSize(size.GetWidth(), GetIntAttribute(attributes, "height", -1));
    }
    // A side is automatic only if the skin does not give it and the background does not set it. A
    // plain 400 by 300 picture with width 500 yields (500, 300) with neither side automatic; over
    // a plain colour, width 500 leaves the height automatic.
    const bool autoWidth = attributes.GetValue("width") == nullptr && followsContent;
    const bool autoHeight = attributes.GetValue("height") == nullptr && followsContent;

    // 6. Root of the widget tree.
    const bool lightMode = !AttributeEquals(attributes, "light_mode", "false");
    Containers::CNamedAttributes empty;
    if (lightMode && hostWidget != nullptr && hostLight == nullptr && !AttributeEquals(attributes, "system_widget", "true"))
    {
        // This branch nests two widgets, the host and a light root inside it; the flag tells
        // OnRootEnd to end both.
        m_rootLightWidgetMade = true;
        // The host is placed with an empty attribute set, because the skin's attributes and size
        // go to the light root placed next; applying them here would count them twice.
        result = handler.PlaceWidget(hostWidget, empty, Core::C2DSize(0, 0), true, true, false, false) && result;
        auto* root = new CRootLightWidget(background, *hostWidget);
        result = handler.PlaceLightWidget(root, attributes, false, size, autoWidth, autoHeight, true, true) && result;
        // As the host's background takes the mouse without light widgets.
        if (backgroundHits)
            root->SetAcceptsMouse(true);
    }
    else
    {
        // Without a light root the host itself carries the background and the skin's attributes,
        // so there is only one widget to end.
        m_skinWidget->SetBackground(background);
        m_rootLightWidgetMade = false;
        if (hostLight == nullptr && hostWidget != nullptr)
        {
            result = handler.ApplyWidgetAttributes(*hostWidget, attributes) && result;
            result = handler.PlaceWidget(hostWidget, attributes, size, autoWidth, autoHeight, true, false) && result;
        }
        else if (hostLight != nullptr)
        {
            result = handler.PlaceLightWidget(hostLight, attributes, true, size, autoWidth, autoHeight, true, false) &&
                     result;
        }
    }

    // 7. Root container: laid out only once the whole tree is built.
    if (context.rootContainer == nullptr && handler.GetContainerDepth() > 0)
    {
        Layout::ILayoutCell* rootCell = handler.GetOutermostContainer();
        if (rootCell != nullptr)
        {
            rootCell->SetAutoLayout(false);
            // Starts from a default state and sets just these two fields, so anything else in the
            // build context returns to its default here.
            CSkinUIElementsHandler::CHandlerState state;
            state.rootContainer = rootCell;
            state.lightWidgetsEnabled = lightMode;
            handler.RestoreState(state);
        }
    }
    else if (context.rootContainer != nullptr)
    {
        context.rootContainer->SetAutoLayout(false);
    }

    // 8. Window opacity.
    const char* opacityText = attributes.GetValue("window.opacity");
    // Read even when the attribute is absent, because the value, 1.0 in that case, also serves as
    // the default of the published parameter below. The host's opacity is touched only if the text
    // is not empty.
    const double opacity = CSkinUIElementsHandler::ReadOpacity(opacityText, 1.0, "window.opacity");
    if (IsPresent(opacityText))
        m_skinWidget->SetSkinOpacity(opacity);

    // 9. Window publications of a whole skin.
    if (parent == nullptr)
    {
        CSkinModelExposure& references = model.GetReferencedIds();
        // The lambdas below outlive this call, so they capture a local copy of the host pointer
        // and not the loader; the host must exist for as long as they can be called.
        ISkinWidget* widget = m_skinWidget;
        if (references.Contains("window.opacity") && model.GetObjects().FindObject("window.opacity") == nullptr)
        {
            // Its default is the opacity the attribute set, not whatever the window had before.
            DataModel::SPropertyDescription row = DataModel::WidgetRows::kWindowOpacity;
            // row is a copy, so overriding the default leaves the shared description unchanged for
            // other skins.
            row.fixedDefault = true;
            row.defaultValue = opacity;
            result = PublishParam(
                         model, "window", row, [widget] { return widget->GetSkinOpacity(); },
                         [widget](double v) { widget->SetSkinOpacity(v); }, nullptr) &&
                     result;
        }
        if (references.Contains("window.loaded"))
        {
            // An object already under this id is replaced, whereas an existing "window.opacity" is
            // left in place. The published value is 1.0 or 0.0 and has no setter, so it can only
            // be read.
            model.RemoveObject("window.loaded");
            result = PublishParam(
                         model, "window", DataModel::WidgetRows::kWindowLoaded,
                         [widget] { return widget->IsLoaded() ? 1.0 : 0.0; }, nullptr, &widget->GetLoadedEvent()) &&
                     result;
        }
    }
    return result;
}

// Undoes OnRootStart from the inside out: the first EndWidget ends the light root if there is one,
// the second then the host. Build comes last, when nothing is open any more, and its result alone
// decides whether the root succeeds.
bool CSkinUILoader::OnRootEnd()
{
    m_handler.EndWidget();
    if (m_rootLightWidgetMade)
        m_handler.EndWidget();
    m_rootLightWidgetMade = false;
    m_handler.CloseElement();
    return m_handler.Build();
}

} // namespace Velto::AppEngine
