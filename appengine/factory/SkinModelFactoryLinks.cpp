// The link elements of a MODEL section. Each makes its link paused (the model is disabled while it
// is built) and queues the connect commands of its ends; the first synchronisation happens when
// the model is enabled at the end of the section.

#include "appengine/factory/CapturedValueAdapters.h"
#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/AttributeReaders.h"
#include "appengine/model/SkinModel.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureCustomProperty.h"
#include "datamodel/CaptureParamConnection.h"
#include "datamodel/CaptureParamLink.h"
#include "datamodel/CaptureParamTimeLink.h"
#include "datamodel/CaptureParamToStringLink.h"
#include "datamodel/EnumToText.h"
#include "datamodel/MultipleCaptureCurveLink.h"
#include "datamodel/MultipleCaptureParamLink.h"
#include "datamodel/MultipleCaptureStringLink.h"
#include "datamodel/wrappers/ConnectCommand.h"
#include "graphics/MultipleValueAggregates.h"
#include "math/FunctionsAggregate.h"
#include "math/formula/FormulaCompiler.h"

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::GetDoubleAttribute;
using Containers::GetIntAttribute;
using Containers::IConstNamedAttributes;
using namespace DataModel;
using namespace DataModel::Objects;

namespace
{

// The response function written as a formula, or null (after the message) when it does not
// compile.
const Math::IFunction* ReadResponseFormula(Core::IMessageLog* log, const IConstNamedAttributes& a, bool& ok)
{
    // The formula is written in terms of "x" unless the element names another variable. Callers
    // check that "formula" is present before they come here.
    const char* variable = a.GetValue("variable");
    const Math::IFunction* function =
        Math::BuildFunction(a.GetValue("formula"), variable != nullptr ? variable : "x");
    if (function == nullptr)
    {
        // The flag is only ever lowered, never raised, so a caller may pass one that already holds
        // an earlier failure, as OnParamMultiLink does.
        ok = false;
        if (log != nullptr)
            log->Log(Core::kSeverityError, "Cannot create curve for link, invalid formula.", 0);
    }
    return function;
}

// Picks the operation that combines several source curves. A missing or unknown mux_function gives
// null, and the caller then leaves the link with the operation it already has.
std::unique_ptr<CMultipleCaptureCurveLink::Operation> ReadCurveMuxOperation(const IConstNamedAttributes& a)
{
    using namespace Math;
    if (AttributeEquals(a, "mux_function", "+"))
        return std::make_unique<TFunctionsOperation<&FunctionsLibrary::Sum>>();
    if (AttributeEquals(a, "mux_function", "-"))
        return std::make_unique<TFunctionsOperation<&FunctionsLibrary::Difference>>();
    if (AttributeEquals(a, "mux_function", "/"))
        return std::make_unique<TFunctionsOperation<&FunctionsLibrary::Division>>();
    if (AttributeEquals(a, "mux_function", "*"))
        return std::make_unique<TFunctionsOperation<&FunctionsLibrary::Product>>();
    return nullptr;
}

// Wraps the diff mode of a link or a connection as a boolean parameter, where 0 reads "normal" and
// 1 reads "diff". The mode must be set on the object first, because the default value is read back
// from it.
template <class Adapter, class Link> Adapter* MakeModeAdapter(Link& link, const std::string& name)
{
    auto* adapter = new Adapter(&link, &Link::IsDiffMode, &Link::SetDiffMode);
    CParamInfo& description = adapter->GetDescription();
    description.SetName(name.c_str());
    description.SetType(kParamTypeBoolean);
    description.SetMin(0);
    description.SetMax(1);
    description.SetDefault(link.IsDiffMode() ? 1 : 0);
    description.SetValueToText(new CEnumToText("normal;diff", 0), true);
    return adapter;
}

} // namespace

// Creates a link with one source and one target. Both ends are checked before anything is made, so
// on failure the model is unchanged and the link pointer is null. On success the model owns the
// link and the caller goes on setting it up through the borrowed pointer.
template <class Link, class Source, class Target>
bool CSkinModelFactory::MakeSingleLink(const IConstNamedAttributes& a, Link*& link)
{
    Core::CCharString from, to;
    link = nullptr;
    if (!ReadLinkEnds(a, from, to))
        return false;
    link = MakeLinkObject<Link>();
    m_model->AddLink(link, Core::kOwned);
    // The ends are looked up by id in m_objects when the commands run, not here. The template
    // arguments set which interface each end has to offer, which is how one function serves every
    // kind of single link.
    QueueLink(new TConnectCommand<Link, Source>(m_objects, link, &Link::SetSource, from.GetString()));
    QueueLink(new TConnectCommand<Link, Target>(m_objects, link, &Link::SetTarget, to.GetString()));
    link->m_triggerOnModify = AttributeEquals(a, "trigger_condition", "modify");
    return true;
}

// Queues one connect command for each listed end: three names in "from" and two in "to" make five
// commands. The link is already in the model when this is called, so a missing end leaves it there
// without connections. It also exposes the "enabled" parameter, so callers must not do that again.
template <class Link, class Source, class Target>
bool CSkinModelFactory::ReadMultiLinkEnds(Link& link, const IConstNamedAttributes& a)
{
    link.SetTriggerOnModify(AttributeEquals(a, "trigger_condition", "modify"));
    Core::CCharString from, to;
    if (!ReadLinkEnds(a, from, to))
        return false;
    // An end that leaves (an item deleted) is dropped alone: the others keep working.
    for (const std::string& piece : SplitList(from.GetString()))
    {
        auto* command = new TConnectCommand<Link, Source>(m_objects, &link, &Link::AddSource, piece.c_str());
        // The release method undoes just this one connection, which is why every end has a command
        // of its own.
        command->SetRelease(&Link::RemoveSource);
        QueueLink(command);
    }
    for (const std::string& piece : SplitList(to.GetString()))
    {
        // Targets follow the same pattern as sources, with their own pair of add and remove
        // methods.
        auto* command = new TConnectCommand<Link, Target>(m_objects, &link, &Link::AddTarget, piece.c_str());
        command->SetRelease(&Link::RemoveTarget);
        QueueLink(command);
    }
    return ExposeEnabledParam(link, a, "");
}

// The time link is the one kind that needs the timer provider of the model. The choice is made at
// compile time, so a link type needs only the constructor that its own branch calls.
template <class Link> Link* CSkinModelFactory::MakeLinkObject()
{
    if constexpr (std::is_same_v<Link, CCaptureParamTimeLink>)
        return new Link(m_model->GetTimerProvider());
    else
        return new Link();
}

// Builds a link between two parameters, with its response given either by a formula or by a named
// curve. A failure after MakeSingleLink makes the handler return false, but the link stays in the
// model.
bool CSkinModelFactory::OnParamLink(const IConstNamedAttributes& a)
{
    CCaptureParamLink* link = nullptr;
    if (!MakeSingleLink<CCaptureParamLink, IConstCaptureParam, ICaptureParam>(a, link))
        return false;
    link->SetDiffMode(AttributeEquals(a, "mode", "diff"));
    bool formulaOk = true;
    // A formula takes precedence, and response_curve is then not read at all. If the formula does
    // not compile, neither is set and the result is false.
    if (a.GetValue("formula") != nullptr)
    {
        if (const Math::IFunction* function = ReadResponseFormula(m_log, a, formulaOk))
            link->SetFunction(function, true);
    }
    else
    {
        link->SetResponseCurve(static_cast<unsigned int>(ReadResponseCurve(a, "response_curve")));
    }
    // Both calls are stored in locals before they are combined. Joined directly with &&, a failure
    // of the first would skip the second, and its attribute would not be applied.
    const bool reverse = ExposeReverseParam(*link, a, "");
    const bool enabled = ExposeEnabledParam(*link, a, "");
    link->SetNormalized(AttributeEquals(a, "normalized", "true"));
    bool result = reverse && formulaOk && enabled;
    const char* id = a.GetValue("id");
    // The mode parameter is made only when the steps before it succeeded and something refers to
    // it. For a link with id "gain" it is named "gain.mode".
    if (id != nullptr && result && IsIdReferenced(id, nullptr, "mode"))
    {
        const std::string name = std::string(id) + ".mode";
        result = m_model->AddWrappedParam(name.c_str(), MakeModeAdapter<CLinkDiffModeAdapter>(*link, name),
                                          m_referencedIds, Core::kOwned);
    }
    return result;
}

// The target is a string, so the link carries a converter of its own, and the value format
// attributes are read straight into it.
bool CSkinModelFactory::OnParamToStringLink(const IConstNamedAttributes& a)
{
    CCaptureParamToStringLink* link = nullptr;
    if (!MakeSingleLink<CCaptureParamToStringLink, IConstCaptureParam, ICaptureString>(a, link))
        return false;
    const bool enabled = ExposeEnabledParam(*link, a, "");
    ReadValueFormat(link->GetConverter(), a);
    return enabled;
}

// Builds a link from several source parameters to several targets. Unlike the single links, it is
// created and given to the model before its ends are read, and the remaining attributes are
// applied even when the ends are invalid.
bool CSkinModelFactory::OnParamMultiLink(const IConstNamedAttributes& a)
{
    auto* link = new CMultipleCaptureParamLink();
    m_model->AddLink(link, Core::kOwned);
    bool ends = ReadMultiLinkEnds<CMultipleCaptureParamLink, IConstCaptureParam, ICaptureParam>(*link, a);
    if (a.GetValue("formula") != nullptr)
    {
        // The result of reading the ends doubles as the formula flag, so either failure makes the
        // handler return false.
        if (const Math::IFunction* function = ReadResponseFormula(m_log, a, ends))
            link->SetResponseFunction(function, Core::kOwned);
    }
    else
    {
        link->SetResponseCurve(ReadResponseCurve(a, "response_curve"));
    }
    link->SetMuxFunction(Graphics::GetAggregateByName(a.GetValue("mux_function")));
    link->SetNormalized(AttributeEquals(a, "normalized", "true"));
    // Only "reverse" is exposed here, because ReadMultiLinkEnds has already dealt with "enabled".
    const bool reverse = ExposeReverseParam(*link, a, "");
    // Window bounds in double precision: a bound written 0.1 must equal a value set to 0.1.
    if (a.GetValue("trigger_min") != nullptr)
    {
        // The presence of the attribute switches the bound on, not its value, so trigger_min="0"
        // is a real bound at 0. Each bound can be used without the other.
        link->SetTriggerMinEnabled(true);
        link->SetTriggerMin(GetDoubleAttribute(a, "trigger_min", 0.0));
    }
    if (a.GetValue("trigger_max") != nullptr)
    {
        link->SetTriggerMaxEnabled(true);
        link->SetTriggerMax(GetDoubleAttribute(a, "trigger_max", 0.0));
    }
    return reverse && ends;
}

// Ties two parameters together. Both ends are requested as ICaptureParam, whereas the source of a
// link only has to be an IConstCaptureParam.
bool CSkinModelFactory::OnParamConnection(const IConstNamedAttributes& a)
{
    Core::CCharString first, second;
    if (!ReadConnectionEnds(a, first, second))
        return false;
    auto* connection = new CCaptureParamConnection();
    m_model->AddLink(connection, Core::kOwned);
    QueueLink(new TConnectCommand<CCaptureParamConnection, ICaptureParam>(
        m_objects, connection, &CCaptureParamConnection::SetFirst, first.GetString()));
    QueueLink(new TConnectCommand<CCaptureParamConnection, ICaptureParam>(
        m_objects, connection, &CCaptureParamConnection::SetSecond, second.GetString()));
    connection->SetResponseCurve(ReadResponseCurve(a, "response_curve"));
    connection->SetDiffMode(AttributeEquals(a, "mode", "diff"));
    // The constraint is on by default, and only the exact value "false" turns it off. The diff
    // mode works the other way round and has to be asked for.
    connection->SetConstraint(!AttributeEquals(a, "constraint", "false"));
    const bool reverse = ExposeReverseParam(*connection, a, "");
    const bool enabled = ExposeEnabledParam(*connection, a, "");
    connection->SetNormalized(AttributeEquals(a, "normalized", "true"));
    bool result = reverse && enabled;
    const char* id = a.GetValue("id");
    // The name and the conditions are those of OnParamLink; only the adapter type differs.
    // SetDiffMode has already run, so the described default matches the mode in use.
    if (id != nullptr && result && IsIdReferenced(id, nullptr, "mode"))
    {
        const std::string name = std::string(id) + ".mode";
        result = m_model->AddWrappedParam(name.c_str(),
                                          MakeModeAdapter<CConnectionDiffModeAdapter>(*connection, name),
                                          m_referencedIds, Core::kOwned);
    }
    return result;
}

bool CSkinModelFactory::OnCurveLink(const IConstNamedAttributes& a)
{
    CCaptureCurveLink* link = nullptr;
    // This handler and the surface, string and property ones below differ only in the link type
    // and the interfaces of the two ends. Each stops before exposing anything if an end is
    // missing, because the link pointer is then null.
    if (!MakeSingleLink<CCaptureCurveLink, IConstCaptureCurve, ICaptureCurve>(a, link))
        return false;
    return ExposeEnabledParam(*link, a, "");
}

bool CSkinModelFactory::OnSurfaceLink(const IConstNamedAttributes& a)
{
    CCaptureSurfaceLink* link = nullptr;
    if (!MakeSingleLink<CCaptureSurfaceLink, IConstCaptureSurface, ICaptureSurface>(a, link))
        return false;
    return ExposeEnabledParam(*link, a, "");
}

bool CSkinModelFactory::OnStringLink(const IConstNamedAttributes& a)
{
    CCaptureStringLink* link = nullptr;
    if (!MakeSingleLink<CCaptureStringLink, IConstCaptureString, ICaptureString>(a, link))
        return false;
    return ExposeEnabledParam(*link, a, "");
}

bool CSkinModelFactory::OnPropertyLink(const IConstNamedAttributes& a)
{
    CCaptureCustomPropertyLink* link = nullptr;
    if (!MakeSingleLink<CCaptureCustomPropertyLink, IConstCaptureCustomProperty, ICaptureCustomProperty>(
            a, link))
        return false;
    return ExposeEnabledParam(*link, a, "");
}

// Builds a parameter link that runs on the timer provider of the model, which MakeLinkObject
// passes to its constructor.
bool CSkinModelFactory::OnParamAnimatedLink(const IConstNamedAttributes& a)
{
    CCaptureParamTimeLink* link = nullptr;
    if (!MakeSingleLink<CCaptureParamTimeLink, IConstCaptureParam, ICaptureParam>(a, link))
        return false;
    // A null attribute name selects the default, "refresh_time_ms".
    const bool refresh = ExposeRefreshTimeParam(*link, a, nullptr);
    // Here -1 stands for a missing attribute, so the link keeps the duration it was constructed
    // with. A written -1 has the same effect.
    const std::int32_t duration = GetIntAttribute(a, "duration_ms", -1);
    if (duration != -1)
        link->SetDuration(duration);
    const bool enabled = ExposeEnabledParam(*link, a, "");
    return refresh && enabled;
}

// Builds a link from several source curves to several target curves. As with the other multi
// links, a failure to read the ends is returned only after the remaining attributes have been
// applied.
bool CSkinModelFactory::OnCurveMultiLink(const IConstNamedAttributes& a)
{
    auto* link = new CMultipleCaptureCurveLink();
    m_model->AddLink(link, Core::kOwned);
    const bool result =
        ReadMultiLinkEnds<CMultipleCaptureCurveLink, IConstCaptureCurve, ICaptureCurve>(*link, a);
    // Without a recognised mux_function the call is skipped and the link keeps its own operation.
    if (auto operation = ReadCurveMuxOperation(a))
        link->SetOperation(*operation);
    return result;
}

bool CSkinModelFactory::OnStringMultiLink(const IConstNamedAttributes& a)
{
    auto* link = new CMultipleCaptureStringLink();
    m_model->AddLink(link, Core::kOwned);
    const bool result =
        ReadMultiLinkEnds<CMultipleCaptureStringLink, IConstCaptureString, ICaptureString>(*link, a);
    const char* separator = a.GetValue("separator");
    link->SetSeparator(separator != nullptr ? separator : "");
    return result;
}

} // namespace Velto::AppEngine
