#pragma once

// Turns the user-interface part of a skin document into widgets while the skin reader reads it.
//
// The handler registers one start handler (and for most elements one end handler) per element
// name on the reader; the elements themselves live in a registry (CSkinUIElementRegistry), each a
// small function that works on the state kept here between a start and its end: the open layout
// containers, tables, 3D containers, light-widget hosts (window, native widget, light widget),
// fonts and text colours inherited by nested elements, the open menus and the open lists of the
// windows being built. Every start that pushes is matched by its end popping; a pop of an empty
// stack does nothing and the build context's root stands in.
//
// Nothing is bound while the document is read: widgets start on the model's placeholders ("?")
// and connect commands wait on the model factory's link list; native widgets wait as open commands
// until their parent exists. When the root element ends, Build finishes the model (linking runs
// the connect commands), switches layout on, creates the native widgets in one batch and runs the
// post-open commands.
//
// Shared attribute vocabularies live here too, one reader each: placement of cells and group
// layout (with their publications), fonts, tooltips, the pushed state and small enumerations,
// widget placement with the common widget attributes, and the deferred bindings.
//
// Threads: the GUI thread that parses the skin; no lock is taken.

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/ui/SkinUI.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "core/Command.h"
#include "core/Geometry.h"
#include "core/NamedAttributes.h"
#include "datamodel/ControlInterfaces.h"
#include "graphics/Color.h"
#include "graphics/Font.h"

#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velto::Core
{
class IMessageLog;
}

namespace Velto::GUI
{
class CLightWidget;
class CResourcesManager;
class ICursor;
class IWidget;
class IWindow;
namespace Widgets
{
class CTooltipBase;
}
} // namespace Velto::GUI

namespace Velto::Layout
{
class CBaseGroupLayoutCell;
class CGroupLayoutCell;
class CTableLayoutCell;
class ILayoutCell;
class ILayoutOptions;
} // namespace Velto::Layout

namespace Velto::DataModel::GUIWidgets
{
class CParamKnobGraphics;
class CPushableImageWidgetGraphics;
class CPushableWidgetState;
} // namespace Velto::DataModel::GUIWidgets

namespace Velto::DataModel::Controls
{
class CBaseParamViewer;
class CParamControl;
class CParamViewerConfig;
class ICurveViewer;
class IParamViewerConfig;
class ISurfaceViewer;
} // namespace Velto::DataModel::Controls

namespace Velto::Graphics
{
class ISharedBitmap;
class ISharedImage;
} // namespace Velto::Graphics

namespace Velto::AppEngine
{

using CPushableWidgetState = DataModel::GUIWidgets::CPushableWidgetState;
class CSkinParser;
class CSkinUICollectionItemFactory;

class CSkinUIElementsHandler : public virtual ISkinWidgetOpenList
{
public:
    // A light-widget host: new light widgets go into its light widget, else native widgets into
    // its widget, else into its window. Any may be null.
    struct CHostEntry
    {
        GUI::IWindow* window = nullptr;
        GUI::IWidget* widget = nullptr;
        GUI::CLightWidget* lightWidget = nullptr;
    };

    // The build context: what stands in for empty stacks. A value; collection items save and
    // restore it per item.
    class CHandlerState
    {
    public:
        CHandlerState();
        CHandlerState(const CHandlerState& other);
        CHandlerState& operator=(const CHandlerState& other);

        Layout::ILayoutCell* rootContainer = nullptr;
        Layout::ILayoutCell* rootContainerInsertionPoint = nullptr;
        Layout::CTableLayoutCell* rootTable = nullptr;
        Layout::ITableLayoutRow* rootTableInsertionPoint = nullptr;
        CHostEntry rootHostEntry;
        CHostEntry previousHostEntry;
        void* root3DContainer = nullptr;
        ISkinWidgetOpenList* rootOpenList = nullptr;
        Graphics::CSharedFont defaultFont;
        Graphics::CColor defaultTextColor{0, 0, 0};
        bool lightWidgetsEnabled = true;
    };

    class CMenuItemConnect; // an item of a skin menu, put into its menu by the connect pass

    // All borrowed; the parent skin UI is null for a whole skin.
    CSkinUIElementsHandler(Core::IMessageLog* log, CSkinParser* parser, ISkinUI* skinUI,
                           GUI::CResourcesManager* resources, ISkinUI* parentSkinUI);
    ~CSkinUIElementsHandler() override;

    CSkinUIElementsHandler(const CSkinUIElementsHandler&) = delete;
    CSkinUIElementsHandler& operator=(const CSkinUIElementsHandler&) = delete;

    // ISkinWidgetOpenList: the handler's own list runs in Build.
    void AddOpenCommand(const void* key, Core::ICommand* command) override;
    void RemoveOpenCommand(const void* key) override;
    bool IsTransient() const override { return true; }

    // The registry whose elements the next RegisterElementHandlers registers (borrowed).
    void SetElementRegistry(CSkinUIElementRegistry* registry) { m_registry = registry; }
    CSkinUIElementRegistry& GetElementRegistry() { return *m_registry; }

    void RegisterElementHandlers();
    void RegisterPreParseHandlers();
    bool ReadRootAttributes(const Containers::IConstNamedAttributes& attributes, bool modelOnly);
    CHandlerState GetState() const;
    // Where the element being read stands, as a build context from which a nested skin or a
    // collection item goes on later: the innermost container, table, host entry and 3D container
    // with their insertion points, the current font and text colour, and the open list, which is
    // none when it goes away with this parse (the handler) or nothing is opened (model only).
    CHandlerState GetCurrentState();
    void RestoreState(const CHandlerState& state);
    void PushOpenList(ISkinWidgetOpenList* list);
    void PopOpenList();
    void SetEnableLayout(bool enable) { m_enableLayout = enable; }
    bool Build();
    // Empties every stack and list of a parse, also of one that stopped half-way.
    void Reset();
    bool EndWidget();
    void CloseElement();
    // The font and text colour half of CloseElement (an element that opened no container).
    void PopFontAndTextColor();
    // Owned; run once after the native widgets are open.
    void AddPostOpenCommand(Core::TIReturnCommand<bool>* command);

    // Stacks, for the elements.
    void PushHostEntry(const CHostEntry& entry) { m_hosts.push_back(entry); }
    void PopHostEntry();
    void PushContainer(Layout::ILayoutCell* cell) { m_containers.push_back(cell); }
    void PopContainer();
    void PushTable(Layout::CTableLayoutCell* table) { m_tables.push_back(table); }
    void PopTable();
    void Push3DContainer(void* container) { m_3DContainers.push_back(container); }
    void Pop3DContainer();
    void PushMenu(void* menu) { m_menus.push_back(menu); }
    void PopMenu();
    void* GetTopMenu() const { return m_menus.empty() ? nullptr : m_menus.back(); }
    void SetCurrentPopupMenu(void* menu) { m_currentPopupMenu = menu; }
    void* GetCurrentPopupMenu() const { return m_currentPopupMenu; }
    void AddTopLevelCell(Layout::ILayoutCell* cell) { m_topLevelCells.push_back(cell); }
    // The item factories of the collections this parse made (borrowed: their collections own
    // them). When the build ends, those that would queue their items' widgets on this handler
    // are detached from it: later items open their widgets themselves. A factory deleted before
    // leaves the list through ForgetItemFactory.
    void AddItemFactory(CSkinUICollectionItemFactory* factory);
    void ForgetItemFactory(CSkinUICollectionItemFactory* factory);
    std::size_t GetItemFactoryCount() const { return m_itemFactories.size(); }

    const Graphics::CSharedFont& GetCurrentFont() const;
    Graphics::CColor GetCurrentTextColor() const;
    CHostEntry GetCurrentHostEntry() const;
    GUI::IWindow* GetCurrentWindow() const { return GetCurrentHostEntry().window; }
    GUI::IWidget* GetCurrentHostWidget() const { return GetCurrentHostEntry().widget; }
    GUI::CLightWidget* GetCurrentHostLightWidget() const { return GetCurrentHostEntry().lightWidget; }
    ISkinWidgetOpenList* GetCurrentOpenList();
    Layout::ILayoutCell* GetCurrentContainer() const;
    // The first container still open (the cell made for the root), null when none is.
    Layout::ILayoutCell* GetOutermostContainer() const { return m_containers.empty() ? nullptr : m_containers.front(); }
    Layout::CTableLayoutCell* GetCurrentTable() const;
    void* GetCurrent3DContainer() const;
    const CHostEntry& GetPreviousHostEntry() const { return m_previousHost; }

    // Sizes of the stacks and lists (tests and diagnostics).
    std::size_t GetContainerDepth() const { return m_containers.size(); }
    std::size_t GetTableDepth() const { return m_tables.size(); }
    std::size_t GetHostDepth() const { return m_hosts.size(); }
    std::size_t GetFontDepth() const { return m_fonts.size(); }
    std::size_t GetTextColorDepth() const { return m_textColors.size(); }
    std::size_t Get3DContainerDepth() const { return m_3DContainers.size(); }
    std::size_t GetMenuDepth() const { return m_menus.size(); }
    std::size_t GetOpenListDepth() const { return m_openLists.size(); }
    std::size_t GetOpenCommandCount() const { return m_openCommands.size(); }
    const Core::ICommand* GetOpenCommand(std::size_t index) const { return m_openCommands[index].second.get(); }
    std::size_t GetPostOpenCommandCount() const { return m_postOpenCommands.size(); }

    // Fonts, tooltips, state and small enumerations.
    void PushFontAndTextColor(const Containers::IConstNamedAttributes& attributes, bool fromDefaultFont);
    // A font size in no form of one, or one that makes a font beyond the bound, is reported to the
    // log (may be null) under the element's name.
    static void ReadFontAttributes(Graphics::IFontDescription& description,
                                   const Containers::IConstNamedAttributes& attributes,
                                   Core::IMessageLog* log = nullptr, const char* element = "");
    void ReadTooltipAttributes(GUI::Widgets::CTooltipBase& tooltip, const Containers::IConstNamedAttributes& attributes);
    bool PublishPushedState(CPushableWidgetState& state, const Containers::IConstNamedAttributes& attributes);
    static int ReadDrawStyle(const Containers::IConstNamedAttributes& attributes, const char* prefix);
    static int ReadPenStyle(const Containers::IConstNamedAttributes& attributes, const char* name);
    static bool IsBarGraphStyle(const Containers::IConstNamedAttributes& attributes, const char* name);
    static bool IsCurveStyle(const Containers::IConstNamedAttributes& attributes, const char* name);
    static int ReadResetModifierKey(const Containers::IConstNamedAttributes& attributes);

    // Layout and cell attributes.
    bool ReadLayoutOptions(Layout::ILayoutOptions* options, const Containers::IConstNamedAttributes& attributes);
    bool ReadCellAttributes(Layout::CBaseGroupLayoutCell& cell, const Containers::IConstNamedAttributes& attributes);
    bool ReadGroupLayoutAttributes(Layout::CGroupLayoutCell& cell, const Containers::IConstNamedAttributes& attributes);
    // Adds the cell to the current container (a top-level cell, owned by the skin UI, without
    // one), reads its placement and pushes it as the current container. Answers the placement
    // result.
    bool OpenLayoutContainer(Layout::ILayoutCell* cell, const Containers::IConstNamedAttributes& attributes);

    // Widget placement.
    bool PlaceLightWidget(GUI::CLightWidget* widget, const Containers::IConstNamedAttributes& attributes,
                          bool mouseSensitiveDefault, const Core::C2DSize& size, bool widthFromContent,
                          bool heightFromContent, bool applyFixedSize, bool skinUIOwns);
    // A widget the skin UI must not own (the skin's own host) is placed with skinUIOwns false.
    bool PlaceWidget(GUI::IWidget* widget, const Containers::IConstNamedAttributes& attributes,
                     const Core::C2DSize& size, bool widthFromContent, bool heightFromContent, bool applyFixedSize,
                     bool skinUIOwns = true);
    bool PlaceWidgetAdapter(GUI::IWidget* adapter, GUI::CLightWidget* root,
                            const Containers::IConstNamedAttributes& attributes, const Core::C2DSize& size,
                            bool widthFromContent, bool heightFromContent, bool applyFixedSize);
    Layout::ILayoutCell* CreateLightWidgetCell(GUI::CLightWidget& widget,
                                               const Containers::IConstNamedAttributes& attributes,
                                               const Core::C2DSize& size, bool widthFromContent,
                                               bool heightFromContent, bool applyFixedSize);
    Layout::ILayoutCell* CreateWidgetCell(GUI::IWidget& widget, const Containers::IConstNamedAttributes& attributes,
                                          const Core::C2DSize& size, bool widthFromContent, bool heightFromContent,
                                          bool applyFixedSize);
    bool ApplyLightWidgetAttributes(GUI::CLightWidget& widget, const Containers::IConstNamedAttributes& attributes);
    bool ApplyWidgetAttributes(GUI::IWidget& widget, const Containers::IConstNamedAttributes& attributes);
    // A new cursor (the caller deletes it after handing it on) or null. A cursor file is read once
    // per load, by the skin's rule and charged to its budget.
    GUI::ICursor* ReadCursor(const Containers::IConstNamedAttributes& attributes);
    void RegisterOpenWidget(GUI::IWidget* widget);
    // Opacity as "0.5" or "50%", clamped to 0..1; the fallback when absent or empty.
    static double ReadOpacity(const char* text, double fallback, const char* name = "opacity");

    // Shared control attributes: images with their masks, viewer configurations, parameter
    // controls and the values they publish.
    struct CLoadedImage
    {
        std::unique_ptr<Graphics::ISharedImage> image;
        std::unique_ptr<Graphics::ISharedBitmap> mouseMask; // for hit testing
        bool alpha = false;
        CLoadedImage();
        ~CLoadedImage();
        CLoadedImage(CLoadedImage&&) noexcept;
        CLoadedImage& operator=(CLoadedImage&&) noexcept;
    };
    // The image named by the joined parts ("image", "_hover") with its "_mask" and its
    // "_mouse_mask"; an image with alpha and no mouse-mask file is hit-tested through its alpha.
    // No image (and no message) when the attribute or the file is missing.
    CLoadedImage LoadImageWithMasks(const Containers::IConstNamedAttributes& attributes,
                                    std::initializer_list<const char*> parts);
    // "image" and its "_disabled", "_hover", "_focus" and "_pushed" forms into their states (the
    // pushable picture then takes its size from them; a film strip's size waits for its frames).
    void LoadStateImages(DataModel::GUIWidgets::CPushableImageWidgetGraphics& graphics,
                         const Containers::IConstNamedAttributes& attributes);
    void LoadStateImages(DataModel::GUIWidgets::CParamKnobGraphics& graphics,
                         const Containers::IConstNamedAttributes& attributes);
    bool ConfigureParamControl(DataModel::Controls::CParamControl& control,
                               const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool PublishControlValue(DataModel::Controls::CParamControl& control,
                             const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool ConfigureParamViewer(DataModel::Controls::CBaseParamViewer& viewer,
                              const Containers::IConstNamedAttributes& attributes);

    // Deferred bindings: the target starts on the placeholder; the link step connects it.
    void BindReadOnlyString(Core::TIConnect<DataModel::IConstCaptureString>& target,
                            const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    void BindString(Core::TIConnect<DataModel::ICaptureString>& target,
                    const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    void BindReadOnlyParam(Core::TIConnect<DataModel::IConstCaptureParam>& target,
                           const Containers::IConstNamedAttributes& attributes);
    void BindParam(Core::TIConnect<DataModel::ICaptureParam>& target,
                   const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    void BindCurve(Core::TIConnect<DataModel::IConstCaptureCurve>& target,
                   const Containers::IConstNamedAttributes& attributes, const char* prefix = "");
    void BindSurface(Core::TIConnect<DataModel::IConstCaptureSurface>& target,
                     const Containers::IConstNamedAttributes& attributes);
    void BindAction(Core::TIConnect<DataModel::IConstAction>& target,
                    const Containers::IConstNamedAttributes& attributes);
    // The configuration follows the description named by prefix + "param_info_id".
    void BindParamInfo(DataModel::Controls::CParamViewerConfig& target,
                       const Containers::IConstNamedAttributes& attributes, const char* prefix = "");

    // Viewer configurations (SkinUIElementsHandlerViewerConfig.cpp): the mapping attributes of one
    // axis under a prefix with its publications; a curve viewer's two axes ("x_", "y_") and its
    // orientation; a surface viewer's three axes ("x_", "y_", "z_"). Each answers whether every
    // publication was made; what was read stays applied.
    bool ReadParamViewerConfig(DataModel::Controls::IParamViewerConfig& config,
                               const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool ConfigureCurveViewer(DataModel::Controls::ICurveViewer& viewer,
                              const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool ReadSurfaceAxisConfigs(DataModel::Controls::ISurfaceViewer& viewer,
                                const Containers::IConstNamedAttributes& attributes, const char* prefix);

    CSkinModelFactory& GetModelFactory() { return m_modelFactory; }
    ISkinUI& GetSkinUI() { return *m_skinUI; }
    ISkinUI* GetParentSkinUI() const { return m_parentSkinUI; }
    ISkinModel& GetSkinModel() { return m_skinUI->GetSkinModel(); }
    CSkinParser& GetParser() { return *m_parser; }
    // The element whose start runs (empty outside one); answers the one it replaces.
    const char* SetStartingElement(const char* name) { return std::exchange(m_startingElement, name); }
    const char* GetStartingElement() const { return m_startingElement != nullptr ? m_startingElement : ""; }
    // The element whose fonts are read: the starting one, else the skin's root.
    const char* FontElement() const { return m_startingElement != nullptr ? m_startingElement : "SKIN"; }
    Core::IMessageLog* GetMessageLog() const { return m_log; }
    GUI::CResourcesManager* GetResourcesManager() const { return m_resources; }
    bool IsModelOnly() const { return m_modelFactory.IsModelOnly(); }
    bool AreLightWidgetsEnabled() const { return m_state.lightWidgetsEnabled; }
    const CHandlerState& GetBuildContext() const { return m_state; }
    void Log(int severity, const std::string& text);

private:
    // A layout cell of either kind of widget, read from the element and opened in the current
    // container.
    template <class Cell, class Widget>
    Layout::ILayoutCell* CreateCell(Widget& widget, const Containers::IConstNamedAttributes& attributes,
                                    const Core::C2DSize& size, bool widthFromContent, bool heightFromContent,
                                    bool applyFixedSize);
    template <class Target, class Object>
    void Bind(Core::TIConnect<Target>& target, const char* identifier, Object& placeholder);
    bool PublishCellAttributes(Layout::CBaseGroupLayoutCell& cell, const Containers::IConstNamedAttributes& attributes);
    bool PublishVisible(Layout::ILayoutCell& cell, const Containers::IConstNamedAttributes& attributes);
    bool PublishCommonWidgetAttributes(const Containers::IConstNamedAttributes& attributes,
                                       std::function<bool()> mouseOver, Core::IEventProvider* mouseOverChanged,
                                       std::function<bool()> focus, std::function<void(bool)> setFocus,
                                       Core::IEventProvider* focusChanged, std::function<double()> opacity,
                                       std::function<void(double)> setOpacity, Core::IEventProvider* opacityChanged);
    void RegisterPreParseRecorders();
    bool RecordReferences(const Containers::IConstNamedAttributes& attributes, const char* element);
    void DetachItemFactories();

    CSkinParser* m_parser;
    const char* m_startingElement = nullptr; // a registry entry's name
    std::vector<Layout::ILayoutCell*> m_containers;
    std::vector<Layout::CTableLayoutCell*> m_tables;
    std::vector<void*> m_3DContainers;
    std::vector<CHostEntry> m_hosts;
    std::vector<std::unique_ptr<Graphics::CSharedFont>> m_fonts;
    std::vector<Graphics::CColor> m_textColors;
    CHostEntry m_previousHost;
    void* m_currentPopupMenu = nullptr;
    std::vector<void*> m_menus;
    std::vector<ISkinWidgetOpenList*> m_openLists;
    std::deque<std::pair<const void*, std::unique_ptr<Core::ICommand>>> m_openCommands;
    // The cursor files of this load by the name the skin gave: what each gave (null: nothing).
    std::map<std::string, std::unique_ptr<GUI::ICursor>> m_cursorFiles;
    Core::IMessageLog* m_log;
    GUI::CResourcesManager* m_resources;
    std::unique_ptr<Graphics::CFont> m_tooltipBaseFont;
    ISkinUI* m_skinUI;
    ISkinUI* m_parentSkinUI;
    CSkinModelFactory m_modelFactory;
    bool m_enableLayout = true;
    CHandlerState m_state;
    std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>> m_postOpenCommands;
    std::vector<Layout::ILayoutCell*> m_topLevelCells;
    std::vector<CSkinUICollectionItemFactory*> m_itemFactories;
    CSkinUIElementRegistry* m_registry;
};

} // namespace Velto::AppEngine
