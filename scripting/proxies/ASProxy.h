#pragma once

// Scripts never hold model objects. Every segment of a skin's script object tree gets a small
// proxy placed in a proxy block; AngelScript knows each proxy as a reference type of namespace "Vt"
// and every script operation goes through it to the model object.
//
// A block owns the memory of its proxies and one reference count shared by all of them: a script
// handle to any proxy keeps the whole block alive. Disconnecting a proxy makes it forget its model
// object; a script that uses it afterwards meets the exception "Dead object access" and a neutral
// result, never the freed object.
//
// What a script puts into a model object through a proxy (a text, a function, its callbacks) lives
// outside the script heap, where the memory budget of the skin does not see it: each proxy bounds
// it and charges it to that budget (CASModelCharge), and a script that asks for more than fits
// meets "Script exceeded its memory budget" and leaves the object as it was.
//
// Threads: the thread that runs the scripts and drives the skin model; counts are plain integers.

#include <angelscript.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace Velto::Runtime
{
class IDynamicObject;
}

namespace Velto::AngelScriptEngine
{
class CScriptMemoryBudget;
}

namespace Velto::AppEngineAngelScript
{

class CASProxyBase;

// What a proxy holds charged to the budget of the skin whose script put a value into its model
// object. The model object may change the value afterwards; the charge stands for what the script
// put there last, until the proxy puts another value or is disconnected.
class CASModelCharge
{
public:
    CASModelCharge() = default;
    ~CASModelCharge() { Clear(); }
    CASModelCharge(const CASModelCharge&) = delete;
    CASModelCharge& operator=(const CASModelCharge&) = delete;

    // Holds `bytes` and `units` (ScriptMemory.h: references the script library counts) in place
    // of what was held, charged to the budget of the running script; false, with the script's
    // exception set and the charge as it was, when they do not fit.
    bool Replace(std::size_t bytes, std::size_t units = 0);
    void Clear();
    std::size_t GetBytes() const { return m_bytes; }

private:
    AngelScriptEngine::CScriptMemoryBudget* m_budget = nullptr; // one reference while bytes are held
    std::size_t m_bytes = 0;
    std::size_t m_units = 0;
};

// Ends the running script with "Script exceeded its memory budget"; answers false.
bool RefuseForMemory();

// Whether `bytes` more would fit in the budget of the running script now (nothing is charged).
bool FitsInBudget(std::size_t bytes);

class CASProxyBlock
{
public:
    // Count 1, the creator's reference; no memory for size 0.
    explicit CASProxyBlock(int size);

    CASProxyBlock(const CASProxyBlock&) = delete;
    CASProxyBlock& operator=(const CASProxyBlock&) = delete;

    void AddRef() { ++m_refs; }
    // At 0 the proxies are disconnected and destroyed and the block deleted.
    void Release();
    int GetRefCount() const { return m_refs; }

    void DisconnectAll();
    // Memory + offset; null without memory.
    void* GetAt(int offset) const;
    int GetSize() const { return m_size; }
    // Whether a proxy of `size` bytes fits at `offset`.
    bool Fits(int offset, int size) const { return m_memory && offset >= 0 && size >= 0 && offset + size <= m_size; }
    void MarkBound() { m_bound = true; }
    bool IsBound() const { return m_bound; }

    // Called by CASProxyBase's constructor.
    void Add(CASProxyBase* proxy) { m_proxies.push_back(proxy); }
    const std::vector<CASProxyBase*>& GetProxies() const { return m_proxies; }

    // Constructs a proxy in place, or answers null when it would not fit in the block.
    template <class P, class... Args> P* Construct(int offset, Args&&... args)
    {
        if (!Fits(offset, static_cast<int>(sizeof(P))))
            return nullptr;
        return new (GetAt(offset)) P(*this, static_cast<Args&&>(args)...);
    }

private:
    ~CASProxyBlock();

    std::vector<CASProxyBase*> m_proxies; // in construction order; memory is the block's
    int m_refs = 1;
    int m_size;
    std::unique_ptr<std::max_align_t[]> m_memory;
    bool m_bound = false;
};

class CASProxyBase
{
public:
    static constexpr int kKind = 0;

    // Appends itself to the block. The source is the dictionary object the proxy stands for.
    CASProxyBase(CASProxyBlock& block, Runtime::IDynamicObject* source, int kind = kKind);
    CASProxyBase(const CASProxyBase&) = delete;
    CASProxyBase& operator=(const CASProxyBase&) = delete;

    // Forgets the model object.
    virtual void Disconnect() { m_source = nullptr; }
    // Run in place: the memory belongs to the block.
    virtual ~CASProxyBase() = default;

    int GetKind() const { return m_kind; }
    CASProxyBlock* GetBlock() const { return m_block; }
    Runtime::IDynamicObject* GetSource() const { return m_source; }

    // Script behaviours: the block counts for every proxy in it.
    void AddRef() { m_block->AddRef(); }
    void Release() { m_block->Release(); }
    // An implicit conversion: the same proxy as another type, with a reference for the handle.
    CASProxyBase* Cast()
    {
        AddRef();
        return this;
    }

    // Registers "Object" (or a composite class of kind 0 under `name`) in namespace "Vt".
    static bool RegisterScriptType(AngelScript::asIScriptEngine* engine, const char* name);

protected:
    // Sets "Dead object access" on the running script when `alive` is false; answers `alive`.
    static bool CheckAlive(bool alive);

private:
    int m_kind;
    CASProxyBlock* m_block; // not owned
    Runtime::IDynamicObject* m_source; // not owned
};

// Makes "Vt" the engine's default namespace while it lives; the one before comes back after.
class CASNamespaceScope
{
public:
    explicit CASNamespaceScope(AngelScript::asIScriptEngine& engine);
    ~CASNamespaceScope();
    CASNamespaceScope(const CASNamespaceScope&) = delete;
    CASNamespaceScope& operator=(const CASNamespaceScope&) = delete;

private:
    AngelScript::asIScriptEngine& m_engine;
    std::string m_previous;
};

// The common part of every registration: reference type, ADDREF/RELEASE, "Object@ opImplCast()".
// Sets the default namespace to "Vt" while it lives.
class CASTypeRegistration
{
public:
    CASTypeRegistration(AngelScript::asIScriptEngine* engine, const char* name);
    CASTypeRegistration(const CASTypeRegistration&) = delete;
    CASTypeRegistration& operator=(const CASTypeRegistration&) = delete;

    // Registers a method on the type; ignores a refusal.
    void Method(const char* declaration, const AngelScript::asSFuncPtr& function);
    // The same for a method of the generic calling convention (one that returns a value type: it
    // hands the value over through the generic interface, which copies it into the script's place).
    void GenericMethod(const char* declaration, AngelScript::asGENFUNC_t function);
    // "<target>@ opImplCast()" answering the same proxy.
    void CastTo(const char* target);

private:
    AngelScript::asIScriptEngine* m_engine;
    const char* m_name;
    CASNamespaceScope m_namespace;
};

} // namespace Velto::AppEngineAngelScript
