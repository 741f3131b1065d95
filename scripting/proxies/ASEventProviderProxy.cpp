#include "scripting/proxies/ASEventProviderProxy.h"

#include "core/EventProvider.h"
#include "scripting/engine/ASEngine.h"

#include <cstring>
#include <optional>
#include <string>

namespace Velto::AppEngineAngelScript
{

using namespace AngelScript;

namespace
{

// Callbacks are told apart by declaration; a delegate by the method it calls.
std::string KeyOf(asIScriptFunction* callback)
{
    asIScriptFunction* function = callback->GetDelegateFunction();
    if (function == nullptr)
        function = callback;
    const char* declaration = function->GetDeclaration(true, true, true);
    return declaration != nullptr ? declaration : "";
}

// A run's own text (a command's, exec()'s) is compiled as a function outside the module, named
// _LocalScript_ by the engine, and an anonymous function made in it is no function of the module
// either: the script library aborts the process when the last reference to such a function goes
// while its module lives. Only functions the module keeps may outlive the run as callbacks.
bool IsKeptByTheModule(asIScriptFunction* callback)
{
    asIScriptFunction* function = callback->GetDelegateFunction();
    if (function == nullptr)
        function = callback;
    const char* name = function->GetName();
    return name == nullptr || name[0] != '$' || std::strstr(name, " _LocalScript_(") == nullptr;
}

} // namespace

CASEventProviderProxy::CASEventProviderProxy(CASProxyBlock& block, Runtime::IDynamicObject* source,
                                             Core::IEventProvider* provider)
    : CASProxyBase(block, source, kKind), m_provider(provider)
{
}

CASEventProviderProxy::~CASEventProviderProxy()
{
    ReleaseCallbacks();
}

void CASEventProviderProxy::ReleaseCallbacks()
{
    if (!m_callbacks.empty() && m_provider != nullptr)
        m_provider->DetachListener(&m_notify);
    std::vector<asIScriptFunction*> callbacks;
    callbacks.swap(m_callbacks);
    m_keys.clear();
    for (asIScriptFunction* callback : callbacks)
        callback->Release();
    m_charge.Clear();
}

std::size_t CASEventProviderProxy::CallbacksBytes() const
{
    std::size_t bytes = 0;
    for (const std::string& key : m_keys)
        bytes += sizeof(std::string) + key.capacity() + 1 + 2 * sizeof(asIScriptFunction*);
    return bytes;
}

void CASEventProviderProxy::Disconnect()
{
    ReleaseCallbacks();
    m_provider = nullptr;
    CASProxyBase::Disconnect();
}

CASEventProviderProxy& CASEventProviderProxy::AddCallback(asIScriptFunction* callback)
{
    if (CheckAlive(m_provider != nullptr) && callback != nullptr)
    {
        if (!IsKeptByTheModule(callback))
        {
            if (asIScriptContext* context = asGetActiveContext())
                context->SetException("Callback is not a function of the script module");
        }
        else if (m_callbacks.size() >= static_cast<std::size_t>(kMaxCallbacks))
        {
            RefuseForMemory();
        }
        else
        {
            m_keys.push_back(KeyOf(callback));
            if (!m_charge.Replace(CallbacksBytes(), m_keys.size()))
            {
                m_keys.pop_back();
            }
            else
            {
                callback->AddRef();
                m_callbacks.push_back(callback);
                if (m_callbacks.size() == 1)
                    m_provider->AddListener(m_notify);
            }
        }
    }
    if (callback != nullptr)
        callback->Release();
    return *this;
}

CASEventProviderProxy& CASEventProviderProxy::RemoveCallback(asIScriptFunction* callback)
{
    if (CheckAlive(m_provider != nullptr) && callback != nullptr)
    {
        const std::string key = KeyOf(callback);
        for (std::size_t i = m_keys.size(); i-- > 0;)
        {
            if (m_keys[i] == key)
            {
                asIScriptFunction* removed = m_callbacks[i];
                m_callbacks.erase(m_callbacks.begin() + static_cast<std::ptrdiff_t>(i));
                m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
                removed->Release();
                m_charge.Replace(CallbacksBytes(), m_keys.size());
                break;
            }
        }
        if (m_callbacks.empty())
            m_provider->DetachListener(&m_notify);
    }
    if (callback != nullptr)
        callback->Release();
    return *this;
}

void CASEventProviderProxy::Notify()
{
    if (m_callbacks.empty())
        return;
    // A callback may remove callbacks or have the skin disconnected: run over a held copy, and
    // keep this proxy's block alive until the last one returns.
    CASProxyBlock* block = GetBlock();
    block->AddRef();
    // The callbacks are this engine's: it stays until they are let go, whatever they ran.
    asIScriptEngine* own = m_callbacks.front()->GetEngine();
    auto* wrapper = own != nullptr ? static_cast<AngelScriptEngine::CASEngine*>(
                                         own->GetUserData(AngelScriptEngine::CASEngine::kUserDataType))
                                   : nullptr;
    std::optional<AngelScriptEngine::CASEngine::CRunHold> hold;
    if (wrapper != nullptr)
        hold.emplace(*wrapper);
    std::vector<asIScriptFunction*> callbacks;
    callbacks.swap(m_spare);
    callbacks.assign(m_callbacks.begin(), m_callbacks.end());
    for (asIScriptFunction* callback : callbacks)
        callback->AddRef();
    for (asIScriptFunction* callback : callbacks)
        if (wrapper != nullptr && callback->GetEngine() == own)
            wrapper->ExecuteFunction(callback);
    for (asIScriptFunction* callback : callbacks)
        callback->Release();
    callbacks.clear();
    m_spare.swap(callbacks);
    block->Release();
}

bool CASEventProviderProxy::RegisterScriptType(asIScriptEngine* engine, const char* name)
{
    if (engine == nullptr)
        return false;
    {
        // The function type once per engine: a refused registration would break the engine's configuration.
        CASTypeRegistration r(engine, name != nullptr ? name : "Event");
        if (engine->GetTypeInfoByName("CallbackFunc") == nullptr)
            engine->RegisterFuncdef("void CallbackFunc()");
        r.Method("Event& opAddAssign(CallbackFunc@ cb)", asMETHOD(CASEventProviderProxy, AddCallback));
        r.Method("Event& opSubAssign(CallbackFunc@ cb)", asMETHOD(CASEventProviderProxy, RemoveCallback));
        if (name != nullptr)
            r.CastTo("Event");
    }
    return true;
}

} // namespace Velto::AppEngineAngelScript
