/*
 * Keeps the objects a skin can name, and the properties derived from them, in a dictionary of
 * dynamic entries keyed by identifier. Most Add methods build a registration that Register carries
 * out: entry, companions, ownership, derived properties, then the lists used for refresh and
 * teardown. Entries mostly borrow their objects; owned ones wait in m_owned until Clear deletes
 * them. Links, disconnectables, proxies and bindings are separate lists that SetEnabled,
 * OnBoundEntryLeaving and DisconnectObjects walk. Teardown disconnects before it deletes, and the
 * persistent entries are what is saved and loaded as state.
 */
#include "appengine/model/SkinModel.h"

#include "appengine/model/AppScriptEngine.h"
#include "datamodel/ModelState.h"
#include "datamodel/ParamPositionMapper.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "datamodel/wrappers/EventProviderMux.h"
#include "datamodel/wrappers/ModelPropertyWrappers.h"
#include "datamodel/wrappers/TypedObjectLookup.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <type_traits>

namespace Velto::AppEngine
{

using namespace DataModel;
using namespace DataModel::Objects;
using CoreUtilities::TDestroyAdapter;
using Runtime::CDynamicObject;
using Runtime::IDynamicObject;

namespace
{

constexpr double kWideRange = DBL_MAX;
constexpr double kMaxLength = 1e16;

// Null refs mean that everything is wanted; a set limits registration to the identifiers it
// contains.
bool Wants(ISkinModel::Refs refs, const std::string& id)
{
    return refs == nullptr || refs->Contains(id.c_str());
}

// Gives null for a borrowed object, which Register and TakeOwnership take as nothing to own. An
// adapter that is returned has to reach TakeOwnership, or nothing deletes it.
template <class T> Core::IDestroy* Adopt(T* object, ISkinModel::Owned owned)
{
    return owned == Core::kOwned ? new TDestroyAdapter<T>(object) : nullptr;
}

// Dynamic entries and wrappers are built from non-const pointers. The constness lost here comes
// back through the interface that is entered: a companion info, for example, is offered only as
// IConstParamInfo.
template <class Info> Info* Unconst(const Info& info)
{
    return const_cast<Info*>(&info);
}

// The dynamic entry of a derived property object: writable ones as a writable parameter or
// string, read-only ones as a read-only one.
template <class W> CDynamicObject* MakeDerivedEntry(W* wrapper)
{
    using IConstK = TIConstCaptureObject<typename W::ModelValue, typename W::InfoInterface>;
    using IK = TICaptureObject<typename W::ModelValue, typename W::InfoInterface>;
    auto* entry = new CDynamicObject(3);
    if constexpr (std::is_base_of_v<IK, W>)
        entry->AddMember<IK>(wrapper, Core::kBorrowed);
    entry->AddMember<IConstK>(wrapper, Core::kBorrowed);
    entry->AddMember<Core::IValueChangedEventProvider>(wrapper, Core::kBorrowed);
    return entry;
}

CParamInfo BooleanInfo(const std::string& label)
{
    return CParamInfo(kParamTypeBoolean, 0.0, 1.0, 0.0, label.c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CSkinModel::CSkinModel(System::ITimerProvider* timers, System::IThreadInvoker* invoker,
                       Core::IMessageLog* log)
    : m_timers(timers), m_invoker(invoker), m_objects(log)
{
    // The placeholders carry the name "?" and a comment telling which kind of object was not
    // found. Their numeric ranges run from 0 to 0.
    CParamInfo& param = m_paramPlaceholder.GetParamInfo();
    param.Set(CParamInfo(kParamTypeReal, 0.0, 0.0, 0.0, "?", "?", "Parameter not found"));

    const CParamInfo axis(kParamTypeReal, 0.0, 0.0, 0.0, "?", "?", "");
    CCurveInfo& curve = m_curvePlaceholder.GetCurveInfo();
    curve.SetName("?");
    curve.SetComment("Curve not found");
    curve.SetXInfo(axis);
    curve.SetYInfo(axis);

    CSurfaceInfo& surface = m_surfacePlaceholder.GetSurfaceInfo();
    surface.SetName("?");
    surface.SetComment("Surface not found");
    surface.SetXInfo(axis);
    surface.SetYInfo(axis);
    surface.SetZInfo(axis);

    m_stringPlaceholder.GetStringInfo().SetName("?");
    m_stringPlaceholder.GetStringInfo().SetComment("String not found");
    m_stringPlaceholder.SetValue("?");

    m_actionPlaceholder.GetActionInfo().SetName("?");
    m_actionPlaceholder.GetActionInfo().SetComment("Action not found");
}

CSkinModel::~CSkinModel()
{
    // Clear disconnects too, so DisconnectObjects runs twice here; the second pass finds the lists
    // empty unless the first one added to them. BeginTeardown is therefore called twice on an
    // engine that exists.
    DisconnectObjects();
    Clear();
}

Core::IMessageLog* CSkinModel::SetMessageLog(Core::IMessageLog* log)
{
    return m_objects.SetMessageLog(log);
}

IAppScriptEngineFactory* CSkinModel::SetScriptEngineFactory(IAppScriptEngineFactory* factory)
{
    IAppScriptEngineFactory* previous = m_scriptEngineFactory;
    m_scriptEngineFactory = factory;
    return previous;
}

IAppScriptEngine* CSkinModel::GetScriptEngine()
{
    // The engine is made on first request. Without a factory, or when the factory gives null, the
    // result is null and the next call tries again. As an owned disconnectable the engine is
    // disconnected with the model and deleted by Clear.
    if (m_scriptEngine == nullptr && m_scriptEngineFactory != nullptr)
    {
        m_scriptEngine = m_scriptEngineFactory->CreateScriptEngine(*this);
        if (m_scriptEngine != nullptr)
            AddDisconnectable(m_scriptEngine, Core::kOwned);
    }
    return m_scriptEngine;
}

// ---------------------------------------------------------------------------------------------
// Registration

bool CSkinModel::Register(const char* id, const SRegistration& registration, Refs refs)
{
    // An object that no reference names gets no entry, yet its companions and properties are still
    // tried, since they can be referenced on their own. With refs holding just "gain.min",
    // registering "gain" makes no "gain" entry, but publish still adds "gain.min". False means
    // that an entry, companion or property was refused.
    const bool referenced = refs == nullptr || refs->Contains(id);
    const bool entered = !referenced || m_objects.AddObject(id, registration.makeEntry(), true);
    const bool companions = entered && (!registration.addCompanions || registration.addCompanions());
    // Ownership is taken even when the entry was refused, so after a false result the caller must
    // not delete an owned object. Taking it before publish matters too: the wrappers that publish
    // creates are taken later and so deleted earlier, while the object they listen to still
    // exists.
    if (registration.ownership != nullptr)
        TakeOwnership(registration.ownership);

    Core::IDisconnect* disconnectable = registration.disconnectable;
    IProxyValueUpdate* proxy = registration.proxy;
    bool listed = false;
    bool result = false;
    if (entered && companions)
    {
        // A timer proxy is refreshed with the model even when a property of it is refused.
        if (referenced && registration.timerProxy && proxy != nullptr)
        {
            m_proxies.push_back(proxy);
            listed = true;
        }
        result = registration.publish();
        if (referenced && result && !registration.timerProxy)
        {
            if (disconnectable != nullptr)
            {
                m_disconnectables.push_back(disconnectable);
                listed = true;
            }
            if (proxy != nullptr)
            {
                m_proxies.push_back(proxy);
                listed = true;
            }
        }
    }
    // An owned object left off the lists still has to be disconnected before it is deleted; it
    // waits here for DisconnectOwnedUnlisted. A borrowed one is left to its owner.
    if (registration.ownership != nullptr && disconnectable != nullptr && !listed)
        m_ownedUnlisted.push_back(disconnectable);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Registration of capture objects

template <class Forms, ECaptureForm Form, class Object>
bool CSkinModel::RegisterForm(const char* id, Object* object, Refs refs, Owned owned)
{
    using IConstK = typename Forms::IConstKind;
    using IK = typename Forms::IKind;
    if (object == nullptr)
        return false;
    IConstK* constObject = object;
    // A writable type is entered under both interfaces of its kind; its properties are published
    // writable only when the skin owns the object itself.
    constexpr bool writable = std::is_convertible_v<Object*, IK*>;
    SRegistration registration;
    registration.makeEntry = [object, constObject]
    {
        // Runs only when Register finds the identifier referenced, so an unreferenced object costs
        // no entry. The members are borrowed: the entry can go without taking the object along.
        auto* entry = new CDynamicObject(4);
        if constexpr (writable)
            entry->AddMember<IK>(object, Core::kBorrowed);
        entry->AddMember<IConstK>(constObject, Core::kBorrowed);
        entry->AddMember<Core::IValueChangedEventProvider>(constObject, Core::kBorrowed);
        if constexpr (Form == ECaptureForm::kTimerProxy)
            entry->AddMember<Core::IRefreshTime>(object, Core::kBorrowed);
        return entry;
    };
    // This and publish capture by reference, which holds only because Register calls them before
    // this method returns. A registration stored for later would be left with dangling references.
    registration.addCompanions = [&] { return AddCompanions(id, *constObject, refs); };
    registration.publish = [&]
    { return PublishProperties(id, *constObject, writable && Form == ECaptureForm::kPlain, refs); };
    registration.ownership = Adopt(object, owned);
    if constexpr (Form == ECaptureForm::kWrapped)
        registration.disconnectable = object;
    if constexpr (Form == ECaptureForm::kMTProxy || Form == ECaptureForm::kTimerProxy)
        registration.proxy = object;
    registration.timerProxy = Form == ECaptureForm::kTimerProxy;
    return Register(id, registration, refs);
}

// Turns each item of the form list into a method that only forwards to RegisterForm. The tokens
// are pasted together: a Form of Plain selects ECaptureForm::kPlain, and Kind picks the traits
// class whose name ends in Forms.
#define VELTO_SKIN_MODEL_DEFINE_FORM(Name, Object, Kind, Form)                                               \
    bool CSkinModel::Name(const char* id, Object* object, Refs refs, Owned owned)                            \
    {                                                                                                        \
        return RegisterForm<Kind##Forms, ECaptureForm::k##Form>(id, object, refs, owned);                    \
    }
VELTO_SKIN_MODEL_CAPTURE_FORMS(VELTO_SKIN_MODEL_DEFINE_FORM)
#undef VELTO_SKIN_MODEL_DEFINE_FORM

// ---------------------------------------------------------------------------------------------
// Actions, collections, events, groups

template <class... Members, class Object, class Publish>
bool CSkinModel::RegisterSimple(const char* id, Object* object, Refs refs, Owned owned, Publish publish)
{
    if (object == nullptr)
        return false;
    SRegistration registration;
    registration.makeEntry = [object]
    {
        // Members are the interfaces a lookup can ask the entry for; what else the object
        // implements stays out of reach through it.
        auto* entry = new CDynamicObject(sizeof...(Members));
        (entry->AddMember<Members>(object, Core::kBorrowed), ...);
        return entry;
    };
    registration.publish = publish;
    registration.ownership = Adopt(object, owned);
    // Everything but a bare action is disconnected with the model.
    if constexpr (std::is_convertible_v<Object*, Core::IDisconnect*>)
        registration.disconnectable = object;
    return Register(id, registration, refs);
}

bool CSkinModel::AddAction(const char* id, IConstAction* object, Refs refs, Owned owned)
{
    return RegisterSimple<IConstAction>(id, object, refs, owned,
                                        [&] { return PublishActionProperties(id, *object, refs); });
}

bool CSkinModel::AddWrappedAction(const char* id, IConstActionWrapper* object, Refs refs, Owned owned)
{
    return RegisterSimple<IConstAction>(id, object, refs, owned,
                                        [&] { return PublishActionProperties(id, *object, refs); });
}

bool CSkinModel::AddConstCollection(const char* id, IConstCollection* object, Refs refs, Owned owned)
{
    return RegisterSimple<IConstCollection>(id, object, refs, owned, [] { return true; });
}

bool CSkinModel::AddCollection(const char* id, ICollection* object, Refs refs, Owned owned)
{
    return RegisterSimple<ICollection, IConstCollection>(id, object, refs, owned, [] { return true; });
}

bool CSkinModel::AddEventProvider(const char* id, Core::IEventProvider* object, Refs, Owned owned)
{
    if (object == nullptr)
        return false;
    // Ownership goes to the entry's member here, not to m_owned, and refs are not consulted:
    // ExposeValueChangedEvent tests Wants before it calls this.
    auto* entry = new CDynamicObject(1);
    entry->AddMember<Core::IEventProvider>(object, owned == Core::kOwned ? Core::kOwned : Core::kBorrowed);
    return m_objects.AddObject(id, entry, true);
}

bool CSkinModel::AddObjectsGroup(const char* id, IObjectsGroup* object, Refs refs, Owned owned)
{
    return RegisterSimple<IObjectsGroup, IConstObjectsGroup, Core::IValueChangedEventProvider>(
        id, object, refs, owned, [&] { return ExposeValueChangedEvent(id, *object, refs); });
}

bool CSkinModel::AddConstObjectsGroup(const char* id, IConstObjectsGroup* object, Refs refs, Owned owned)
{
    return RegisterSimple<IConstObjectsGroup, Core::IValueChangedEventProvider>(
        id, object, refs, owned, [&] { return ExposeValueChangedEvent(id, *object, refs); });
}

// ---------------------------------------------------------------------------------------------
// Companions

bool CSkinModel::AddInfoCompanion(const std::string& id, const IConstParamInfo& info, Refs refs)
{
    // An unwanted companion counts as success; a false here would stop Register before the
    // properties are published.
    if (!Wants(refs, id))
        return true;
    auto* entry = new CDynamicObject(1);
    entry->AddMember<IConstParamInfo>(Unconst(info), Core::kBorrowed);
    return m_objects.AddObject(id.c_str(), entry, true);
}

bool CSkinModel::AddCompanions(const char* id, const IConstCaptureParam& object, Refs refs)
{
    return AddInfoCompanion(std::string(id) + ".info", object.GetInfo(), refs);
}

bool CSkinModel::AddCompanions(const char* id, const IConstCaptureCurve& object, Refs refs)
{
    // For a curve "c" the entries are "c.x_info" and "c.y_info". The && stops at the first refused
    // one, and Register then publishes no properties.
    const IConstCurveInfo& info = object.GetInfo();
    return AddInfoCompanion(std::string(id) + ".x_info", info.GetXInfo(), refs) &&
           AddInfoCompanion(std::string(id) + ".y_info", info.GetYInfo(), refs);
}

bool CSkinModel::AddCompanions(const char* id, const IConstCaptureSurface& object, Refs refs)
{
    const IConstSurfaceInfo& info = object.GetInfo();
    return AddInfoCompanion(std::string(id) + ".x_info", info.GetXInfo(), refs) &&
           AddInfoCompanion(std::string(id) + ".y_info", info.GetYInfo(), refs) &&
           AddInfoCompanion(std::string(id) + ".z_info", info.GetZInfo(), refs);
}

// ---------------------------------------------------------------------------------------------
// Properties

template <class W, class Description>
bool CSkinModel::RegisterDerived(const std::string& id, W* wrapper, const Description& description, Refs refs,
                                 Core::IDestroy* helper)
{
    wrapper->GetDescription().Set(description);
    if (!m_objects.AddObject(id.c_str(), MakeDerivedEntry(wrapper), true))
    {
        // The wrapper listens to its helper: it goes first.
        delete wrapper;
        delete helper;
        return false;
    }
    // Helper first, wrapper second: m_owned is emptied newest first, so the wrapper is deleted
    // while the helper it listens to still exists.
    if (helper != nullptr)
        TakeOwnership(helper);
    TakeOwnership(new TDestroyAdapter<W>(wrapper));
    // A derived property has a change event of its own: "gain.min" leads to
    // "gain.min.value_changed" if that is referenced.
    return ExposeValueChangedEvent(id, *wrapper, refs);
}

bool CSkinModel::ExposeValueChangedEvent(const std::string& id,
                                         const Core::IValueChangedEventProvider& object, Refs refs)
{
    const std::string companion = id + ".value_changed";
    if (!Wants(refs, companion))
        return true;
    return AddEventProvider(companion.c_str(), &object.GetValueChangedEvent(), refs, Core::kBorrowed);
}

bool CSkinModel::ExposeCapturing(const std::string& id, const Core::IConstCapture& object, Refs refs)
{
    const std::string name = id + ".capturing";
    if (!Wants(refs, name))
        return true;
    // IsCapturing changes at two events, the start and the end of a capture, while the wrapper
    // listens to one provider; the mux joins them. It is passed on as the helper, so it outlives
    // the wrapper.
    auto* mux =
        new CoreUtilities::CEventProviderMux(object.GetCaptureStartedEvent(), object.GetCaptureEndedEvent());
    auto* wrapper = new CCapturingWrapper(Unconst(object), &Core::IConstCapture::IsCapturing, mux);
    return RegisterDerived(name, wrapper, BooleanInfo(id + " Capturing"), refs,
                           new TDestroyAdapter<CoreUtilities::CEventProviderMux>(mux));
}

bool CSkinModel::PublishProperties(const char* id, IConstCaptureParam& object, bool writableInfo, Refs refs)
{
    const std::string base(id);
    const IConstParamInfo& info = object.GetInfo();
    // The cast can still give null when writable properties were asked for; all of them are then
    // published read-only.
    IParamInfo* writable = writableInfo ? dynamic_cast<IParamInfo*>(Unconst(info)) : nullptr;
    const std::string name = info.GetName();
    Core::IEventProvider* changed = &info.GetEventProvider();
    // Each step below makes its call first and combines with ok afterwards. Written the other way
    // round, && would skip every property after the first refused one.
    bool ok = true;

    // ".default", ".min", ".max": writable ones range freely; read-only ones show the range.
    struct SBound
    {
        const char* suffix;
        const char* label;
        double (IConstParamInfo::*get)() const;
        void (IParamInfo::*set)(double);
    };
    const SBound bounds[] = {
        {".default", " Default", &IConstParamInfo::GetDefault, &IParamInfo::SetDefault},
        {".min", " Min", &IConstParamInfo::GetMin, &IParamInfo::SetMin},
        {".max", " Max", &IConstParamInfo::GetMax, &IParamInfo::SetMax},
    };
    for (const SBound& bound : bounds)
    {
        const std::string property = base + bound.suffix;
        if (!Wants(refs, property))
            continue;
        const double current = (info.*bound.get)();
        CParamInfo description(info);
        description.SetName((name + bound.label).c_str());
        if (writable != nullptr)
        {
            // For a parameter from 0 to 10 with default 5, the writable ".min" property runs from
            // -DBL_MAX to DBL_MAX and has default 0, the present minimum.
            description.SetMin(-kWideRange);
            description.SetMax(kWideRange);
            description.SetDefault(current);
            auto* wrapper =
                new CParamInfoValueWrapper(writable, bound.get, bound.set, nullptr, nullptr, changed);
            ok = RegisterDerived(property, wrapper, description, refs) && ok;
        }
        else
        {
            // With the same 0 to 10 parameter, the read-only ".min" gets the range 0 to 0 and
            // ".max" gets 10 to 10, each with that value as default, while ".default" keeps 0 to
            // 10 with default 5.
            if (bound.get == &IConstParamInfo::GetMin)
                description.SetMax(current);
            else if (bound.get == &IConstParamInfo::GetMax)
                description.SetMin(current);
            description.SetDefault(current);
            auto* wrapper = new CConstParamInfoValueWrapper(Unconst(info), bound.get, changed);
            ok = RegisterDerived(property, wrapper, description, refs) && ok;
        }
    }

    if (Wants(refs, base + ".unit"))
    {
        CStringInfo description;
        description.SetName((name + " Unit").c_str());
        description.SetDefaultValue(info.GetUnit());
        if (writable != nullptr)
        {
            auto* wrapper = new CParamUnitWrapper(writable, &IConstParamInfo::GetUnit, &IParamInfo::SetUnit,
                                                  nullptr, nullptr, changed);
            ok = RegisterDerived(base + ".unit", wrapper, description, refs) && ok;
        }
        else
        {
            auto* wrapper = new CConstParamUnitWrapper(Unconst(info), &IConstParamInfo::GetUnit, changed);
            ok = RegisterDerived(base + ".unit", wrapper, description, refs) && ok;
        }
    }

    if (Wants(refs, base + ".name"))
    {
        CStringInfo description;
        description.SetName((name + " Name").c_str());
        description.SetDefaultValue(name.c_str());
        if (writable != nullptr)
        {
            auto* wrapper = new CObjectNameWrapper(writable, &IConstObjectInfo::GetName,
                                                   &IObjectInfo::SetName, nullptr, nullptr, changed);
            ok = RegisterDerived(base + ".name", wrapper, description, refs) && ok;
        }
        else
        {
            const IConstObjectInfo& objectInfo = info;
            auto* wrapper =
                new CConstObjectNameWrapper(Unconst(objectInfo), &IConstObjectInfo::GetName, changed);
            ok = RegisterDerived(base + ".name", wrapper, description, refs) && ok;
        }
    }

    ok = ExposeCapturing(base, object, refs) && ok;
    ok = ExposeValueChangedEvent(base, object, refs) && ok;
    return ok;
}

bool CSkinModel::PublishProperties(const char* id, IConstCaptureString& object, bool, Refs refs)
{
    const std::string base(id);
    bool ok = true;
    if (Wants(refs, base + ".length"))
    {
        // The length is read through an object of its own, taken into ownership before the wrapper
        // and so deleted after it. If the wrapper is refused, this object stays owned until Clear.
        auto* length = new CStringLength(object);
        TakeOwnership(new TDestroyAdapter<CStringLength>(length));
        auto* wrapper =
            new CStringLengthWrapper(length, &CStringLength::GetLength, &object.GetValueChangedEvent());
        CParamInfo description(kParamTypeReal, 0.0, kMaxLength, 0.0,
                               (std::string(object.GetInfo().GetName()) + " Length").c_str());
        ok = RegisterDerived(base + ".length", wrapper, description, refs) && ok;
    }
    ok = ExposeCapturing(base, object, refs) && ok;
    ok = ExposeValueChangedEvent(base, object, refs) && ok;
    return ok;
}

bool CSkinModel::PublishProperties(const char* id, IConstCaptureCurve& object, bool, Refs refs)
{
    // Curves, surfaces and custom properties publish no derived values, just ".value_changed"; the
    // writable flag is ignored for them.
    return ExposeValueChangedEvent(id, object, refs);
}

bool CSkinModel::PublishProperties(const char* id, IConstCaptureSurface& object, bool, Refs refs)
{
    return ExposeValueChangedEvent(id, object, refs);
}

bool CSkinModel::PublishProperties(const char* id, IConstCaptureCustomProperty& object, bool, Refs refs)
{
    return ExposeValueChangedEvent(id, object, refs);
}

bool CSkinModel::PublishActionProperties(const char* id, IConstAction& action, Refs refs)
{
    // Both properties are read-only: ".running" follows the action's running-changed event,
    // ".name" the event of its info.
    const std::string base(id);
    const IConstActionInfo& info = action.GetInfo();
    const std::string name = info.GetName();
    bool ok = true;
    if (Wants(refs, base + ".running"))
    {
        auto* wrapper =
            new CRunningWrapper(&action, &IConstAction::IsRunning, &action.GetRunningChangedEvent());
        ok = RegisterDerived(base + ".running", wrapper, BooleanInfo(name + " Running"), refs) && ok;
    }
    if (Wants(refs, base + ".name"))
    {
        const IConstObjectInfo& objectInfo = info;
        auto* wrapper = new CConstObjectNameWrapper(Unconst(objectInfo), &IConstObjectInfo::GetName,
                                                    &info.GetEventProvider());
        CStringInfo description;
        description.SetName((name + " Name").c_str());
        description.SetDefaultValue(name.c_str());
        ok = RegisterDerived(base + ".name", wrapper, description, refs) && ok;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Links, disconnectables, ownership

void CSkinModel::AddLink(IDisconnectAndPause* link, Owned owned)
{
    if (link == nullptr)
        return;
    // Links added while the model is disabled start paused; SetEnabled(true) resumes them with the
    // others.
    if (!m_enabled)
        link->Pause(true);
    m_links.push_back(link);
    if (owned == Core::kOwned)
        TakeOwnership(new TDestroyAdapter<IDisconnectAndPause>(link));
}

void CSkinModel::AddDisconnectable(Core::IDisconnect* object, Owned owned)
{
    if (object == nullptr)
        return;
    // A borrowed object must be taken out with RemoveDisconnectable before its owner deletes it,
    // or teardown would call Disconnect on a deleted object.
    m_disconnectables.push_back(object);
    if (owned == Core::kOwned)
        TakeOwnership(new TDestroyAdapter<Core::IDisconnect>(object));
}

void CSkinModel::RemoveDisconnectable(Core::IDisconnect* object)
{
    m_disconnectables.erase(std::remove(m_disconnectables.begin(), m_disconnectables.end(), object),
                            m_disconnectables.end());
    // Its owner may delete it now: nothing may reach it through a binding afterwards.
    m_bindings.erase(std::remove_if(m_bindings.begin(), m_bindings.end(),
                                    [&](const CBinding& binding) { return binding.dependent == object; }),
                     m_bindings.end());
}

// ---------------------------------------------------------------------------------------------
// Bindings to objects that may leave

class CSkinModel::CDictionaryWatch
{
public:
    // Listens for removals in one dictionary for as long as it lives and passes each to the model.
    // The destructor detaches through the dictionary, so the dictionary must outlive the watch.
    CDictionaryWatch(CSkinModel& model, ISkinDynamicObjectsDictionary& dictionary)
        : m_model(model), m_dictionary(dictionary)
    {
        dictionary.GetObjectRemovedEventProvider().AddListener(m_listener);
    }
    ~CDictionaryWatch() { m_dictionary.GetObjectRemovedEventProvider().DetachListener(&m_listener); }

    CDictionaryWatch(const CDictionaryWatch&) = delete;
    CDictionaryWatch& operator=(const CDictionaryWatch&) = delete;

    ISkinDynamicObjectsDictionary& GetDictionary() const { return m_dictionary; }

private:
    void OnRemoved(IConstSkinDynamicObjectsDictionary::Entry& entry)
    {
        m_model.OnBoundEntryLeaving(m_dictionary, entry.object);
    }

    CSkinModel& m_model;
    ISkinDynamicObjectsDictionary& m_dictionary;
    Core::TArgCommand<CDictionaryWatch, IConstSkinDynamicObjectsDictionary::Entry&> m_listener{
        this, &CDictionaryWatch::OnRemoved};
};

void CSkinModel::AddBinding(ISkinDynamicObjectsDictionary& dictionary, IDynamicObject* entry,
                            Core::IDisconnect* dependent, std::function<void()> release)
{
    if (entry == nullptr || (dependent == nullptr && !release))
        return;
    // One watch serves all bindings of a dictionary: three bindings into the same one give one
    // element in m_watches and three in m_bindings. A second watch would report each removal
    // twice.
    const bool watched =
        std::any_of(m_watches.begin(), m_watches.end(),
                    [&](const auto& watch) { return &watch->GetDictionary() == &dictionary; });
    if (!watched)
        m_watches.push_back(std::make_unique<CDictionaryWatch>(*this, dictionary));
    // If both dependent and release are given, the entry's leaving runs the release and does not
    // disconnect the dependent.
    m_bindings.push_back(CBinding{&dictionary, entry, dependent, std::move(release)});
}

// The entry's object still exists: whatever is bound to it lets go now, before it is destroyed,
// and from then on acts as if its identifier had never been found.
void CSkinModel::OnBoundEntryLeaving(ISkinDynamicObjectsDictionary& dictionary, IDynamicObject* entry)
{
    std::vector<CBinding> leaving;
    for (auto it = m_bindings.begin(); it != m_bindings.end();)
    {
        if (it->dictionary == &dictionary && it->entry == entry)
        {
            leaving.push_back(std::move(*it));
            it = m_bindings.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // Taken out first: letting go may change values, and with them counts and dictionaries.
    std::vector<Core::IDisconnect*> dependents;
    // A dependent tied to the entry through several bindings is collected once, so Disconnect runs
    // once on it.
    for (const CBinding& binding : leaving)
        if (!binding.release &&
            std::find(dependents.begin(), dependents.end(), binding.dependent) == dependents.end())
            dependents.push_back(binding.dependent);
    // Forgetting comes before any callback: if a release or a Disconnect removes another entry to
    // which the same dependent is bound, no binding is left that would disconnect it again.
    for (Core::IDisconnect* dependent : dependents)
        ForgetDependent(dependent);
    for (const CBinding& binding : leaving)
        if (binding.release)
            binding.release();
    for (Core::IDisconnect* dependent : dependents)
        dependent->Disconnect();
}

// A disconnected dependent is bound to nothing and listed nowhere; an owned one stays owned.
void CSkinModel::ForgetDependent(Core::IDisconnect* dependent)
{
    m_bindings.erase(std::remove_if(m_bindings.begin(), m_bindings.end(),
                                    [&](const CBinding& binding) { return binding.dependent == dependent; }),
                     m_bindings.end());
    // Slots are nulled, not erased, because SetEnabled may be walking m_links by index; erasing
    // would shift the following link past the loop.
    for (IDisconnectAndPause*& link : m_links)
        if (link != nullptr && static_cast<Core::IDisconnect*>(link) == dependent)
            link = nullptr;
    for (Core::IDisconnect*& object : m_disconnectables)
        if (object == dependent)
            object = nullptr;
    m_ownedUnlisted.erase(std::remove(m_ownedUnlisted.begin(), m_ownedUnlisted.end(), dependent),
                          m_ownedUnlisted.end());
}

void CSkinModel::ForgetBindings()
{
    // Dropping the watches detaches their listeners. From here on removals do not reach the model
    // until AddBinding makes a new watch.
    m_bindings.clear();
    m_watches.clear();
}

std::size_t CSkinModel::GetLinkCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_links.begin(), m_links.end(), [](auto* link) { return link != nullptr; }));
}

std::size_t CSkinModel::GetDisconnectableCount() const
{
    return static_cast<std::size_t>(std::count_if(m_disconnectables.begin(), m_disconnectables.end(),
                                                  [](auto* object) { return object != nullptr; }));
}

void CSkinModel::TakeOwnership(Core::IDestroy* object)
{
    // The newest goes to the front, where Clear starts: taken as A then B, they are deleted as B,
    // then A. What is built on an object must be taken after it.
    if (object != nullptr)
        m_owned.push_front(object);
}

void CSkinModel::EnableProxyUpdates(bool enable)
{
    for (IProxyValueUpdate* proxy : m_proxies)
        proxy->EnableUpdates(enable);
}

void CSkinModel::UpdateProxyValues()
{
    for (IProxyValueUpdate* proxy : m_proxies)
        proxy->UpdateValue();
}

// ---------------------------------------------------------------------------------------------
// Persistent and exposed objects

Core::IEventProvider* CSkinModel::FindChangeEvent(IDynamicObject* entry) const
{
    // A value change event is preferred; collections signal through their count. An entry with
    // neither interface, such as an action's, gives null and can still be persistent, just without
    // listeners.
    if (auto* provider = Runtime::QueryInterface<Core::IValueChangedEventProvider>(entry))
        return &provider->GetValueChangedEvent();
    if (auto* collection = Runtime::QueryInterface<ICollection>(entry))
        return &collection->GetCountChangedEvent();
    return nullptr;
}

void CSkinModel::DetachPersistentListeners(IDynamicObject* entry)
{
    if (Core::IEventProvider* event = FindChangeEvent(entry))
    {
        // Whether an entry was tracked is not recorded, so both listeners are detached, and
        // DetachListener has to accept one that was not attached.
        event->DetachListener(&m_persistentListener);
        event->DetachListener(&m_trackedListener);
    }
}

bool CSkinModel::AddPersistentObject(const char* id, IDynamicObject* entry, bool tracked)
{
    // With no entry given, the identifier is looked up among the model's own objects. Listeners
    // are added only after m_persistent has accepted the entry, so a refused identifier leaves
    // none behind.
    if (entry == nullptr)
        entry = m_objects.FindObject(id);
    if (entry == nullptr || !m_persistent.AddObject(id, entry, false))
        return false;
    if (Core::IEventProvider* event = FindChangeEvent(entry))
    {
        event->AddListener(m_persistentListener);
        if (tracked)
            event->AddListener(m_trackedListener);
    }
    return true;
}

bool CSkinModel::AddExposedObject(const char* id, IDynamicObject* entry)
{
    if (entry == nullptr)
        entry = m_objects.FindObject(id);
    if (entry == nullptr)
        return false;
    m_exposed.AddObject(id, entry, false);
    return true;
}

void CSkinModel::RemoveObject(const char* id)
{
    // Listeners go while the entry can still be queried; then the two borrowing dictionaries let
    // go before m_objects, which holds the entry itself. Companions such as id + ".info" are
    // separate entries and stay, as does an owned object in m_owned.
    if (IDynamicObject* entry = m_objects.FindObject(id))
        DetachPersistentListeners(entry);
    m_exposed.RemoveObject(id);
    m_persistent.RemoveObject(id);
    m_objects.RemoveObject(id);
}

// ---------------------------------------------------------------------------------------------
// Enabled state, teardown

void CSkinModel::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    if (enabled)
    {
        // Proxies are refreshed before the links resume, so that links do not start from values
        // that went stale while the model was disabled.
        for (std::size_t i = 0; i < m_proxies.size(); ++i)
            m_proxies[i]->UpdateValue();
        // The loop goes by index and reads the size anew each round, because resuming a link may
        // add others. AddLink pauses such a link, since m_enabled is still false, and the loop
        // then reaches it and resumes it.
        for (std::size_t i = 0; i < m_links.size(); ++i)
            if (m_links[i] != nullptr)
                m_links[i]->Pause(false);
        m_enabled = true;
        m_enabledChanged.Notify();
    }
    else
    {
        // In this direction the flag falls first: listeners see a disabled model while its links
        // are still running, and a link they add is paused at once.
        m_enabled = false;
        m_enabledChanged.Notify();
        for (std::size_t i = 0; i < m_links.size(); ++i)
            if (m_links[i] != nullptr)
                m_links[i]->Pause(true);
    }
}

void CSkinModel::DisconnectOwnedUnlisted()
{
    std::vector<Core::IDisconnect*> unlisted;
    unlisted.swap(m_ownedUnlisted);
    for (Core::IDisconnect* object : unlisted)
        object->Disconnect();
}

void CSkinModel::DisconnectObjects()
{
    // Before anything goes: what disconnecting sets off (a value that changes, an event, a timer
    // stopped) must not run a script on a model half torn down.
    if (m_scriptEngine != nullptr)
        m_scriptEngine->BeginTeardown();
    SetEnabled(false);

    std::unique_ptr<Containers::IConstIterator<IDynamicObject>> entries(m_persistent.GetConstObjects());
    std::vector<IDynamicObject*> persistent;
    for (entries->GoToFirst(); !entries->IsEnd(); entries->GoToNext())
        persistent.push_back(const_cast<IDynamicObject*>(&entries->GetValue()));
    for (IDynamicObject* entry : persistent)
        DetachPersistentListeners(entry);

    // Everything bound is disconnected below, while the objects it is bound to still exist.
    ForgetBindings();
    // The members are emptied before any Disconnect runs. Whatever a Disconnect adds or forgets
    // then touches the members and not the vectors being walked, and a second call of this method
    // does not repeat the work.
    std::vector<Core::IDisconnect*> disconnectables;
    std::vector<IDisconnectAndPause*> links;
    disconnectables.swap(m_disconnectables);
    links.swap(m_links);
    m_proxies.clear();
    for (Core::IDisconnect* object : disconnectables)
        if (object != nullptr)
            object->Disconnect();
    for (IDisconnectAndPause* link : links)
        if (link != nullptr)
            link->Disconnect();
    // Owned objects that no list held (a wrapper whose identifier was taken) still listen to
    // what they adapt, which may be deleted before them.
    DisconnectOwnedUnlisted();
}

void CSkinModel::Clear()
{
    DisconnectObjects();
    // Deletion goes from borrower to owner: the exposed and persistent dictionaries borrow
    // entries, and the entries borrow the objects in m_owned. In reverse order, entries would
    // point to deleted objects.
    m_exposed.Clear();
    m_persistent.Clear();
    m_objects.Clear();
    while (!m_owned.empty())
    {
        // Each object leaves the list before it is deleted, and the list is tested again each
        // round, so what a destructor adds is deleted as well.
        Core::IDestroy* object = m_owned.front();
        m_owned.pop_front();
        delete object;
    }
    m_referencedIds.Clear();
    m_exposedIds.Clear();
    // The engine was deleted along with m_owned; with the pointer reset, GetScriptEngine can make
    // a new one when the model is filled again.
    m_scriptEngine = nullptr;
}

// ---------------------------------------------------------------------------------------------
// State

void CSkinModel::SaveState(CModelState& state) const
{
    state.StoreValues(m_persistent);
}

void CSkinModel::LoadState(const CModelState& state, bool incremental)
{
    if (m_enabled)
    {
        // Links stay paused while the values are applied, so they do not carry a half-loaded
        // state. Enabling again refreshes the proxies and then resumes the links; listeners of the
        // enabled state are notified twice.
        SetEnabled(false);
        state.ApplyValues(m_persistent, incremental);
        SetEnabled(true);
    }
    else
    {
        state.ApplyValues(m_persistent, incremental);
    }
}

bool CSkinModel::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    CModelState state;
    SaveState(state);
    return stream.WriteObject("state", state);
}

bool CSkinModel::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    // An incremental read begins with the current values in state, a full read with an empty one.
    CModelState state;
    const bool incremental = stream.IsIncremental();
    if (incremental)
        SaveState(state);
    const bool read = stream.ReadObject("state", state);
    // A full record without a readable state is refused whole: applying an empty record would
    // put every persistent object back to its default.
    if (!read && !incremental)
        return false;
    // After a failed incremental read, the state begun from the current values is still applied,
    // and the result is false.
    LoadState(state, incremental);
    return read;
}

} // namespace Velto::AppEngine
