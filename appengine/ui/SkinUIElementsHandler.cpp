/*
 * Holds the nesting state of a skin's user interface while the parser walks its elements, and
 * completes the result afterwards. The parser calls small command objects, which forward to the
 * registry's functions with this handler as argument. The current container, table, host, font or
 * colour is the top of its stack or, when that is empty, the matching member of m_state. Open and
 * post-open commands queue up meanwhile, and Build works them off in that order after ending the
 * model. Reset drops what is left of a parse but keeps m_state.
 */
#include "appengine/ui/SkinUIElementsHandler.h"

#include "appengine/ui/BaseCustomAction.h"
#include "appengine/ui/SkinSizeBounds.h"
#include "appengine/ui/SkinUICollectionItem.h"

#include "appengine/parser/SkinParser.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "graphics/FontManager.h"
#include "gui/Cursor.h"
#include "gui/LayoutInterfaces.h"
#include "gui/TableLayoutCell.h"

#include <algorithm>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;

CSkinUIElementsHandler::CHandlerState::CHandlerState()
    : defaultFont(Graphics::CFontManager::GetInstance(), Graphics::GetDefaultFontDescription())
{
    defaultFont.SetWeight(400);
    defaultFont.SetUnderline(false);
}

// The font takes its manager at construction, so it is built first; the assignment then copies
// everything else.
CSkinUIElementsHandler::CHandlerState::CHandlerState(const CHandlerState& other)
    : defaultFont(Graphics::CFontManager::GetInstance(), other.defaultFont)
{
    *this = other;
}

// Copies member by member, and the copy constructor relies on it: a member added to the class must
// be added here too, or copies keep its default. The pointers are copied as they are, so both
// states refer to the same cells, table and hosts.
CSkinUIElementsHandler::CHandlerState& CSkinUIElementsHandler::CHandlerState::operator=(const CHandlerState& other)
{
    if (this == &other)
        return *this;
    rootContainer = other.rootContainer;
    rootContainerInsertionPoint = other.rootContainerInsertionPoint;
    rootTable = other.rootTable;
    rootTableInsertionPoint = other.rootTableInsertionPoint;
    rootHostEntry = other.rootHostEntry;
    previousHostEntry = other.previousHostEntry;
    root3DContainer = other.root3DContainer;
    rootOpenList = other.rootOpenList;
    defaultFont.Assign(static_cast<const Graphics::IFontDescription&>(other.defaultFont));
    defaultTextColor = other.defaultTextColor;
    lightWidgetsEnabled = other.lightWidgetsEnabled;
    return *this;
}

// The skin UI and the parser are dereferenced during construction and must not be null; the log
// and the parent may be. The registry is set before the body runs because RegisterElementHandlers
// reads it.
CSkinUIElementsHandler::CSkinUIElementsHandler(Core::IMessageLog* log, CSkinParser* parser, ISkinUI* skinUI,
                                               GUI::CResourcesManager* resources, ISkinUI* parentSkinUI)
    : m_parser(parser), m_log(log), m_resources(resources), m_skinUI(skinUI), m_parentSkinUI(parentSkinUI),
      m_modelFactory(log, parser, &skinUI->GetSkinModel(), nullptr),
      m_registry(&CSkinUIElementRegistry::GetInstance())
{
    if (m_parentSkinUI != nullptr)
        m_modelFactory.SetOuterModel(&m_parentSkinUI->GetSkinModel());
    m_modelFactory.SetUserInterfaceCapture(m_skinUI);
    RegisterBuiltInCustomActions(m_modelFactory);
    Reset();
    RegisterElementHandlers();
}

CSkinUIElementsHandler::~CSkinUIElementsHandler()
{
    // Item factories belong to their collections and may outlive this handler; Reset clears the
    // pointer they hold to it.
    Reset();
}

void CSkinUIElementsHandler::Log(int severity, const std::string& text)
{
    if (m_log != nullptr)
        m_log->Log(severity, text.c_str(), 0);
}

// ---------------------------------------------------------------------------------------------
// Open list

void CSkinUIElementsHandler::AddOpenCommand(const void* key, Core::ICommand* command)
{
    m_openCommands.emplace_back(key, std::unique_ptr<Core::ICommand>(command));
}

void CSkinUIElementsHandler::RemoveOpenCommand(const void* key)
{
    // Only the first command with the key goes, destroyed without running: with keys A, B, A,
    // removing A leaves B, A. An unknown key changes nothing.
    for (auto it = m_openCommands.begin(); it != m_openCommands.end(); ++it)
    {
        if (it->first == key)
        {
            m_openCommands.erase(it);
            return;
        }
    }
}

ISkinWidgetOpenList* CSkinUIElementsHandler::GetCurrentOpenList()
{
    // The innermost pushed list wins, then the one of the build context, then the handler's own. A
    // null that was pushed is answered as null and does not fall through.
    if (!m_openLists.empty())
        return m_openLists.back();
    if (m_state.rootOpenList != nullptr)
        return m_state.rootOpenList;
    return this;
}

void CSkinUIElementsHandler::PushOpenList(ISkinWidgetOpenList* list)
{
    m_openLists.push_back(list);
}

void CSkinUIElementsHandler::PopOpenList()
{
    if (!m_openLists.empty())
        m_openLists.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Registration

namespace
{

// The start command of one registry entry, bound to the handler; the handler knows which element
// it starts (the reader's current element is the document's during a replay). The element reads
// its geometry within the skin's bounds, and its numbers as the skin's elements read them.
class CElementStartCommand final : public Core::TIArgReturnCommand<bool, const IConstNamedAttributes&>
{
public:
    // Copies the name and the start out of the entry, so later changes to the registry do not
    // reach a command already registered.
    CElementStartCommand(CSkinUIElementsHandler& handler, const CSkinUIElementEntry& entry)
        : m_handler(handler), m_name(entry.name), m_start(entry.start)
    {
    }
    bool Execute(const IConstNamedAttributes& attributes) override
    {
        // Swapped and put back afterwards, so a start that runs inside another gives the outer
        // element its name back. The handler keeps only the pointer, which stays valid because
        // m_name lives in this command.
        const char* outer = m_handler.SetStartingElement(m_name.c_str());
        // A named local, so that it lives across the start call below; a temporary would be gone
        // before the attributes are read.
        const CSkinElementNumbers numbers;
        Containers::CNamedAttributes bounded;
        // On false the copy is ignored and the start reads the original attributes.
        const bool result = BoundSkinGeometry(m_name.c_str(), attributes, bounded, m_handler.GetMessageLog())
                                ? m_start(m_handler, bounded)
                                : m_start(m_handler, attributes);
        m_handler.SetStartingElement(outer);
        return result;
    }

private:
    CSkinUIElementsHandler& m_handler;
    std::string m_name;
    SkinUIElementStart m_start;
};

class CElementEndCommand final : public Core::TIReturnCommand<bool>
{
public:
    CElementEndCommand(CSkinUIElementsHandler& handler, SkinUIElementEnd end) : m_handler(handler), m_end(end) {}
    bool Execute() override { return m_end(m_handler); }

private:
    CSkinUIElementsHandler& m_handler;
    SkinUIElementEnd m_end;
};

// Gives the member function the plain signature of a SkinUIElementEnd, so shared and own ends go
// through the same command class.
bool EndWidgetOf(CSkinUIElementsHandler& handler)
{
    return handler.EndWidget();
}

} // namespace

void CSkinUIElementsHandler::RegisterElementHandlers()
{
    // Goes before the removal of the MODEL end handler, which has to act on what this call
    // registered.
    m_modelFactory.RegisterBuildHandlers();
    // The model of a skin is finished by the build pass at the end of the root element, once the
    // user interface has queued its own bindings too.
    m_parser->RemoveElementEndHandler("MODEL");
    // Visits only the names in the current registry. After SetElementRegistry this method must run
    // again for the new entries to take effect.
    for (const CSkinUIElementEntry* entry : m_registry->GetOrderedEntries())
    {
        const char* name = entry->name.c_str();
        m_parser->SetElementStartHandler(name, new CElementStartCommand(*this, *entry));
        switch (entry->endKind)
        {
        case ESkinUIElementEnd::kWidget:
            m_parser->SetElementEndHandler(name, new CElementEndCommand(*this, &EndWidgetOf));
            break;
        case ESkinUIElementEnd::kOwn:
            m_parser->SetElementEndHandler(name, new CElementEndCommand(*this, entry->end));
            break;
        case ESkinUIElementEnd::kNone:
            // Removed explicitly because an earlier registration may have left an end handler
            // under this name, which would pop stacks this element never pushed.
            m_parser->RemoveElementEndHandler(name);
            break;
        }
    }
}

bool CSkinUIElementsHandler::ReadRootAttributes(const IConstNamedAttributes& attributes, bool modelOnly)
{
    const bool result = m_modelFactory.ReadRootAttributes(attributes, modelOnly);
    // Done after the read and whatever its result, so a nested skin ends up with its parent's
    // priority.
    if (m_parentSkinUI != nullptr)
        m_skinUI->SetRefreshPriority(m_parentSkinUI->GetRefreshPriority());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Build context

CSkinUIElementsHandler::CHandlerState CSkinUIElementsHandler::GetState() const
{
    // The insertion points in m_state date from when it was set and the cells have moved on since,
    // so they are asked again here. A root container that is not a group keeps the stored point.
    CHandlerState state = m_state;
    if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(m_state.rootContainer))
        state.rootContainerInsertionPoint = group->GetInsertAfter();
    if (m_state.rootTable != nullptr)
        state.rootTableInsertionPoint = m_state.rootTable->GetCurrentRow();
    state.previousHostEntry = m_previousHost;
    return state;
}

void CSkinUIElementsHandler::RestoreState(const CHandlerState& state)
{
    // The stacks are not touched, so the restored roots show only where a stack is empty. A null
    // insertion point leaves the cell's own position as it is.
    m_state = state;
    if (state.rootContainerInsertionPoint != nullptr)
        if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(state.rootContainer))
            group->SetInsertAfter(state.rootContainerInsertionPoint);
    if (state.rootTable != nullptr && state.rootTableInsertionPoint != nullptr)
        state.rootTable->SetRowInsertAfter(state.rootTableInsertionPoint);
    m_previousHost = state.previousHostEntry;
}

// ---------------------------------------------------------------------------------------------
// Stacks

void CSkinUIElementsHandler::PopHostEntry()
{
    if (!m_hosts.empty())
        m_hosts.pop_back();
}

void CSkinUIElementsHandler::PopContainer()
{
    if (!m_containers.empty())
        m_containers.pop_back();
}

void CSkinUIElementsHandler::PopTable()
{
    if (!m_tables.empty())
        m_tables.pop_back();
}

void CSkinUIElementsHandler::Pop3DContainer()
{
    if (!m_3DContainers.empty())
        m_3DContainers.pop_back();
}

void CSkinUIElementsHandler::PopMenu()
{
    if (!m_menus.empty())
        m_menus.pop_back();
}

const Graphics::CSharedFont& CSkinUIElementsHandler::GetCurrentFont() const
{
    // A font from the stack is destroyed when it is popped, so the reference must not be kept past
    // the element's end.
    return m_fonts.empty() ? m_state.defaultFont : *m_fonts.back();
}

Graphics::CColor CSkinUIElementsHandler::GetCurrentTextColor() const
{
    return m_textColors.empty() ? m_state.defaultTextColor : m_textColors.back();
}

CSkinUIElementsHandler::CHostEntry CSkinUIElementsHandler::GetCurrentHostEntry() const
{
    // The entry is taken whole: a pushed host with a null window answers a null window, not the
    // root's.
    return m_hosts.empty() ? m_state.rootHostEntry : m_hosts.back();
}

Layout::ILayoutCell* CSkinUIElementsHandler::GetCurrentContainer() const
{
    return m_containers.empty() ? m_state.rootContainer : m_containers.back();
}

Layout::CTableLayoutCell* CSkinUIElementsHandler::GetCurrentTable() const
{
    return m_tables.empty() ? m_state.rootTable : m_tables.back();
}

void* CSkinUIElementsHandler::GetCurrent3DContainer() const
{
    return m_3DContainers.empty() ? m_state.root3DContainer : m_3DContainers.back();
}

// Remembers the ending host before popping it, for whoever asks for the previous host.
// CloseElement then takes one font, one text colour and one container, so this end suits only a
// start that pushed all of them; otherwise an enclosing element loses its own.
bool CSkinUIElementsHandler::EndWidget()
{
    if (!m_hosts.empty())
    {
        m_previousHost = m_hosts.back();
        m_hosts.pop_back();
    }
    else
    {
        m_previousHost = m_state.previousHostEntry;
    }
    CloseElement();
    return true;
}

// Hosts, tables, 3D containers and menus stay; an element that pushed one must pop it itself.
void CSkinUIElementsHandler::CloseElement()
{
    PopFontAndTextColor();
    PopContainer();
}

void CSkinUIElementsHandler::PopFontAndTextColor()
{
    if (!m_fonts.empty())
        m_fonts.pop_back();
    if (!m_textColors.empty())
        m_textColors.pop_back();
}

void CSkinUIElementsHandler::AddPostOpenCommand(Core::TIReturnCommand<bool>* command)
{
    if (command != nullptr)
        m_postOpenCommands.emplace_back(command);
}

// ---------------------------------------------------------------------------------------------
// Build and reset

bool CSkinUIElementsHandler::Build()
{
    // Linking happens here, before the open commands, so native widgets open on connected values.
    // A failure does not stop the build but is carried into the result.
    bool result = m_modelFactory.OnModelEnd();
    const bool modelOnly = m_modelFactory.IsModelOnly();
    if (!modelOnly)
    {
        // A part built into a container that outlives it (a collection item, a nested skin) leaves
        // that container's layout to its owner, which lays it out once for the whole change:
        // switching it here went through every cell already in it, item after item.
        if (m_state.rootContainer != nullptr && m_enableLayout)
            m_state.rootContainer->SetAutoLayout(true);
        // Unlike the root container, these get the flag either way: with layout disabled it is
        // switched off explicitly.
        for (Layout::ILayoutCell* cell : m_topLevelCells)
            cell->SetAutoLayout(m_enableLayout);
    }
    m_topLevelCells.clear();

    Log(Core::kSeverityInfo, "Building widgets...");
    // A command may queue another one (a widget opening its own children): take them in order
    // until none is left.
    while (!m_openCommands.empty())
    {
        // Taken out of the queue before it runs, since the command may add or remove others; the
        // local pointer keeps it alive meanwhile. In a model-only build the queue is emptied
        // without running anything.
        std::unique_ptr<Core::ICommand> command = std::move(m_openCommands.front().second);
        m_openCommands.pop_front();
        if (!modelOnly && command)
            command->Execute();
    }

    // The queue is drained by now, so an item built by a post-open command must not add to it:
    // nothing in this build would run its commands.
    DetachItemFactories();

    Log(Core::kSeverityInfo, "Executing Post Open Commands");
    std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>> postOpen;
    // Swapped out so that a command adding another does not change the vector being walked. The
    // added one waits for the next Build, or is dropped by Reset.
    postOpen.swap(m_postOpenCommands);
    // Execute stands left of the &&, so each command runs even after a failure: true, false, true
    // runs all three and answers false.
    for (auto& command : postOpen)
        result = command->Execute() && result;
    return result;
}

void CSkinUIElementsHandler::Reset()
{
    // Commands still pending are destroyed without running.
    m_openCommands.clear();
    m_containers.clear();
    m_tables.clear();
    m_hosts.clear();
    m_textColors.clear();
    while (!m_fonts.empty())
        m_fonts.pop_back();
    m_postOpenCommands.clear();
    m_cursorFiles.clear();
    // A parse that stopped half-way leaves these behind as well; none of them may reach the next
    // parse, whose objects they do not belong to.
    m_3DContainers.clear();
    m_menus.clear();
    m_openLists.clear();
    m_currentPopupMenu = nullptr;
    m_topLevelCells.clear();
    DetachItemFactories();
    m_previousHost = CHostEntry();
    m_modelFactory.Reset();
}

void CSkinUIElementsHandler::AddItemFactory(CSkinUICollectionItemFactory* factory)
{
    if (factory == nullptr)
        return;
    // Listing and back pointer go together: only a listed factory has its pointer cleared by
    // DetachItemFactories.
    m_itemFactories.push_back(factory);
    factory->SetLoadingHandler(this);
}

void CSkinUIElementsHandler::ForgetItemFactory(CSkinUICollectionItemFactory* factory)
{
    // Does not call into the factory, so one being destroyed can use it. An unknown factory
    // changes nothing.
    m_itemFactories.erase(std::remove(m_itemFactories.begin(), m_itemFactories.end(), factory),
                          m_itemFactories.end());
}

void CSkinUIElementsHandler::DetachItemFactories()
{
    std::vector<CSkinUICollectionItemFactory*> factories;
    // The member is emptied first, so a ForgetItemFactory call during the loop cannot disturb the
    // iteration.
    factories.swap(m_itemFactories);
    for (CSkinUICollectionItemFactory* factory : factories)
    {
        // Cleared for each factory, while its open list goes only when transient, as this
        // handler's is; a lasting list stays in use.
        factory->SetLoadingHandler(nullptr);
        // A list that goes away with a parse (this handler, or the handler of an enclosing
        // parse) must not receive the commands of items built after it.
        if (ISkinWidgetOpenList* list = factory->GetWidgetOpenList(); list != nullptr && list->IsTransient())
            factory->SetWidgetOpenList(nullptr);
    }
}

} // namespace Velto::AppEngine
