#pragma once

// Deferred binding of a skin element to a model object: the element queues one of these while the
// document is read, and the model factory runs it once every object exists ("Linking objects...").
// Executing looks the identifier up (FindTypedObject, reporting failures) and, when the object is
// found with the wanted interface, hands it to one operation of the target; the answer says
// whether it was. The command owns its copy of the identifier, nothing else.
//
// After a successful run the command also tells what it bound (IConnectBinding): the entry it
// found, and what the target must do when that entry leaves the dictionary, for the object may
// be destroyed next (the object of a collection item whose count went down). By default the
// target is disconnected whole; a target that can drop one object (a multiple link) is given that
// operation with SetRelease.
//
//     new TConnectCommand<CCaptureParamLink, IConstCaptureParam>(
//         &dictionary, link, &CCaptureParamLink::SetSource, "gain");
//
// Threads: the thread that builds the skin.

#include "core/Command.h"
#include "datamodel/ControlInterfaces.h"
#include "datamodel/wrappers/TypedObjectLookup.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>

namespace Velto::AppEngine
{

namespace ConnectDetail
{

inline char* CopyText(const char* text)
{
    return text != nullptr ? strdup(text) : nullptr;
}

// The disconnect of a target that has one; null otherwise.
template <class Target> Core::IDisconnect* AsDisconnect(Target* target)
{
    if constexpr (std::is_convertible_v<Target*, Core::IDisconnect*>)
        return target;
    else
        return nullptr;
}

} // namespace ConnectDetail

// What a connect command that ran bound: the entry found and how its target lets go of the
// object. A null entry means nothing is bound (not run, refused, or nothing can let go).
class IConnectBinding
{
public:
    struct CBinding
    {
        Runtime::IDynamicObject* entry = nullptr;
        // Disconnected whole when release is empty.
        Core::IDisconnect* dependent = nullptr;
        // Drops only the bound object; the target stays connected to the others.
        std::function<void()> release;
    };

    virtual CBinding GetBinding() const = 0;

protected:
    ~IConnectBinding() = default;
};

// The operation is a member of Target or of one of its bases; its result, if any, is ignored.
template <class Target, class Source, class Argument>
class TBasicConnectCommand : public virtual Core::TIReturnCommand<bool>, public IConnectBinding
{
public:
    template <class Operation>
    TBasicConnectCommand(ISkinDynamicObjectsDictionary* dictionary, Target* target, Operation operation,
                         const char* identifier)
        : m_dictionary(dictionary), m_target(target),
          m_operation([operation](Target& receiver, Argument object) { (receiver.*operation)(object); }),
          m_identifier(ConnectDetail::CopyText(identifier))
    {
    }
    ~TBasicConnectCommand() override { std::free(m_identifier); }

    TBasicConnectCommand(const TBasicConnectCommand&) = delete;
    TBasicConnectCommand& operator=(const TBasicConnectCommand&) = delete;

    bool Execute() override
    {
        Source* object =
            m_dictionary != nullptr ? FindTypedObject<Source>(*m_dictionary, m_identifier, true) : nullptr;
        if (object == nullptr || m_target == nullptr)
            return false;
        if constexpr (std::is_pointer_v<Argument>)
            m_operation(*m_target, object);
        else
            m_operation(*m_target, *object);
        m_bound = object;
        m_boundEntry = m_dictionary->FindObject(m_identifier);
        return true;
    }

    // What drops the bound object from the target instead of disconnecting it: a member taking
    // the object (RemoveSource), or any callable taking the target and the object.
    template <class Operation> void SetRelease(Operation operation)
    {
        if constexpr (std::is_member_function_pointer_v<Operation>)
            m_release = [operation](Target& receiver, Source* object) { (receiver.*operation)(object); };
        else
            m_release = std::move(operation);
    }

    CBinding GetBinding() const override
    {
        CBinding binding;
        if (m_bound == nullptr)
            return binding;
        if (m_release)
        {
            binding.release = [release = m_release, target = m_target, object = m_bound]
            { release(*target, object); };
        }
        else
        {
            binding.dependent = ConnectDetail::AsDisconnect(m_target);
            if (binding.dependent == nullptr)
                return binding; // nothing can let go: as before
        }
        binding.entry = m_boundEntry;
        return binding;
    }

    const char* GetIdentifier() const { return m_identifier; }

protected:
    ISkinDynamicObjectsDictionary* m_dictionary;
    Target* m_target;
    std::function<void(Target&, Argument)> m_operation; // its result, if any, is dropped
    std::function<void(Target&, Source*)> m_release;
    char* m_identifier;
    Source* m_bound = nullptr;
    Runtime::IDynamicObject* m_boundEntry = nullptr;
};

// Hands the object over as a pointer.
template <class Target, class Source>
class TConnectCommand : public TBasicConnectCommand<Target, Source, Source*>
{
public:
    using TBasicConnectCommand<Target, Source, Source*>::TBasicConnectCommand;
};

// Hands the object over by reference.
template <class Target, class Source>
class TConnectByRefCommand : public TBasicConnectCommand<Target, Source, Source&>
{
public:
    using TBasicConnectCommand<Target, Source, Source&>::TBasicConnectCommand;
};

} // namespace Velto::AppEngine
