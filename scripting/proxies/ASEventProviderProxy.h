#pragma once

// The proxy of an event: scripts add and remove callbacks with += and -=. Callbacks run whenever
// the event is notified: nested in the script that caused the notification, or, for a change that
// comes from elsewhere (a user gesture, a timer), in a run of their own. The callbacks an event
// keeps are bounded in number and charged to the skin's memory budget: a script that adds one at
// every tick would otherwise grow the list for the whole session.

#include "core/Command.h"
#include "scripting/proxies/ASProxy.h"

#include <string>
#include <vector>

namespace Velto::Core
{
class IEventProvider;
}

namespace Velto::AppEngineAngelScript
{

class CASEventProviderProxy : public CASProxyBase
{
public:
    static constexpr int kKind = 11;
    // Callbacks one event keeps at most.
    static constexpr int kMaxCallbacks = 1024;

    CASEventProviderProxy(CASProxyBlock& block, Runtime::IDynamicObject* source, Core::IEventProvider* provider);
    ~CASEventProviderProxy() override;

    void Disconnect() override;

    CASEventProviderProxy& AddCallback(AngelScript::asIScriptFunction* callback);
    CASEventProviderProxy& RemoveCallback(AngelScript::asIScriptFunction* callback);
    int GetCallbackCount() const { return static_cast<int>(m_callbacks.size()); }

    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

private:
    void Notify();
    void ReleaseCallbacks();
    // What the callbacks kept take: their handles and keys, twice (a notification copies them).
    std::size_t CallbacksBytes() const;

    Core::IEventProvider* m_provider; // not owned; null once disconnected
    Core::TCommand<CASEventProviderProxy> m_notify{this, &CASEventProviderProxy::Notify};
    std::vector<AngelScript::asIScriptFunction*> m_callbacks; // one reference each
    std::vector<std::string> m_keys; // what tells each callback apart, made once when it is added
    // The room a notification copies the callbacks into, kept between notifications; a nested
    // notification finds it taken and makes its own.
    std::vector<AngelScript::asIScriptFunction*> m_spare;
    CASModelCharge m_charge;
};

} // namespace Velto::AppEngineAngelScript
