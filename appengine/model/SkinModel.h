#pragma once

// The run-time model of one loaded skin: a registry, by identifier, of the observable objects that
// the skin's widgets, actions, scripts and collections bind to, whether the skin's MODEL section
// made them or the plug-in published them.
//
// Three dictionaries: all objects (each entry answers the interfaces of its object by interface
// id, and reports taken identifiers to the model's message log), the persistent ones (their values
// are the skin's saved state) and the ones exposed to scripts; the last two borrow the entries of
// the first. Registration consults the referenced-identifier set: an object, a companion (".info",
// ".x_info"...) or a property (".min", ".name", ".capturing", ".value_changed"...) is entered only
// when the skin refers to its identifier (or no set is given). Users that do not find an object
// take the placeholder of its kind, named "?".
//
// Ownership: objects registered with the owned flag 1 belong to the model whatever the outcome of
// the registration, and are deleted by Clear newest first, after every disconnectable, link and
// owned wrapper has been disconnected, so nothing still listens to an object that is gone.
// Objects registered without ownership must outlive the model's content.
//
// Links are paused while the model is disabled; enabling it lets proxies deliver their pending
// values and resumes the links.
//
// Threads: all operations on the thread that loaded the skin; no locks. Audio-side values come in
// through proxies, which lock for themselves.

#include "appengine/model/SkinModelExposure.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "core/DynamicObjectsDictionary.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureObjectProxy.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/CaptureSurface.h"
#include "datamodel/Collection.h"
#include "datamodel/ObjectsGroup.h"
#include "datamodel/wrappers/EventProviderTypeInfo.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Velto::System
{
class ITimerProvider;
class IThreadInvoker;
} // namespace Velto::System

namespace Velto::Core
{
class CSkinActivity;
}

namespace Velto::AppEngine
{

class CModelState;
class IAppScriptEngine;
class IAppScriptEngineFactory;

// The types of one kind K in each registration form (ECaptureForm below), writable and read-only.
template <class IConstK, class IK> struct TSkinModelForms
{
    using IConstKind = IConstK;
    using IKind = IK;
    using Wrapped =
        DataModel::TICaptureObjectWrapper<typename IConstK::ValueType, typename IConstK::InfoType>;
    using ConstWrapped =
        DataModel::TIConstCaptureObjectWrapper<typename IConstK::ValueType, typename IConstK::InfoType>;
    using MTProxy = DataModel::TICaptureObjectProxy<IConstK, IK>;
    using ConstMTProxy = DataModel::TIConstCaptureObjectProxy<IConstK>;
    using TimerProxy = DataModel::TICaptureObjectTimerProxy<IConstK, IK>;
    using ConstTimerProxy = DataModel::TIConstCaptureObjectTimerProxy<IConstK>;
};

using ParamForms = TSkinModelForms<DataModel::IConstCaptureParam, DataModel::ICaptureParam>;
using CurveForms = TSkinModelForms<DataModel::IConstCaptureCurve, DataModel::ICaptureCurve>;
using SurfaceForms = TSkinModelForms<DataModel::IConstCaptureSurface, DataModel::ICaptureSurface>;
using StringForms = TSkinModelForms<DataModel::IConstCaptureString, DataModel::ICaptureString>;
using CustomPropertyForms =
    TSkinModelForms<DataModel::IConstCaptureCustomProperty, DataModel::ICaptureCustomProperty>;

// What a registered capture object also is, besides an object of its kind.
enum class ECaptureForm
{
    kPlain,      // nothing more
    kWrapped,    // a value wrapper (IDisconnect): disconnected with the model
    kMTProxy,    // a multi-thread proxy (IProxyValueUpdate): refreshed and switched with the model
    kTimerProxy, // a timer proxy (IProxyValueUpdate and IRefreshTime): the same, its period published
};

// Every registration operation of a capture object, one line each: the operation, the type it
// takes (writable or read-only, which decides how the object is entered), the kind (its
// TSkinModelForms) and the form. ISkinModel declares them from this table in this order, and
// CSkinModel defines them all through one template; a new form is one more line here.
#define VELTO_SKIN_MODEL_CAPTURE_FORMS(X)                                                                    \
    X(AddParam, DataModel::ICaptureParam, Param, Plain)                                                     \
    X(AddWrappedParam, ParamForms::Wrapped, Param, Wrapped)                                                 \
    X(AddMTProxyParam, ParamForms::MTProxy, Param, MTProxy)                                                 \
    X(AddTimerProxyParam, ParamForms::TimerProxy, Param, TimerProxy)                                        \
    X(AddConstParam, DataModel::IConstCaptureParam, Param, Plain)                                           \
    X(AddWrappedConstParam, ParamForms::ConstWrapped, Param, Wrapped)                                       \
    X(AddMTProxyConstParam, ParamForms::ConstMTProxy, Param, MTProxy)                                       \
    X(AddTimerProxyConstParam, ParamForms::ConstTimerProxy, Param, TimerProxy)                              \
    X(AddCurve, DataModel::ICaptureCurve, Curve, Plain)                                                     \
    X(AddMTProxyCurve, CurveForms::MTProxy, Curve, MTProxy)                                                 \
    X(AddTimerProxyCurve, CurveForms::TimerProxy, Curve, TimerProxy)                                        \
    X(AddConstCurve, DataModel::IConstCaptureCurve, Curve, Plain)                                           \
    X(AddWrappedConstCurve, CurveForms::ConstWrapped, Curve, Wrapped)                                       \
    X(AddMTProxyConstCurve, CurveForms::ConstMTProxy, Curve, MTProxy)                                       \
    X(AddTimerProxyConstCurve, CurveForms::ConstTimerProxy, Curve, TimerProxy)                              \
    X(AddString, DataModel::ICaptureString, String, Plain)                                                  \
    X(AddWrappedString, StringForms::Wrapped, String, Wrapped)                                              \
    X(AddMTProxyString, StringForms::MTProxy, String, MTProxy)                                              \
    X(AddTimerProxyString, StringForms::TimerProxy, String, TimerProxy)                                     \
    X(AddConstString, DataModel::IConstCaptureString, String, Plain)                                        \
    X(AddWrappedConstString, StringForms::ConstWrapped, String, Wrapped)                                    \
    X(AddMTProxyConstString, StringForms::ConstMTProxy, String, MTProxy)                                    \
    X(AddTimerProxyConstString, StringForms::ConstTimerProxy, String, TimerProxy)                           \
    X(AddSurface, DataModel::ICaptureSurface, Surface, Plain)                                               \
    X(AddMTProxySurface, SurfaceForms::MTProxy, Surface, MTProxy)                                           \
    X(AddTimerProxySurface, SurfaceForms::TimerProxy, Surface, TimerProxy)                                  \
    X(AddConstSurface, DataModel::IConstCaptureSurface, Surface, Plain)                                     \
    X(AddWrappedConstSurface, SurfaceForms::ConstWrapped, Surface, Wrapped)                                 \
    X(AddMTProxyConstSurface, SurfaceForms::ConstMTProxy, Surface, MTProxy)                                 \
    X(AddTimerProxyConstSurface, SurfaceForms::ConstTimerProxy, Surface, TimerProxy)                        \
    X(AddCustomProperty, DataModel::ICaptureCustomProperty, CustomProperty, Plain)                          \
    X(AddMTProxyCustomProperty, CustomPropertyForms::MTProxy, CustomProperty, MTProxy)                      \
    X(AddTimerProxyCustomProperty, CustomPropertyForms::TimerProxy, CustomProperty, TimerProxy)             \
    X(AddConstCustomProperty, DataModel::IConstCaptureCustomProperty, CustomProperty, Plain)                \
    X(AddMTProxyConstCustomProperty, CustomPropertyForms::ConstMTProxy, CustomProperty, MTProxy)            \
    X(AddTimerProxyConstCustomProperty, CustomPropertyForms::ConstTimerProxy, CustomProperty, TimerProxy)

class ISkinModel : public virtual Serialization::ISerializable, public virtual Core::IEnable
{
public:
    using Refs = const ISkinModelExposure*;
    using Owned = std::int32_t; // only Core::kOwned hands the object over

    ~ISkinModel() override = default;

    virtual const char* GetName() const = 0;
    virtual void SetName(const char* name) = 0;

    virtual DataModel::ICaptureParam& GetParamPlaceholder() = 0;
    virtual DataModel::ICaptureCurve& GetCurvePlaceholder() = 0;
    virtual DataModel::ICaptureString& GetStringPlaceholder() = 0;
    virtual DataModel::ICaptureSurface& GetSurfacePlaceholder() = 0;
    virtual DataModel::IConstAction& GetActionPlaceholder() = 0;

    virtual System::ITimerProvider* GetTimerProvider() const = 0;
    virtual System::IThreadInvoker* GetThreadInvoker() const = 0;

    // Answers the previous factory.
    virtual IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory) = 0;
    // Made through the factory on first call; null without a factory.
    virtual IAppScriptEngine* GetScriptEngine() = 0;
    virtual IAppScriptEngine* PeekScriptEngine() const = 0;

    // The skin shown in a window that this model belongs to (the same for the skins nested in it
    // and its collection items): when the skin's work may start, what its scripts take of the
    // thread. Null for a model no window shows.
    virtual const std::shared_ptr<Core::CSkinActivity>& GetSkinActivity() const = 0;
    virtual void SetSkinActivity(std::shared_ptr<Core::CSkinActivity> skin) = 0;

    virtual void SaveState(CModelState& state) const = 0;
    virtual void LoadState(const CModelState& state, bool incremental) = 0;

    // Registrations: true when every entry attempted was made; what succeeded stays.
#define VELTO_SKIN_MODEL_DECLARE_FORM(Name, Object, Kind, Form)                                              \
    virtual bool Name(const char* id, Object* object, Refs refs, Owned owned) = 0;
    VELTO_SKIN_MODEL_CAPTURE_FORMS(VELTO_SKIN_MODEL_DECLARE_FORM)
#undef VELTO_SKIN_MODEL_DECLARE_FORM

    virtual bool AddAction(const char* id, DataModel::IConstAction* object, Refs refs, Owned owned) = 0;
    virtual bool AddWrappedAction(const char* id, DataModel::IConstActionWrapper* object, Refs refs,
                                  Owned owned) = 0;
    virtual bool AddConstCollection(const char* id, DataModel::IConstCollection* object, Refs refs,
                                    Owned owned) = 0;
    virtual bool AddCollection(const char* id, DataModel::ICollection* object, Refs refs, Owned owned) = 0;
    // The set is not consulted; the owned flag goes to the entry, which deletes the provider when
    // the entry goes (or is refused).
    virtual bool AddEventProvider(const char* id, Core::IEventProvider* object, Refs refs, Owned owned) = 0;
    virtual bool AddObjectsGroup(const char* id, DataModel::IObjectsGroup* object, Refs refs,
                                 Owned owned) = 0;
    virtual bool AddConstObjectsGroup(const char* id, DataModel::IConstObjectsGroup* object, Refs refs,
                                      Owned owned) = 0;

    // A link is paused at once while the model is disabled.
    virtual void AddLink(DataModel::IDisconnectAndPause* link, Owned owned) = 0;
    virtual void AddDisconnectable(Core::IDisconnect* object, Owned owned) = 0;
    // Every entry of the object; nothing is deleted.
    virtual void RemoveDisconnectable(Core::IDisconnect* object) = 0;
    // Something of this model bound to the object of an entry of a dictionary (this model's, or
    // the enclosing model's for a collection item). When the entry leaves that dictionary, while
    // its object still exists, release runs; without a release the dependent is disconnected and
    // dropped from the links and disconnectables. Forgotten by DisconnectObjects.
    virtual void AddBinding(ISkinDynamicObjectsDictionary& dictionary, Runtime::IDynamicObject* entry,
                            Core::IDisconnect* dependent, std::function<void()> release) = 0;
    // Deleted by Clear, newest first.
    virtual void TakeOwnership(Core::IDestroy* object) = 0;

    virtual CSkinModelExposure& GetReferencedIds() = 0;
    virtual CSkinModelExposure& GetExposedIds() = 0;

    virtual void EnableProxyUpdates(bool enable) = 0;
    // Every copy of another thread's value takes in at once what its timer would take at its next
    // tick (a skin shown again after its timers were paused).
    virtual void UpdateProxyValues() = 0;

    // A registered object (the entry, or found by identifier when null) becomes persistent; its
    // changes tell the persistent-change event, and the tracked-change event when tracked.
    // False for an unknown identifier or one already persistent.
    virtual bool AddPersistentObject(const char* id, Runtime::IDynamicObject* entry, bool tracked) = 0;
    // False only for an unknown identifier.
    virtual bool AddExposedObject(const char* id, Runtime::IDynamicObject* entry) = 0;

    virtual ISkinDynamicObjectsDictionary& GetExposedObjects() = 0;
    virtual const IConstSkinDynamicObjectsDictionary& GetExposedObjects() const = 0;
    virtual ISkinDynamicObjectsDictionary& GetPersistentObjects() = 0;
    virtual const IConstSkinDynamicObjectsDictionary& GetPersistentObjects() const = 0;
    virtual ISkinDynamicObjectsDictionary& GetObjects() = 0;
    virtual const IConstSkinDynamicObjectsDictionary& GetObjects() const = 0;

    // Takes the identifier out of the three dictionaries; the object itself is not deleted.
    virtual void RemoveObject(const char* id) = 0;

    virtual Core::IEventProvider& GetPersistentChangeEvent() = 0;
    virtual Core::IEventProvider& GetTrackedChangeEvent() = 0;
};

class CSkinModel : public virtual ISkinModel
{
public:
    // All three borrowed; the log may be null.
    CSkinModel(System::ITimerProvider* timers, System::IThreadInvoker* invoker, Core::IMessageLog* log);
    // Disconnects, then clears.
    ~CSkinModel() override;

    CSkinModel(const CSkinModel&) = delete;
    CSkinModel& operator=(const CSkinModel&) = delete;

    // The log of the dictionary of all objects; answers the previous one.
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log);

    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Reads "state". A full stream without it changes nothing and answers false; an incremental
    // one keeps the values it does not name.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    const char* GetName() const override { return m_name.GetString(); }
    void SetName(const char* name) override { m_name = name; }

    DataModel::ICaptureParam& GetParamPlaceholder() override { return m_paramPlaceholder; }
    DataModel::ICaptureCurve& GetCurvePlaceholder() override { return m_curvePlaceholder; }
    DataModel::ICaptureString& GetStringPlaceholder() override { return m_stringPlaceholder; }
    DataModel::ICaptureSurface& GetSurfacePlaceholder() override { return m_surfacePlaceholder; }
    DataModel::IConstAction& GetActionPlaceholder() override { return m_actionPlaceholder; }

    System::ITimerProvider* GetTimerProvider() const override { return m_timers; }
    System::IThreadInvoker* GetThreadInvoker() const override { return m_invoker; }

    IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory) override;
    IAppScriptEngine* GetScriptEngine() override;
    IAppScriptEngine* PeekScriptEngine() const override { return m_scriptEngine; }

    const std::shared_ptr<Core::CSkinActivity>& GetSkinActivity() const override { return m_skinActivity; }
    void SetSkinActivity(std::shared_ptr<Core::CSkinActivity> skin) override { m_skinActivity = std::move(skin); }

    void SaveState(CModelState& state) const override;
    void LoadState(const CModelState& state, bool incremental) override;

#define VELTO_SKIN_MODEL_OVERRIDE_FORM(Name, Object, Kind, Form)                                             \
    bool Name(const char* id, Object* object, Refs refs, Owned owned) override;
    VELTO_SKIN_MODEL_CAPTURE_FORMS(VELTO_SKIN_MODEL_OVERRIDE_FORM)
#undef VELTO_SKIN_MODEL_OVERRIDE_FORM

    bool AddAction(const char* id, DataModel::IConstAction* object, Refs refs, Owned owned) override;
    bool AddWrappedAction(const char* id, DataModel::IConstActionWrapper* object, Refs refs,
                          Owned owned) override;
    bool AddConstCollection(const char* id, DataModel::IConstCollection* object, Refs refs,
                            Owned owned) override;
    bool AddCollection(const char* id, DataModel::ICollection* object, Refs refs, Owned owned) override;
    bool AddEventProvider(const char* id, Core::IEventProvider* object, Refs refs, Owned owned) override;
    bool AddObjectsGroup(const char* id, DataModel::IObjectsGroup* object, Refs refs, Owned owned) override;
    bool AddConstObjectsGroup(const char* id, DataModel::IConstObjectsGroup* object, Refs refs,
                              Owned owned) override;

    void AddLink(DataModel::IDisconnectAndPause* link, Owned owned) override;
    void AddDisconnectable(Core::IDisconnect* object, Owned owned) override;
    void RemoveDisconnectable(Core::IDisconnect* object) override;
    void AddBinding(ISkinDynamicObjectsDictionary& dictionary, Runtime::IDynamicObject* entry,
                    Core::IDisconnect* dependent, std::function<void()> release) override;
    void TakeOwnership(Core::IDestroy* object) override;

    CSkinModelExposure& GetReferencedIds() override { return m_referencedIds; }
    CSkinModelExposure& GetExposedIds() override { return m_exposedIds; }

    void EnableProxyUpdates(bool enable) override;
    void UpdateProxyValues() override;

    bool AddPersistentObject(const char* id, Runtime::IDynamicObject* entry, bool tracked) override;
    bool AddExposedObject(const char* id, Runtime::IDynamicObject* entry) override;

    ISkinDynamicObjectsDictionary& GetExposedObjects() override { return m_exposed; }
    const IConstSkinDynamicObjectsDictionary& GetExposedObjects() const override { return m_exposed; }
    ISkinDynamicObjectsDictionary& GetPersistentObjects() override { return m_persistent; }
    const IConstSkinDynamicObjectsDictionary& GetPersistentObjects() const override { return m_persistent; }
    ISkinDynamicObjectsDictionary& GetObjects() override { return m_objects; }
    const IConstSkinDynamicObjectsDictionary& GetObjects() const override { return m_objects; }

    void RemoveObject(const char* id) override;

    Core::IEventProvider& GetPersistentChangeEvent() override { return m_persistentChanged; }
    Core::IEventProvider& GetTrackedChangeEvent() override { return m_trackedChanged; }

    // Disables the model and disconnects every link, disconnectable and owned wrapper; the
    // dictionaries keep their entries.
    void DisconnectObjects();
    // Disconnects, empties the dictionaries and both identifier sets, then deletes the owned
    // objects newest first.
    void Clear();

    bool IsEnabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override;
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }
    Core::IEventProvider& GetEnabledChangedEvent() { return m_enabledChanged; }

    std::size_t GetOwnedCount() const { return m_owned.size(); }
    std::size_t GetLinkCount() const;
    std::size_t GetDisconnectableCount() const;
    std::size_t GetProxyCount() const { return m_proxies.size(); }
    std::size_t GetBindingCount() const { return m_bindings.size(); }

private:
    // What one registration hands to the steps every registration shares: how to make its entry,
    // its companions (none when empty) and properties, and the roles its object plays.
    struct SRegistration
    {
        std::function<Runtime::CDynamicObject*()> makeEntry;
        std::function<bool()> addCompanions;
        std::function<bool()> publish;
        Core::IDestroy* ownership = nullptr;
        Core::IDisconnect* disconnectable = nullptr;
        DataModel::IProxyValueUpdate* proxy = nullptr;
        bool timerProxy = false;
    };
    // The entry when referenced, companions, ownership, properties, then the lists of
    // disconnectables or proxies.
    bool Register(const char* id, const SRegistration& registration, Refs refs);
    // One capture registration form: which of the roles above the object plays follows from its form.
    template <class Forms, ECaptureForm Form, class Object>
    bool RegisterForm(const char* id, Object* object, Refs refs, Owned owned);
    // An object entered under the interfaces given; disconnected with the model when it can be.
    template <class... Members, class Object, class Publish>
    bool RegisterSimple(const char* id, Object* object, Refs refs, Owned owned, Publish publish);

    // Companions (".info", ".x_info"...) and properties, by kind.
    bool AddInfoCompanion(const std::string& id, const DataModel::Objects::IConstParamInfo& info, Refs refs);
    bool AddCompanions(const char* id, const DataModel::IConstCaptureParam& object, Refs refs);
    bool AddCompanions(const char* id, const DataModel::IConstCaptureCurve& object, Refs refs);
    bool AddCompanions(const char* id, const DataModel::IConstCaptureSurface& object, Refs refs);
    bool AddCompanions(const char*, const DataModel::IConstCaptureString&, Refs) { return true; }
    bool AddCompanions(const char*, const DataModel::IConstCaptureCustomProperty&, Refs) { return true; }

    bool PublishProperties(const char* id, DataModel::IConstCaptureParam& object, bool writableInfo,
                           Refs refs);
    bool PublishProperties(const char* id, DataModel::IConstCaptureString& object, bool, Refs refs);
    bool PublishProperties(const char* id, DataModel::IConstCaptureCurve& object, bool, Refs refs);
    bool PublishProperties(const char* id, DataModel::IConstCaptureSurface& object, bool, Refs refs);
    bool PublishProperties(const char* id, DataModel::IConstCaptureCustomProperty& object, bool, Refs refs);
    bool PublishActionProperties(const char* id, DataModel::IConstAction& action, Refs refs);
    bool ExposeValueChangedEvent(const std::string& id, const Core::IValueChangedEventProvider& object,
                                 Refs refs);
    bool ExposeCapturing(const std::string& id, const Core::IConstCapture& object, Refs refs);

    // Describes and enters a derived property object; on a taken identifier discards it and answers
    // false, otherwise hands it (and its helpers) to the model and exposes its ".value_changed".
    template <class W, class Description>
    bool RegisterDerived(const std::string& id, W* wrapper, const Description& description, Refs refs,
                         Core::IDestroy* helper = nullptr);

    Core::IEventProvider* FindChangeEvent(Runtime::IDynamicObject* entry) const;
    void DetachPersistentListeners(Runtime::IDynamicObject* entry);
    void DisconnectOwnedUnlisted();
    // An entry left a dictionary that something of this model is bound to.
    void OnBoundEntryLeaving(ISkinDynamicObjectsDictionary& dictionary, Runtime::IDynamicObject* entry);
    void ForgetDependent(Core::IDisconnect* dependent);
    void ForgetBindings();
    void OnPersistentChanged() { m_persistentChanged.Notify(); }
    void OnTrackedChanged() { m_trackedChanged.Notify(); }

    // A dependent dropped while these lists are walked leaves a null behind; walks skip nulls.
    std::vector<DataModel::IDisconnectAndPause*> m_links;
    std::vector<Core::IDisconnect*> m_disconnectables;
    std::vector<DataModel::IProxyValueUpdate*> m_proxies;
    std::list<Core::IDestroy*> m_owned; // newest first
    // Owned objects with a disconnect that no list holds (their registration failed or was not
    // referenced): disconnected before anything owned is deleted.
    std::vector<Core::IDisconnect*> m_ownedUnlisted;

    DataModel::Objects::CCaptureParam m_paramPlaceholder;
    DataModel::Objects::CCaptureCurve m_curvePlaceholder;
    DataModel::Objects::CCaptureSurface m_surfacePlaceholder;
    DataModel::Objects::CCaptureString m_stringPlaceholder;
    DataModel::CAction m_actionPlaceholder;

    System::ITimerProvider* m_timers;
    System::IThreadInvoker* m_invoker;

    CDynamicObjectsDictionary m_persistent;
    CDynamicObjectsDictionary m_exposed;
    CDynamicObjectsDictionary m_objects;

    Core::CCharString m_name;

    Core::CEventProvider m_trackedChanged;
    Core::CEventProvider m_persistentChanged;
    Core::CEventProvider m_enabledChanged;
    Core::TCommand<CSkinModel> m_persistentListener{this, &CSkinModel::OnPersistentChanged};
    Core::TCommand<CSkinModel> m_trackedListener{this, &CSkinModel::OnTrackedChanged};

    bool m_enabled = false;

    CSkinModelExposure m_referencedIds;
    CSkinModelExposure m_exposedIds;

    IAppScriptEngineFactory* m_scriptEngineFactory = nullptr;
    IAppScriptEngine* m_scriptEngine = nullptr;
    std::shared_ptr<Core::CSkinActivity> m_skinActivity;

    struct CBinding
    {
        ISkinDynamicObjectsDictionary* dictionary;
        Runtime::IDynamicObject* entry;
        Core::IDisconnect* dependent;
        std::function<void()> release;
    };
    class CDictionaryWatch; // listens to the removals of one dictionary
    std::vector<CBinding> m_bindings;
    std::vector<std::unique_ptr<CDictionaryWatch>> m_watches;
};

} // namespace Velto::AppEngine
