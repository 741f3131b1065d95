// COLLECTION and FOREACH in the user interface: the skin model makes the collection and records
// the element's content; the end hands the recording to an item factory together with where the
// element stood (the build context) and the reader's file context, so that every item is built
// later exactly where, and as, the content would have been built in place.

#include "appengine/parser/ParsedTemplate.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/SkinUICollectionItem.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUINestedElements.h"

#include <memory>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

bool OnCollectionStart(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return handler.GetModelFactory().StartCollection(attributes);
}

bool OnForEachStart(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    return handler.GetModelFactory().StartForEach(attributes);
}

bool EndCollection(CSkinUIElementsHandler& handler, bool forEach)
{
    CSkinParser& parser = handler.GetParser();
    std::unique_ptr<IParsedTemplate> content(parser.StopContentRecording(nullptr));
    if (!content)
        return true;
    const CSkinUIElementsHandler::CHandlerState placement = handler.GetCurrentState();
    std::unique_ptr<Serialization::ISerializable> parserState(parser.CreatePublicState(CSkinParser::kStateFiles));
    // Items of a collection inside an item belong to the skin that item belongs to.
    ISkinUI* owner = handler.GetParentSkinUI() != nullptr ? handler.GetParentSkinUI() : &handler.GetSkinUI();
    auto* factory = new CSkinUICollectionItemFactory(owner, content.release(), handler.GetResourcesManager(),
                                                     placement, *parserState);
    parserState.reset();
    factory->SetWidgetOpenList(handler.GetCurrentOpenList());
    handler.AddItemFactory(factory);
    CSkinModelFactory& model = handler.GetModelFactory();
    // Owned by the collection from here (deleted at once when its start failed).
    return forEach ? model.SetForEachItemFactory(factory) : model.SetCollectionItemFactory(factory);
}

bool OnCollectionEnd(CSkinUIElementsHandler& handler)
{
    return EndCollection(handler, false);
}

bool OnForEachEnd(CSkinUIElementsHandler& handler)
{
    return EndCollection(handler, true);
}

} // namespace

void RegisterCollectionElements(CSkinUIElementRegistry& registry)
{
    registry.Register("COLLECTION", &OnCollectionStart, ESkinUIElementEnd::kOwn, &OnCollectionEnd);
    registry.Register("FOREACH", &OnForEachStart, ESkinUIElementEnd::kOwn, &OnForEachEnd);
}

} // namespace Velto::AppEngine
