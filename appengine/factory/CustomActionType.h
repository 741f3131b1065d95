#pragma once

// One registered custom action type of a skin model factory, and the views of the skin model that
// its actions connect through. In the pre-parse pass the type builds a throw-away action and lets
// it look up its identifiers through CPreProAppModel, which records each as referenced; in the
// build pass it builds the action, wraps it as a model action under the element's "id" (only when
// the skin refers to that identifier) and queues a CCustomActionConnect, which the factory runs in
// its linking pass to connect the action through CLinkAppModel.
//
// Threads: the thread that loads the skin.

#include "appengine/factory/CustomActionFactory.h"
#include "core/CharString.h"
#include "core/Command.h"

namespace Velto::AppEngine
{

class CSkinModelFactory;

class CCustomActionType
{
public:
    // The factory is deleted with the entry when owned.
    CCustomActionType(CSkinModelFactory* modelFactory, const char* typeName, ICustomActionFactory* factory,
                      bool owned);
    ~CCustomActionType();
    CCustomActionType(const CCustomActionType&) = delete;
    CCustomActionType& operator=(const CCustomActionType&) = delete;

    // Build pass. False when the factory builds nothing or the element has no "id".
    bool CreateAction(const Containers::IConstNamedAttributes& attributes);
    // Pre-parse pass: records the identifiers the action would look up. False when the factory
    // builds nothing.
    bool CollectReferences(const Containers::IConstNamedAttributes& attributes);

    const char* GetTypeName() const { return m_typeName.GetString(); }
    ICustomActionFactory* GetFactory() const { return m_factory; }

private:
    Core::CCharString m_typeName;
    ICustomActionFactory* m_factory;
    bool m_owned;
    CSkinModelFactory* m_modelFactory; // not owned
};

// Records every identifier looked up as referenced; finds nothing.
class CPreProAppModel : public IAppModelConnect
{
public:
    explicit CPreProAppModel(CSkinModelFactory& modelFactory) : m_modelFactory(modelFactory) {}
    Runtime::IDynamicObject* FindObject(const char* id) override;
    System::IThreadInvoker* GetThreadInvoker() override;
    System::ITimerProvider* GetTimerProvider() override;

protected:
    CSkinModelFactory& m_modelFactory;
};

// Resolves identifiers in the model the skin's identifiers refer to.
class CLinkAppModel : public IAppModelConnect
{
public:
    explicit CLinkAppModel(CSkinModelFactory& modelFactory) : m_modelFactory(modelFactory) {}
    Runtime::IDynamicObject* FindObject(const char* id) override;
    System::IThreadInvoker* GetThreadInvoker() override;
    System::ITimerProvider* GetTimerProvider() override;

protected:
    CSkinModelFactory& m_modelFactory;
};

// Connects one action (owned by its wrapper) with the factory's message log set meanwhile.
class CCustomActionConnect : public Core::TIReturnCommand<bool>
{
public:
    CCustomActionConnect(CSkinModelFactory& modelFactory, ICustomAction& action)
        : m_modelFactory(modelFactory), m_action(action)
    {
    }
    bool Execute() override;

private:
    CSkinModelFactory& m_modelFactory;
    ICustomAction& m_action;
};

} // namespace Velto::AppEngine
