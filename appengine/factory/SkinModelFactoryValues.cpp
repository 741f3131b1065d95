// The value elements of a MODEL section: parameters, strings, animators, curves, surfaces, the
// formula objects computed from them and the recorders of their history.

#include "appengine/factory/CapturedValueAdapters.h"
#include "appengine/factory/ConnectByRefWithIdCommand.h"
#include "appengine/factory/EventConnector.h"
#include "appengine/factory/ParametrizedCaptureObject.h"
#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/AppScriptEngine.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureCurveValueParam.h"
#include "datamodel/CaptureParamAnimation.h"
#include "datamodel/CaptureSurfaceValueParam.h"
#include "datamodel/EnumToText.h"
#include "datamodel/wrappers/ConnectCommand.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "math/Constant.h"
#include "math/formula/FormulaCompiler.h"

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using namespace DataModel;
using namespace DataModel::Objects;

namespace
{

// The null test comes first, so the first character is read only when there is a string.
bool IsEmptyText(const char* text)
{
    return text == nullptr || *text == '\0';
}

// Hands a recorder's paused state to skins as a boolean parameter.
template <class Adapter, class Recorder>
Adapter* MakePausedAdapter(Recorder& recorder, const std::string& name)
{
    // The adapter gets the recorder's address and reaches the state through this getter and setter
    // pair, so the recorder has to stay alive while the parameter is in use.
    auto* adapter = new Adapter(&recorder, &Recorder::IsPaused, &Recorder::SetPaused);
    CParamInfo& description = adapter->GetDescription();
    description.SetName(name.c_str());
    description.SetType(kParamTypeBoolean);
    description.SetMin(0);
    description.SetMax(1);
    // The default is the recorder's state at the time of this call, so callers set the paused
    // state before they make the adapter: a recorder that is already paused gives 1, a running one
    // 0.
    description.SetDefault(recorder.IsPaused() ? 1 : 0);
    // The texts stand in the order of the range above: 0 is running, 1 is paused.
    description.SetValueToText(new CEnumToText("running;paused", 0), true);
    return adapter;
}

// Both recorder elements share this fallback: without a duration_ms attribute they cover 5000 ms,
// five seconds of history.
std::int32_t ReadRecorderDuration(const IConstNamedAttributes& attributes)
{
    return GetIntAttribute(attributes, "duration_ms", 5000);
}

} // namespace

// Queues one link for each input name the formula reports, in the order parameters, curves,
// surfaces. The inputs are not connected here: each command keeps the address of the object and
// waits in the queue. Callers therefore come here only after the model has accepted the object, so
// that no command points to one that was refused.
template <class TFormulaObject> void CSkinModelFactory::QueueFormulaInputs(TFormulaObject& object)
{
    auto queue = [&](Containers::IConstValueIterator<const char*>* names, auto bind)
    {
        // The lambda takes over the iterator, so it is freed on the early return as well as after
        // the loop.
        std::unique_ptr<Containers::IConstValueIterator<const char*>> owned(names);
        // A null iterator stands for no names of that kind and queues nothing.
        if (!owned)
            return;
        for (owned->GoToFirst(); !owned->IsEnd(); owned->GoToNext())
            bind(owned->GetValue());
    };
    auto* formula = object.GetFormula();
    queue(formula->GetParamNames(),
          [&](const char* name)
          {
              QueueLink(new TConnectByRefWithIdCommand<TFormulaObject, IConstCaptureParam>(
                  m_objects, &object, &TFormulaObject::SetParamInput, name));
          });
    queue(formula->GetCurveNames(),
          [&](const char* name)
          {
              QueueLink(new TConnectByRefWithIdCommand<TFormulaObject, IConstCaptureCurve>(
                  m_objects, &object, &TFormulaObject::SetCurveInput, name));
          });
    queue(formula->GetSurfaceNames(),
          [&](const char* name)
          {
              QueueLink(new TConnectByRefWithIdCommand<TFormulaObject, IConstCaptureSurface>(
                  m_objects, &object, &TFormulaObject::SetSurfaceInput, name));
          });
}

// The template's body is in this source file, so code that sees only its declaration needs this
// instantiation to link. The curve and surface versions come from their use further down.
template void CSkinModelFactory::QueueFormulaInputs<CFormulaParam>(CFormulaParam&);

// ---------------------------------------------------------------------------------------------
// Parameters and strings

bool CSkinModelFactory::OnParam(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "parameter");
    if (id == nullptr)
        return false;
    // An identifier nothing refers to is not an error: the element counts as handled and no object
    // is made for it.
    if (!IsReferenced(id))
        return true;
    auto* param = new CCaptureParam();
    // The result is kept and not acted on yet. With a faulty description the parameter is still
    // added to the model, and false is returned only after that.
    const bool described = ReadParamInfo(param->GetParamInfo(), a, "");
    // Reads the default back from the description, so it has to follow ReadParamInfo. A declared
    // default of 0.5 makes the parameter start at 0.5.
    param->SetValue(param->GetInfo().GetDefault());
    if (!m_model->AddParam(id, param, m_referencedIds, Core::kOwned))
        return false;
    // The flags are applied by identifier, so the parameter has to be registered under it first.
    ApplyPersistenceFlags(id, a);
    if (!described)
        return false;

    const char* script = a.GetValue("on_value_changed_script");
    if (script == nullptr)
        return true;
    IAppScriptEngine* engine = GetScriptEngine();
    // The script is optional in effect: during a dynamic build, or with an engine that takes no
    // script code, it is left out and the parameter still counts as made.
    if (engine == nullptr || m_dynamicBuild || engine->GetScriptLoader() == nullptr)
        return true;
    // AddCommand counts lines from 0, hence the minus one: a parser line of 12 is passed on as 11.
    Core::ICommand* command = engine->GetScriptLoader()->AddCommand(script, id, m_parser->GetCurrentFile(),
                                                                    m_parser->GetCurrentLine() - 1);
    if (command == nullptr)
        return true;
    // The caller of AddCommand owns the command, so it goes to the model before the connector and
    // the event receive pointers to it.
    m_model->TakeOwnership(new CoreUtilities::TDestroyAdapter<Core::ICommand>(command));
    // The connector is given the same event and command that AddListener joins on the next line,
    // and the model then owns it as something to disconnect.
    auto* connector = new CEventConnector(&param->GetValueChangedEvent(), command);
    param->GetValueChangedEvent().AddListener(command);
    m_model->AddDisconnectable(connector, Core::kOwned);
    return true;
}

// Makes a read-only parameter whose value comes from a formula. The formula is compiled before the
// reference check, so a faulty one is reported even when nothing uses the parameter.
bool CSkinModelFactory::OnFormulaParam(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "param");
    if (id == nullptr)
        return false;
    std::unique_ptr<Math::TIParametrizedFunction<Math::IConstant>> formula(
        Math::BuildParametrizedConstant(a.GetValue("formula")));
    if (!formula)
    {
        Log(Core::kSeverityError, "Cannot create param, invalid formula.");
        return false;
    }
    // When the element is skipped here, unique_ptr frees the compiled formula. Past this point
    // release() passes it to the CFormulaParam.
    if (!IsReferenced(id))
        return true;
    auto* param = new CFormulaParam(formula.release());
    const bool described = ReadParamInfo(param->GetParamInfo(), a, "");
    if (!m_model->AddWrappedConstParam(id, param, m_referencedIds, Core::kOwned))
        return false;
    ApplyPersistenceFlags(id, a);
    // Comes after the registration because the queued commands keep the address of the parameter.
    QueueFormulaInputs(*param);
    return described;
}

// Registers an animator as a parameter of its own under id and queues its connection to the
// parameter named by param_id. One message covers both attributes, so either of them being absent
// or empty ends the element before anything is made.
bool CSkinModelFactory::OnParamAnimator(const IConstNamedAttributes& a)
{
    const char* id = a.GetValue("id");
    const char* target = a.GetValue("param_id");
    if (IsEmptyText(id) || IsEmptyText(target))
    {
        Log(Core::kSeverityError, "Cannot create parameter animator, id or param_id field is empty.");
        return false;
    }
    if (!IsReferenced(id))
        return true;
    auto* animator = new CCaptureParamAnimation(m_model->GetTimerProvider());
    if (!m_model->AddWrappedParam(id, animator, m_referencedIds, Core::kOwned))
        return false;
    ApplyPersistenceFlags(id, a);
    m_model->AddLink(animator, 0);
    // The target is given by name and connected when the queue is worked off, so it need not exist
    // yet when this element is read.
    QueueLink(new TConnectByRefCommand<CCaptureParamAnimation, ICaptureParam>(
        m_objects, animator, &CCaptureParamAnimation::Connect, target));
    // Both calls are made before their results are combined. Joined directly with &&, a failure of
    // the first would keep the enabled parameter from being exposed.
    const bool refresh = ExposeRefreshTimeParam(*animator, a, nullptr);
    const bool enabled = ExposeEnabledParam(*animator, a, "");
    // Here -1 marks an absent attribute, and the animator then keeps the duration it was made
    // with. A written value of -1 has the same effect, while 0 is passed on.
    const std::int32_t duration = GetIntAttribute(a, "duration_ms", -1);
    if (duration != -1)
        animator->SetDuration(duration);
    return refresh && enabled;
}

// Makes a string that starts with its declared default. The default goes into the description
// first, and the value is read back from there, so the two steps cannot change places.
bool CSkinModelFactory::OnString(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "string");
    if (id == nullptr)
        return false;
    if (!IsReferenced(id))
        return true;
    auto* text = new CCaptureString();
    text->GetStringInfo().SetDefaultValue(a.GetValue("default"));
    ReadObjectInfo(text->GetStringInfo(), a, "");
    text->SetValue(text->GetInfo().GetDefaultValue());
    m_model->AddString(id, text, m_referencedIds, Core::kOwned);
    ApplyPersistenceFlags(id, a);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Curves and surfaces

bool CSkinModelFactory::OnCurve(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "curve");
    if (id == nullptr)
        return false;
    if (!IsReferenced(id))
        return true;
    auto* curve = new CCaptureCurve();
    // The prefixes select the attributes of each axis. Both axes are read before the results are
    // combined, so a fault in the x_ attributes does not leave the y_ ones unread.
    const bool x = ReadParamInfo(curve->GetCurveInfo().GetXInfo(), a, "x_");
    const bool y = ReadParamInfo(curve->GetCurveInfo().GetYInfo(), a, "y_");
    // A new curve is flat at the default of its y axis: a y default of 0.5 gives 0.5 for any x.
    // The y description has to be filled before this.
    curve->SetValue(Math::CConstantFunction(curve->GetInfo().GetYInfo().GetDefault()));
    const bool added = m_model->AddCurve(id, curve, m_referencedIds, Core::kOwned);
    ApplyPersistenceFlags(id, a);
    return x && y && added;
}

// The counterpart of OnCurve with three described axes. The x and y descriptions cover the inputs
// and z the value, so the result is true only when all three were read and the model took the
// surface.
bool CSkinModelFactory::OnSurface(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "surface");
    if (id == nullptr)
        return false;
    if (!IsReferenced(id))
        return true;
    auto* surface = new CCaptureSurface();
    const bool x = ReadParamInfo(surface->GetSurfaceInfo().GetXInfo(), a, "x_");
    const bool y = ReadParamInfo(surface->GetSurfaceInfo().GetYInfo(), a, "y_");
    const bool z = ReadParamInfo(surface->GetSurfaceInfo().GetZInfo(), a, "z_");
    // Starts as a constant over the whole plane: a z default of 2 gives 2 at any x and y.
    surface->SetValue(Math::CConstantBinaryFunction(surface->GetInfo().GetZInfo().GetDefault()));
    const bool added = m_model->AddSurface(id, surface, m_referencedIds, Core::kOwned);
    ApplyPersistenceFlags(id, a);
    return x && y && z && added;
}

// Makes a read-only curve from a function of one variable, called x unless the variable attribute
// names another: with variable="t" the formula is a function of t. As with OnFormulaParam, a
// faulty formula fails the element even when nothing refers to the curve.
bool CSkinModelFactory::OnFormulaCurve(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "curve");
    if (id == nullptr)
        return false;
    const char* variable = a.GetValue("variable");
    std::unique_ptr<Math::TIParametrizedFunction<Math::IFunction>> formula(
        Math::BuildParametrizedFunction(a.GetValue("formula"), variable != nullptr ? variable : "x"));
    if (!formula)
    {
        Log(Core::kSeverityError, "Cannot create curve, invalid formula.");
        return false;
    }
    if (!IsReferenced(id))
        return true;
    auto* curve = new CFormulaCurve(formula.release());
    const bool x = ReadParamInfo(curve->GetCurveInfo().GetXInfo(), a, "x_");
    const bool y = ReadParamInfo(curve->GetCurveInfo().GetYInfo(), a, "y_");
    const bool added = m_model->AddWrappedConstCurve(id, curve, m_referencedIds, Core::kOwned);
    // Flags and input links make sense only for a curve the model has taken. A faulty axis
    // description does not prevent them, although the element then returns false.
    if (added)
    {
        ApplyPersistenceFlags(id, a);
        QueueFormulaInputs(*curve);
    }
    return x && y && added;
}

// Works like OnFormulaCurve with two variables. Each name falls back on its own: x_variable="u"
// without a y_variable gives a function of u and y.
bool CSkinModelFactory::OnFormulaSurface(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "surface");
    if (id == nullptr)
        return false;
    const char* xName = a.GetValue("x_variable");
    const char* yName = a.GetValue("y_variable");
    std::unique_ptr<Math::TIParametrizedFunction<Math::IBinaryFunction>> formula(
        Math::BuildParametrizedBinaryFunction(a.GetValue("formula"), xName != nullptr ? xName : "x",
                                              yName != nullptr ? yName : "y"));
    if (!formula)
    {
        Log(Core::kSeverityError, "Cannot create surface, invalid formula.");
        return false;
    }
    if (!IsReferenced(id))
        return true;
    // The surface takes the formula over from unique_ptr, which until here freed it on each early
    // return.
    auto* surface = new CFormulaSurface(formula.release());
    const bool x = ReadParamInfo(surface->GetSurfaceInfo().GetXInfo(), a, "x_");
    const bool y = ReadParamInfo(surface->GetSurfaceInfo().GetYInfo(), a, "y_");
    const bool z = ReadParamInfo(surface->GetSurfaceInfo().GetZInfo(), a, "z_");
    const bool added = m_model->AddWrappedConstSurface(id, surface, m_referencedIds, Core::kOwned);
    if (added)
    {
        ApplyPersistenceFlags(id, a);
        QueueFormulaInputs(*surface);
    }
    return x && y && z && added;
}

// Makes a curve from the recent history of one parameter. The recorder starts on the model's
// placeholder parameter, and the queued link replaces that with the one named by param_id. The
// refresh time and the paused state can become parameters of their own.
bool CSkinModelFactory::OnCurveFromParamOverTime(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "curve");
    if (id == nullptr)
        return false;
    if (!IsReferenced(id))
        return true;
    auto* recorder =
        new CCurveFromParamOverTime(m_model->GetParamPlaceholder(), *m_model->GetTimerProvider());
    recorder->SetDescription(a.GetValue("name"), a.GetValue("comment"));
    recorder->SetDuration(ReadRecorderDuration(a));
    // A failure here does not stop the element: the recorder is still registered and linked. It
    // only leaves out the paused parameter and makes the final result false.
    bool result = ExposeRefreshTimeParam(*recorder, a, nullptr);
    // Has to precede MakePausedAdapter, which takes its default from the state at that moment.
    // Without the attribute the recorder runs.
    recorder->SetPaused(AttributeEquals(a, "paused", "true"));
    if (!m_model->AddWrappedConstCurve(id, recorder, m_referencedIds, Core::kOwned))
        return false;
    ApplyPersistenceFlags(id, a);
    QueueLink(new TConnectByRefCommand<CCurveFromParamOverTime, IConstCaptureParam>(
        m_objects, recorder, &CCurveFromParamOverTime::SetParam, a.GetValue("param_id")));
    // An id of "level" gives "level.paused". The parameter is made only when something refers to
    // that derived name.
    const std::string paused = std::string(id) + ".paused";
    if (result && IsReferenced(paused))
        result = m_model->AddWrappedParam(paused.c_str(),
                                          MakePausedAdapter<CCurveRecorderPausedAdapter>(*recorder, paused),
                                          m_referencedIds, Core::kOwned);
    return result;
}

// Follows the same steps as OnCurveFromParamOverTime, one dimension up: the source is a curve and
// the history forms a surface. The placeholder curve stands in until the link to curve_id is made.
bool CSkinModelFactory::OnSurfaceFromCurveOverTime(const IConstNamedAttributes& a)
{
    const char* id = a.GetValue("id");
    if (IsEmptyText(id))
        return false;
    if (!IsReferenced(id))
        return true;
    auto* recorder =
        new CCaptureSurfaceFromCurveOverTime(m_model->GetCurvePlaceholder(), *m_model->GetTimerProvider());
    recorder->SetDescription(a.GetValue("name"), a.GetValue("comment"));
    recorder->SetDuration(ReadRecorderDuration(a));
    bool result = ExposeRefreshTimeParam(*recorder, a, nullptr);
    recorder->SetPaused(AttributeEquals(a, "paused", "true"));
    if (!m_model->AddWrappedConstSurface(id, recorder, m_referencedIds, Core::kOwned))
        return false;
    ApplyPersistenceFlags(id, a);
    QueueLink(new TConnectByRefCommand<CCaptureSurfaceFromCurveOverTime, IConstCaptureCurve>(
        m_objects, recorder, &CCaptureSurfaceFromCurveOverTime::SetCurve, a.GetValue("curve_id")));
    const std::string paused = std::string(id) + ".paused";
    if (result && IsReferenced(paused))
        result = m_model->AddWrappedParam(paused.c_str(),
                                          MakePausedAdapter<CSurfaceRecorderPausedAdapter>(*recorder, paused),
                                          m_referencedIds, Core::kOwned);
    return result;
}

// Makes a read-only parameter from a curve and the parameter that supplies its x. Both inputs
// start as placeholders and are replaced by queued links.
bool CSkinModelFactory::OnCurveValueParam(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "curve");
    if (id == nullptr)
        return false;
    if (!IsReferenced(id))
        return true;
    auto* param =
        new CCaptureCurveValueParam(&m_model->GetCurvePlaceholder(), &m_model->GetParamPlaceholder());
    // Registration comes before the input names are checked. With curve_id missing, the parameter
    // stays in the model on its placeholders while the element returns false.
    if (!m_model->AddWrappedConstParam(id, param, m_referencedIds, Core::kOwned))
        return false;
    const char* curve = a.GetValue("curve_id");
    const char* x = a.GetValue("x_param_id");
    // An input that leaves (an item deleted) gives way to the placeholder, as a missing one does.
    ISkinModel* model = m_model;
    if (curve != nullptr)
    {
        auto* command = new TConnectCommand<CCaptureCurveValueParam, IConstCaptureCurve>(
            m_objects, param, &CCaptureCurveValueParam::SetCurve, curve);
        // The lambda captures the model and not this, because it may run long after loading, when
        // the factory is gone: in LoadPluginModel the factory is a local variable.
        command->SetRelease([model](CCaptureCurveValueParam& target, const IConstCaptureCurve*)
                            { target.SetCurve(&model->GetCurvePlaceholder()); });
        QueueLink(command);
    }
    // The x link needs both names. An x_param_id without a curve_id is not linked, and control
    // falls through to the error below.
    if (curve != nullptr && x != nullptr)
    {
        auto* command = new TConnectCommand<CCaptureCurveValueParam, IConstCaptureParam>(
            m_objects, param, &CCaptureCurveValueParam::SetXParam, x);
        command->SetRelease([model](CCaptureCurveValueParam& target, const IConstCaptureParam*)
                            { target.SetXParam(&model->GetParamPlaceholder()); });
        QueueLink(command);
        return true;
    }
    Log(Core::kSeverityError, "Cannot create curve, an id field is missing.");
    return false;
}

// Works like OnCurveValueParam with two coordinates. The names are checked in the order surface,
// x, y, and the first missing one keeps the later links from being queued.
bool CSkinModelFactory::OnSurfaceValueParam(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "surface");
    if (id == nullptr)
        return false;
    if (!IsReferenced(id))
        return true;
    // One placeholder parameter serves as both coordinates until the links supply the real ones.
    auto* param = new CCaptureSurfaceValueParam(
        &m_model->GetSurfacePlaceholder(), &m_model->GetParamPlaceholder(), &m_model->GetParamPlaceholder());
    if (!m_model->AddWrappedConstParam(id, param, m_referencedIds, Core::kOwned))
        return false;
    const char* surface = a.GetValue("surface_id");
    const char* x = a.GetValue("x_param_id");
    const char* y = a.GetValue("y_param_id");
    // An input that leaves (an item deleted) gives way to the placeholder, as a missing one does.
    ISkinModel* model = m_model;
    if (surface != nullptr)
    {
        auto* command = new TConnectCommand<CCaptureSurfaceValueParam, IConstCaptureSurface>(
            m_objects, param, &CCaptureSurfaceValueParam::SetSurface, surface);
        command->SetRelease([model](CCaptureSurfaceValueParam& target, const IConstCaptureSurface*)
                            { target.SetSurface(&model->GetSurfacePlaceholder()); });
        QueueLink(command);
        // Links queued so far are kept when a later name is missing: with surface_id and
        // x_param_id but no y_param_id, two links are queued, y stays on the placeholder and the
        // element returns false.
        if (x != nullptr)
        {
            auto* xCommand = new TConnectCommand<CCaptureSurfaceValueParam, IConstCaptureParam>(
                m_objects, param, &CCaptureSurfaceValueParam::SetXParam, x);
            xCommand->SetRelease([model](CCaptureSurfaceValueParam& target, const IConstCaptureParam*)
                                 { target.SetXParam(&model->GetParamPlaceholder()); });
            QueueLink(xCommand);
            if (y != nullptr)
            {
                auto* yCommand = new TConnectCommand<CCaptureSurfaceValueParam, IConstCaptureParam>(
                    m_objects, param, &CCaptureSurfaceValueParam::SetYParam, y);
                yCommand->SetRelease([model](CCaptureSurfaceValueParam& target, const IConstCaptureParam*)
                                     { target.SetYParam(&model->GetParamPlaceholder()); });
                QueueLink(yCommand);
                return true;
            }
        }
    }
    Log(Core::kSeverityError, "Cannot create surface, an id field is missing.");
    return false;
}

} // namespace Velto::AppEngine
