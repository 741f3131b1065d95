#pragma once

// Loads one skin document, from a file or from text, into a skin host: a pre-parse that builds
// nothing of the user interface but records which objects it refers to, then the full parse in
// which the element handler builds the widgets. Also handles the root element "SKIN", which
// configures the host, makes the root of the widget tree and the background, publishes the
// window's opacity and loaded state, and runs the build pass when it ends.
//
// A load fails when the document cannot be read or parsed or an element handler answers false;
// messages of elements that did not fail (an identifier that does not exist, a bad value) are
// reported in the log but do not fail it.
//
// Threads: GUI thread.

#include "appengine/ui/SkinUIElementsHandler.h"

#include <memory>
#include <vector>

namespace Velto::AppEngine
{

class CCustomWidgetParser;
class CModelState;
class ICustomWidgetFactory;

class CSkinUILoader
{
public:
    // All borrowed; the parent skin UI is null for a whole skin.
    CSkinUILoader(Core::IMessageLog* log, CSkinParser* parser, ISkinWidget* skinWidget,
                  GUI::CResourcesManager* resources, ISkinUI* parentSkinUI);
    ~CSkinUILoader();
    CSkinUILoader(const CSkinUILoader&) = delete;
    CSkinUILoader& operator=(const CSkinUILoader&) = delete;

    void Reset();
    void RegisterHandlers();
    void RegisterPreParseHandlers();
    // The state (may be null) gives the created objects their saved values.
    bool LoadFile(const char* path, const CModelState* state);
    bool PreParseFile(const char* path);
    bool LoadString(const char* text, const CModelState* state);
    bool PreParseString(const char* text);
    // Makes elements of that name widgets of the factory's (replacing an earlier registration of
    // the name); the factory is deleted with the loader when owned.
    void RegisterCustomWidgetFactory(const char* elementName, const ICustomWidgetFactory* factory, bool owned);

    CSkinUIElementsHandler& GetHandler() { return m_handler; }
    bool IsModelPreParsed() const { return m_modelPreParsed; }

private:
    bool PreParse(const char* source, bool isText);
    // The full pass over a file or a text, with the saved values handed to the model.
    bool ParseSkin(const char* document, bool isText, const CModelState* state);
    bool OnRootStart(const Containers::IConstNamedAttributes& attributes);
    bool OnRootEnd();
    bool OnRootPreParse(const Containers::IConstNamedAttributes& attributes);
    void RegisterRoot();
    void FatalError();

    Core::IMessageLog* m_log;
    CSkinParser* m_parser;
    bool m_modelPreParsed = false;
    ISkinWidget* m_skinWidget;
    bool m_rootLightWidgetMade = false;
    CSkinUIElementsHandler m_handler;
    std::vector<std::unique_ptr<CCustomWidgetParser>> m_customWidgets;
};

} // namespace Velto::AppEngine
