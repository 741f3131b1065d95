#pragma once

// One element name registered for an application's widgets: in the pre-parse pass each element
// makes a short-lived widget that records the model objects it will look up; in the build pass it
// makes the widget that stays, hosts it in a CCustomWidgetWrapper and queues its connection for
// the linking pass. The skin model disconnects the widget when the skin is unloaded.
//
// Threads: the GUI thread that loads the skin.

#include "appengine/factory/CustomActionType.h"
#include "appengine/ui/CustomWidgetInterfaces.h"
#include "core/Command.h"

#include <string>

namespace Velto::AppEngine
{

class CCustomWidgetWrapper;
class CSkinModelFactory;
class CSkinParser;
class CSkinUIElementsHandler;

// The pre-parse connection: every identifier looked up is recorded as referenced; nothing is found.
class CPreProGuiConnect final : public IAppGuiConnect
{
public:
    CPreProGuiConnect(CSkinModelFactory& modelFactory, IAppGuiNotifier& notifier)
        : m_model(modelFactory), m_notifier(notifier)
    {
    }
    Runtime::IDynamicObject* FindObject(const char* id) override { return m_model.FindObject(id); }
    System::IThreadInvoker* GetThreadInvoker() override { return m_model.GetThreadInvoker(); }
    System::ITimerProvider* GetTimerProvider() override { return m_model.GetTimerProvider(); }
    IAppGuiNotifier& GetGuiNotifier() override { return m_notifier; }

private:
    CPreProAppModel m_model;
    IAppGuiNotifier& m_notifier;
};

// The linking connection: identifiers resolve in the model the skin's identifiers refer to.
class CLinkGuiConnect final : public IAppGuiConnect
{
public:
    CLinkGuiConnect(CSkinModelFactory& modelFactory, IAppGuiNotifier& notifier)
        : m_model(modelFactory), m_notifier(notifier)
    {
    }
    Runtime::IDynamicObject* FindObject(const char* id) override { return m_model.FindObject(id); }
    System::IThreadInvoker* GetThreadInvoker() override { return m_model.GetThreadInvoker(); }
    System::ITimerProvider* GetTimerProvider() override { return m_model.GetTimerProvider(); }
    IAppGuiNotifier& GetGuiNotifier() override { return m_notifier; }

private:
    CLinkAppModel m_model;
    IAppGuiNotifier& m_notifier;
};

// Connects one wrapped widget with the factory's message log as its context meanwhile.
class CCustomWidgetConnect final : public Core::TIReturnCommand<bool>
{
public:
    CCustomWidgetConnect(CSkinModelFactory& modelFactory, CCustomWidgetWrapper& wrapper)
        : m_modelFactory(modelFactory), m_wrapper(wrapper)
    {
    }
    bool Execute() override;

private:
    CSkinModelFactory& m_modelFactory;
    CCustomWidgetWrapper& m_wrapper;
};

class CCustomWidgetParser
{
public:
    // The factory is deleted with the entry when owned.
    CCustomWidgetParser(const char* elementName, const ICustomWidgetFactory* factory, bool owned);
    ~CCustomWidgetParser();
    CCustomWidgetParser(const CCustomWidgetParser&) = delete;
    CCustomWidgetParser& operator=(const CCustomWidgetParser&) = delete;

    // Registers the build-pass start and the common widget end on the handler's parser.
    void RegisterBuildHandlers(CSkinUIElementsHandler& handler);
    void RegisterPreParseHandler(CSkinUIElementsHandler& handler);

    bool StartElement(const Containers::IConstNamedAttributes& attributes);
    bool Build(const Containers::IConstNamedAttributes& attributes);
    bool PreParseElement(const Containers::IConstNamedAttributes& attributes);

    const std::string& GetElementName() const { return m_name; }
    const ICustomWidgetFactory* GetFactory() const { return m_factory; }

private:
    const ICustomWidgetFactory* m_factory;
    bool m_owned;
    CSkinUIElementsHandler* m_handler = nullptr; // borrowed, set by the registrations
    std::string m_name;
};

} // namespace Velto::AppEngine
