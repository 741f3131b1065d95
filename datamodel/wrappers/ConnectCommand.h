#pragma once

// Deferred binding of a skin element to a model object: the element queues one of these while the
// document is read, and the model factory runs it once every object exists ("Linking objects...").
// Executing looks the identifier up (FindTypedObject, reporting failures) and, when the object is
// found with the wanted interface, hands it to one operation of the target; the answer says
// whether it was. The command owns its copy of the identifier, nothing else.
//
//     new TConnectCommand<CCaptureParamLink, IConstCaptureParam>(
//         &dictionary, link, &CCaptureParamLink::SetSource, "gain");
//
// Threads: the thread that builds the skin.

#include "core/Command.h"
#include "datamodel/wrappers/TypedObjectLookup.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace Velto::AppEngine
{

namespace ConnectDetail
{

inline char* CopyText(const char* text)
{
    return text != nullptr ? strdup(text) : nullptr;
}

} // namespace ConnectDetail

// The operation is a member of Target or of one of its bases; its result, if any, is ignored.
template <class Target, class Source, class Argument>
class TBasicConnectCommand : public virtual Core::TIReturnCommand<bool>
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
        return true;
    }

    const char* GetIdentifier() const { return m_identifier; }

protected:
    ISkinDynamicObjectsDictionary* m_dictionary;
    Target* m_target;
    std::function<void(Target&, Argument)> m_operation; // its result, if any, is dropped
    char* m_identifier;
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
