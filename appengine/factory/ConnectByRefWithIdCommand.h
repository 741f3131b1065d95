#pragma once

// A deferred binding that also names the object it hands over: the target operation receives the
// alias when one was given, else the identifier, then the object. Formulas bind their inputs this
// way (the name is the input's), groups their members (the name is the member's alias).
//
// Threads: the thread that builds the skin.

#include "datamodel/wrappers/ConnectCommand.h"

namespace Velto::AppEngine
{

template <class Target, class Source>
class TConnectByRefWithIdCommand : public virtual Core::TIReturnCommand<bool>
{
public:
    // The operation is a member of Target or of one of its bases taking (name, Source&); its
    // result, if any, is ignored. Identifier and alias are copied (null stays null).
    template <class Operation>
    TConnectByRefWithIdCommand(ISkinDynamicObjectsDictionary* dictionary, Target* target, Operation operation,
                               const char* identifier, const char* alias = nullptr)
        : m_dictionary(dictionary), m_target(target),
          m_operation([operation](Target& receiver, const char* name, Source& object)
                      { (receiver.*operation)(name, object); }),
          m_identifier(ConnectDetail::CopyText(identifier)), m_alias(ConnectDetail::CopyText(alias))
    {
    }
    ~TConnectByRefWithIdCommand() override
    {
        std::free(m_identifier);
        std::free(m_alias);
    }

    TConnectByRefWithIdCommand(const TConnectByRefWithIdCommand&) = delete;
    TConnectByRefWithIdCommand& operator=(const TConnectByRefWithIdCommand&) = delete;

    bool Execute() override
    {
        Source* object =
            m_dictionary != nullptr ? FindTypedObject<Source>(*m_dictionary, m_identifier, true) : nullptr;
        if (object == nullptr || m_target == nullptr)
            return false;
        m_operation(*m_target, m_alias != nullptr ? m_alias : m_identifier, *object);
        return true;
    }

private:
    ISkinDynamicObjectsDictionary* m_dictionary;
    Target* m_target;
    std::function<void(Target&, const char*, Source&)> m_operation;
    char* m_identifier;
    char* m_alias;
};

} // namespace Velto::AppEngine
