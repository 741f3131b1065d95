// Deferred binding of widgets to model objects, and the pre-parse that records which objects and
// published names the user interface refers to.

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/NamedAttributes.h"
#include "datamodel/wrappers/ConnectCommand.h"
#include "gui/widgets/ParamViewerConfig.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

// Gives the target its placeholder back when the skin is disconnected.
template <class Object> class CReconnectCommand final : public Core::ICommand
{
public:
    // Only references are kept, so the target and the placeholder must both still exist when the
    // closing command runs.
    CReconnectCommand(Core::TIConnect<Object>& target, Object& placeholder) : m_target(target), m_placeholder(placeholder)
    {
    }
    void Execute() override { m_target.Connect(m_placeholder); }

private:
    Core::TIConnect<Object>& m_target;
    Object& m_placeholder;
};

// A user-interface binding that did not resolve is reported by the lookup and leaves its widget on
// the placeholder; it does not fail the skin's load.
template <class Target, class Source>
class TNonFatalConnectCommand final : public TConnectByRefCommand<Target, Source>
{
public:
    using TConnectByRefCommand<Target, Source>::TConnectByRefCommand;
    bool Execute() override
    {
        // The base result is dropped on purpose: passing a false on would turn one unresolved
        // widget binding into a failed link step.
        TConnectByRefCommand<Target, Source>::Execute();
        return true;
    }
};

// Gives a configuration the placeholder's description back when the skin is disconnected.
class CParamInfoReconnectCommand final : public Core::ICommand
{
public:
    // A separate command is needed because the configuration takes its description through
    // SetParamInfo and not through a Connect method, which is what CReconnectCommand calls.
    CParamInfoReconnectCommand(DataModel::Controls::CParamViewerConfig& target,
                               const DataModel::Objects::IConstParamInfo& placeholder)
        : m_target(target), m_placeholder(placeholder)
    {
    }
    void Execute() override { m_target.SetParamInfo(m_placeholder); }

private:
    DataModel::Controls::CParamViewerConfig& m_target;
    const DataModel::Objects::IConstParamInfo& m_placeholder;
};

// Builds the attribute name for one axis or role of an element: prefix "x_" and name "param_id"
// give "x_param_id". A null prefix counts as empty and leaves the plain name.
std::string Prefixed(const char* prefix, const char* name)
{
    return std::string(prefix != nullptr ? prefix : "") + name;
}

} // namespace

// Queues both halves of a binding and connects nothing itself. The link command looks the
// identifier up through the factory's object finder when the link commands run, so an element may
// name an object that is declared later in the skin. Target is the interface the widget connects
// to; Object may be a type derived from it, as the placeholder only has to convert to Target.
template <class Target, class Object>
void CSkinUIElementsHandler::Bind(Core::TIConnect<Target>& target, const char* identifier, Object& placeholder)
{
    m_modelFactory.AddLinkCommand(new TNonFatalConnectCommand<Core::TIConnect<Target>, Target>(
        m_modelFactory.GetObjectFinder(), &target, &Core::TIConnect<Target>::Connect, identifier));
    // Each link command needs this closing partner: without it the widget would keep its
    // connection to a model object after the skin is disconnected.
    m_skinUI->AddClosingCommand(new CReconnectCommand<Target>(target, placeholder));
}

void CSkinUIElementsHandler::BindReadOnlyString(Core::TIConnect<DataModel::IConstCaptureString>& target,
                                                const IConstNamedAttributes& attributes, const char* prefix)
{
    // The placeholder is the one BindString uses, seen here through the read-only interface that
    // the target accepts.
    DataModel::IConstCaptureString& placeholder = GetSkinModel().GetStringPlaceholder();
    // The temporary string made by Prefixed lives until the end of this whole statement, so its
    // c_str() stays valid during the lookup. A missing attribute hands a null identifier on to
    // Bind.
    Bind(target, attributes.GetValue(Prefixed(prefix, "string_id").c_str()), placeholder);
}

void CSkinUIElementsHandler::BindString(Core::TIConnect<DataModel::ICaptureString>& target,
                                        const IConstNamedAttributes& attributes, const char* prefix)
{
    Bind(target, attributes.GetValue(Prefixed(prefix, "string_id").c_str()), GetSkinModel().GetStringPlaceholder());
}

// Takes no prefix, unlike BindParam, so the attribute is "param_id" for every element that binds
// this way.
void CSkinUIElementsHandler::BindReadOnlyParam(Core::TIConnect<DataModel::IConstCaptureParam>& target,
                                               const IConstNamedAttributes& attributes)
{
    DataModel::IConstCaptureParam& placeholder = GetSkinModel().GetParamPlaceholder();
    Bind(target, attributes.GetValue("param_id"), placeholder);
}

void CSkinUIElementsHandler::BindParam(Core::TIConnect<DataModel::ICaptureParam>& target,
                                       const IConstNamedAttributes& attributes, const char* prefix)
{
    Bind(target, attributes.GetValue(Prefixed(prefix, "param_id").c_str()), GetSkinModel().GetParamPlaceholder());
}

// Elements with two curves call this once for each axis: the prefixes "x_" and "y_" read
// "x_curve_id" and "y_curve_id", the names that kRecorded lists for them.
void CSkinUIElementsHandler::BindCurve(Core::TIConnect<DataModel::IConstCaptureCurve>& target,
                                       const IConstNamedAttributes& attributes, const char* prefix)
{
    DataModel::IConstCaptureCurve& placeholder = GetSkinModel().GetCurvePlaceholder();
    Bind(target, attributes.GetValue(Prefixed(prefix, "curve_id").c_str()), placeholder);
}

void CSkinUIElementsHandler::BindSurface(Core::TIConnect<DataModel::IConstCaptureSurface>& target,
                                         const IConstNamedAttributes& attributes)
{
    DataModel::IConstCaptureSurface& placeholder = GetSkinModel().GetSurfacePlaceholder();
    Bind(target, attributes.GetValue("surface_id"), placeholder);
}

// Follows the same pattern as Bind, written out because the target is a viewer configuration whose
// setter is SetParamInfo. The link command and its closing command must be added together here
// too.
void CSkinUIElementsHandler::BindParamInfo(DataModel::Controls::CParamViewerConfig& target,
                                           const IConstNamedAttributes& attributes, const char* prefix)
{
    using CConnect = TNonFatalConnectCommand<DataModel::Controls::CParamViewerConfig, DataModel::Objects::IConstParamInfo>;
    m_modelFactory.AddLinkCommand(new CConnect(m_modelFactory.GetObjectFinder(), &target,
                                               &DataModel::Controls::CParamViewerConfig::SetParamInfo,
                                               attributes.GetValue(Prefixed(prefix, "param_info_id").c_str())));
    // The description to go back to is that of the parameter placeholder, so it must live as long
    // as the placeholder is needed by the closing commands.
    m_skinUI->AddClosingCommand(new CParamInfoReconnectCommand(target, GetSkinModel().GetParamPlaceholder().GetInfo()));
}

void CSkinUIElementsHandler::BindAction(Core::TIConnect<DataModel::IConstAction>& target,
                                        const IConstNamedAttributes& attributes)
{
    // "action" takes precedence and "action_id" is read only when "action" is absent. The test is
    // for null, so an "action" that is present but empty still hides "action_id".
    const char* identifier = attributes.GetValue("action");
    if (identifier == nullptr)
        identifier = attributes.GetValue("action_id");
    Bind(target, identifier, GetSkinModel().GetActionPlaceholder());
}

// ---------------------------------------------------------------------------------------------
// Pre-parse

namespace
{

// One row of the pre-parse table: an element name and those of its attributes whose values refer
// to model objects.
struct CRecordedAttributes
{
    const char* element;
    // The list does not own its strings' array. For the rows of kRecorded that array has static
    // lifetime like the table itself; a row built as a local variable would lose it at the end of
    // its scope.
    std::initializer_list<const char*> attributes;
};

// These names must agree with what the Bind methods look up, prefixes included: a new binding
// needs its attribute here as well, or the pre-parse does not record the object it names. Action
// elements list both spellings because BindAction accepts either. VIEW_3D has an empty list but
// needs its row, since that is what installs the recorder whose special case handles it.
const CRecordedAttributes kRecorded[] = {
    {"TEXT", {"string_id"}},
    {"TEXT_FIELD", {"string_id"}},
    {"TEXT_EDIT_BOX", {"string_id"}},
    {"TOOLTIP", {"string_id"}},
    {"IMAGE_PARAM_BUTTON", {"param_id"}},
    {"IMAGE_PARAM_TOGGLE_SWITCH", {"param_id"}},
    {"INVISIBLE_PARAM_TOGGLE_SWITCH", {"param_id"}},
    {"IMAGE_PARAM_SLIDER", {"param_id"}},
    {"IMAGE_PARAM_METER", {"param_id"}},
    {"IMAGE_PARAM_LINEAR_METER", {"param_id"}},
    {"IMAGE_PARAM_KNOB", {"param_id"}},
    {"IMAGE_PARAM_MENU_BUTTON", {"param_id"}},
    {"INVISIBLE_PARAM_MENU_BUTTON", {"param_id"}},
    {"PARAM_TEXT", {"param_id"}},
    {"PARAM_TEXT_EDIT_BOX", {"param_id"}},
    {"INVISIBLE_PARAM_BUTTON", {"param_id"}},
    {"PARAM_TEXT_CONTROL", {"param_id"}},
    {"PARAM_TOOLTIP", {"param_id"}},
    {"SYSTEM_PARAM_CHECKBOX", {"param_id"}},
    {"SYSTEM_PARAM_DROPDOWN_LIST", {"param_id"}},
    {"XYZ_PARAM_SCRATCH_PAD", {"x_param_id", "y_param_id", "z_param_id"}},
    {"XYZ_IMAGE_PARAM_JOYSTICK", {"x_param_id", "y_param_id", "z_param_id"}},
    {"XY_PARAM_PAD", {"x_param_id", "y_param_id", "z_param_id"}},
    {"XY_ZOOM_SELECT_PAD",
     {"x_param_id", "y_param_id", "x_zoom_param_id", "y_zoom_param_id", "x_offset_param_id", "y_offset_param_id"}},
    {"COLOR_SCALE", {"param_info_id"}},
    {"RULER", {"param_info_id"}},
    {"GRID", {"x_param_info_id", "y_param_info_id", "z_param_info_id"}},
    {"GRID_3D", {"x_param_info_id", "y_param_info_id", "z_param_info_id"}},
    {"CURVE_GRAPH", {"curve_id"}},
    {"CURVE_GRID", {"curve_id"}},
    {"CURVE_XSCALE", {"curve_id"}},
    {"CURVE_YSCALE", {"curve_id"}},
    {"CURVE_OVER_TIME_COLOR_MAP", {"curve_id"}},
    {"XY_CURVES_GRAPH", {"x_curve_id", "y_curve_id"}},
    {"XY_CURVES_3D", {"x_curve_id", "y_curve_id"}},
    {"SURFACE_COLORMAP_2DPLOT", {"surface_id"}},
    {"COLOR_SURFACE_3D", {"surface_id"}},
    {"IMAGE_ACTION_BUTTON", {"action_id", "action"}},
    {"INVISIBLE_ACTION_BUTTON", {"action_id", "action"}},
    {"SYSTEM_ACTION_BUTTON", {"action_id", "action"}},
    {"MENU_ITEM", {"action_id", "action", "checked_param_id"}},
    // The root-index parameter and the check mark of its sub-menu item are bound as well: a
    // parameter that only they name must still be made.
    {"FILE_SELECT_MENU",
     {"file_path_string_id", "file_name_string_id", "root_path_index_param_id", "checked_param_id"}},
    {"VIEW_3D", {}},
};

// Runs at the start of one kind of element during the pre-parse and notes what it refers to; it
// creates no widget and binds nothing.
class CRecorderCommand final : public Core::TIArgReturnCommand<bool, const IConstNamedAttributes&>
{
public:
    CRecorderCommand(CSkinUIElementsHandler& handler, const CRecordedAttributes& entry) : m_handler(handler), m_entry(entry)
    {
    }
    bool Execute(const IConstNamedAttributes& attributes) override
    {
        CSkinModelFactory& factory = m_handler.GetModelFactory();
        // Every listed attribute is offered to the factory, whether or not the element carries it.
        for (const char* name : m_entry.attributes)
            factory.RecordObjectReference(attributes, name);
        if (std::strcmp(m_entry.element, "VIEW_3D") == 0)
        {
            const char* id = attributes.GetValue("id");
            // A view without an id has no names to publish under, and one without
            // persistent_viewpoint="true" adds none.
            if (id != nullptr && *id != '\0' && AttributeEquals(attributes, "persistent_viewpoint", "true"))
            {
                // With the id "cam" this adds six names, from "cam.transform.tx" to
                // "cam.transform.rz". They go into the same set of referenced names that
                // PublishControlValue consults before it publishes a control's value.
                for (const char* suffix : {".transform.tx", ".transform.ty", ".transform.tz", ".transform.rx",
                                           ".transform.ry", ".transform.rz"})
                    m_handler.GetSkinModel().GetReferencedIds().Add((std::string(id) + suffix).c_str());
            }
        }
        return true;
    }

private:
    CSkinUIElementsHandler& m_handler;
    // Refers to the table row without copying it, so the row must outlive the command; the rows of
    // kRecorded do.
    const CRecordedAttributes& m_entry;
};

// The pre-parse start of a registry entry.
class CPreParseCommand final : public Core::TIArgReturnCommand<bool, const IConstNamedAttributes&>
{
public:
    CPreParseCommand(CSkinUIElementsHandler& handler, SkinUIElementStart start) : m_handler(handler), m_start(start) {}
    // Unlike the recorder, which returns true in all cases, this passes on the result of the
    // entry's own function.
    bool Execute(const IConstNamedAttributes& attributes) override { return m_start(m_handler, attributes); }

private:
    CSkinUIElementsHandler& m_handler;
    SkinUIElementStart m_start;
};

} // namespace

// Installs the start handlers in three steps: those of the model factory, then one recorder for
// each row of kRecorded, then those of the registry entries. It has to run before the pre-parse,
// which depends on these handlers to collect references.
void CSkinUIElementsHandler::RegisterPreParseHandlers()
{
    m_modelFactory.RegisterPreParseHandlers();
    // The loop variable must stay a reference: the recorder keeps the address of the row, and a
    // copy would be gone after each pass.
    for (const CRecordedAttributes& entry : kRecorded)
        m_parser->SetElementStartHandler(entry.element, new CRecorderCommand(*this, entry));
    // Entries with no preParse function are skipped, as CPreParseCommand calls its function
    // without testing it.
    for (const CSkinUIElementEntry* entry : m_registry->GetOrderedEntries())
        if (entry->preParse != nullptr)
            m_parser->SetElementStartHandler(entry->name.c_str(), new CPreParseCommand(*this, entry->preParse));
}

} // namespace Velto::AppEngine
