// VUIML_WIDGET: a whole skin nested in this one, in a light widget placed like a WIDGET. The
// nested skin is loaded once the enclosing one is built (a post-open command), from the build
// context captured here and the reader's state the element chose to pass on. In the model
// pre-parse the element reads the nested skin's model so that the enclosing skin publishes what
// the nested one will refer to.

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinUIElementRegistry.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "appengine/ui/SkinUINestedElements.h"
#include "appengine/ui/SubSkinLightWidget.h"
#include "appengine/ui/SubSkinPersistentData.h"
#include "core/NamedAttributes.h"
#include "datamodel/StringInfo.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/PropertyPublisher.h"

#include <memory>
#include <string>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::IConstNamedAttributes;

namespace
{

using CSourceStringWrapper =
    DataModel::TCaptureValueWrapper<CGUISubSkinLightWidget, DataModel::Objects::IConstStringInfo,
                                    DataModel::Objects::CStringInfo, const char*, const char*>;

const DataModel::SPropertyDescription kLoadedRow{
    "loaded", "Loaded", DataModel::Objects::kParamTypeBoolean, 0, 1, "Not loaded;Loaded"};

bool HasText(const char* text)
{
    return text != nullptr && *text != '\0';
}

// Loads the nested skin once the enclosing one is built. Its outcome is the nested skin's own
// report: the enclosing load goes on whatever it is.
class CLoadSubSkin final : public Core::TIReturnCommand<bool>
{
public:
    explicit CLoadSubSkin(CGUISubSkinLightWidget& subSkin) : m_subSkin(subSkin) {}
    bool Execute() override
    {
        m_subSkin.LoadIfNeeded();
        return true;
    }

private:
    CGUISubSkinLightWidget& m_subSkin;
};

// A sub-skin where the element stands, over the reader's state with what the element imports.
std::unique_ptr<CGUISubSkinLightWidget> MakeSubSkin(CSkinUIElementsHandler& handler,
                                                    const IConstNamedAttributes& attributes)
{
    ISkinUI* parent = handler.GetParentSkinUI() != nullptr ? handler.GetParentSkinUI() : &handler.GetSkinUI();
    int flags = CSkinParser::kStateFiles;
    if (!AttributeEquals(attributes, "import_variables", "false"))
        flags |= CSkinParser::kStateVariables;
    if (!AttributeEquals(attributes, "import_defines", "false"))
        flags |= CSkinParser::kStateDefines;
    if (!AttributeEquals(attributes, "import_templates", "false"))
        flags |= CSkinParser::kStateTemplates;
    CSkinParser& parser = handler.GetParser();
    std::unique_ptr<Serialization::ISerializable> state(parser.CreatePublicState(flags));
    auto subSkin = std::make_unique<CGUISubSkinLightWidget>(parent, handler.GetResourcesManager(),
                                                            handler.GetCurrentState(), *state);
    subSkin->SetFileContext(parser.GetRootFolder(), parser.GetSkinFolders(), parser.GetUserDataFolders());
    subSkin->SetDocumentBudget(parser.GetDocumentBudget());
    subSkin->SetChosenFiles(parser.GetChosenFiles());
    return subSkin;
}

bool PublishSource(ISkinModel& model, const std::string& name, CGUISubSkinLightWidget& subSkin,
                   CSourceStringWrapper::Getter getter, CSourceStringWrapper::Setter setter,
                   Core::IEventProvider& changed, const char* initial)
{
    if (!model.GetReferencedIds().Contains(name.c_str()))
        return true;
    auto* wrapper = new CSourceStringWrapper(&subSkin, getter, setter, nullptr, nullptr, &changed);
    DataModel::DescribeString(wrapper->GetDescription(), name.c_str(), initial != nullptr ? initial : "");
    return model.AddWrappedString(name.c_str(), wrapper, &model.GetReferencedIds(), Core::kOwned);
}

bool OnVUIMLWidget(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const CSkinUIElementEntry* widget = handler.GetElementRegistry().Find("WIDGET");
    if (widget == nullptr || widget->start == nullptr || !widget->start(handler, attributes))
        return false;
    bool result = true;

    std::unique_ptr<CGUISubSkinLightWidget> made = MakeSubSkin(handler, attributes);
    CGUISubSkinLightWidget& subSkin = *made;
    const char* src = attributes.GetValue("src");
    const char* inner = attributes.GetValue("innerVUIML");
    if (HasText(src) || HasText(inner))
    {
        if (!HasText(src))
        {
            subSkin.InitSource(inner, CGUISubSkinLightWidget::kSourceText);
        }
        else
        {
            subSkin.SetFallbackSource(src);
            subSkin.InitSource(src, CGUISubSkinLightWidget::kSourceFile);
        }
        // A build that makes only a model (a collection's sample item) shows nothing.
        if (!handler.IsModelOnly())
            handler.AddPostOpenCommand(new CLoadSubSkin(subSkin));
    }

    ISkinModel& model = handler.GetSkinModel();
    model.AddDisconnectable(&subSkin, Core::kBorrowed);

    const char* id = attributes.GetValue("id");
    if (HasText(id))
    {
        const std::string prefix(id);
        result = PublishSource(model, prefix + ".src", subSkin, &CGUISubSkinLightWidget::GetSourceFile,
                               &CGUISubSkinLightWidget::SetSourceFile, subSkin.GetSourceFileChangedEvent(), src) &&
                 result;
        result = PublishSource(model, prefix + ".innerVUIML", subSkin, &CGUISubSkinLightWidget::GetSourceText,
                               &CGUISubSkinLightWidget::SetSourceText, subSkin.GetSourceTextChangedEvent(), inner) &&
                 result;
        CGUISubSkinLightWidget* s = &subSkin;
        result = PublishParam(model, id, kLoadedRow, [s] { return s->IsLoaded() ? 1.0 : 0.0; }, nullptr,
                              &subSkin.GetLoadedEvent()) &&
                 result;
        if (AttributeEquals(attributes, "persistent", "true"))
        {
            const std::string name = prefix + ".persistent_data";
            auto* wrapper = new CSubSkinPersistentWrapper(subSkin);
            const bool added = model.AddCustomProperty(name.c_str(), wrapper, nullptr, Core::kOwned);
            if (added)
            {
                model.AddDisconnectable(wrapper, Core::kBorrowed);
                handler.GetModelFactory().AddPersistentId(name.c_str());
            }
            result = added && result;
        }
    }

    handler.GetSkinUI().AddLightWidget(made.release());
    return result;
}

// The model pre-parse: what the nested skin refers to becomes referenced here, under the names
// the enclosing model shares with it.
bool PreVUIMLWidget(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const char* src = attributes.GetValue("src");
    const char* inner = attributes.GetValue("innerVUIML");
    if (!HasText(src) && !HasText(inner))
        return true;
    std::unique_ptr<CGUISubSkinLightWidget> subSkin = MakeSubSkin(handler, attributes);
    const bool fromFile = HasText(src);
    if (!subSkin->PreParse(fromFile ? src : inner,
                           fromFile ? CGUISubSkinLightWidget::kSourceFile : CGUISubSkinLightWidget::kSourceText,
                           handler.GetMessageLog()))
        return false;
    ISkinModel& model = handler.GetSkinModel();
    const char* name = model.GetName();
    subSkin->GetReferencedIds().CopyTo(model.GetReferencedIds(), HasText(name) ? name : nullptr, nullptr);
    return true;
}

} // namespace

void RegisterSubSkinElements(CSkinUIElementRegistry& registry)
{
    registry.Register("VUIML_WIDGET", &OnVUIMLWidget, ESkinUIElementEnd::kWidget);
    registry.SetPreParseStart("VUIML_WIDGET", &PreVUIMLWidget);
    // A VUIML_WINDOW's content is a VUIML_WIDGET with the window's "src".
    registry.SetPreParseStart("VUIML_WINDOW", &PreVUIMLWidget);
}

} // namespace Velto::AppEngine
