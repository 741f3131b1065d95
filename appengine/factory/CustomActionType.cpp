/*
 * Creates custom actions for one registered type in two passes. CollectReferences connects a
 * temporary action to a model that only records the identifiers asked for; CreateAction later uses
 * those records to decide whether the real action is needed. A needed action goes to the target
 * model in its wrapper, and a queued command connects it once real objects can be looked up.
 */
#include "appengine/factory/CustomActionType.h"

#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/SkinModel.h"
#include "core/MessageLog.h"
#include "datamodel/CustomActionWrapper.h"

#include <memory>
#include <string>

namespace Velto::AppEngine
{

CCustomActionType::CCustomActionType(CSkinModelFactory* modelFactory, const char* typeName,
                                     ICustomActionFactory* factory, bool owned)
    : m_typeName(typeName), m_factory(factory), m_owned(owned), m_modelFactory(modelFactory)
{
}

CCustomActionType::~CCustomActionType()
{
    if (m_owned)
        delete m_factory;
}

bool CCustomActionType::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    ICustomAction* custom = m_factory != nullptr ? m_factory->CreateCustomAction(attributes) : nullptr;
    if (custom == nullptr)
        return false;
    auto wrapper = std::make_unique<DataModel::CCustomActionWrapper>(custom);
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
    {
        if (Core::IMessageLog* log = m_modelFactory->GetMessageLog())
            log->Log(Core::kSeverityError,
                     (std::string("Cannot create action of type ") + GetTypeName() + ": id field is empty.")
                         .c_str(),
                     0);
        // The wrapper still owns the action here, so returning drops both.
        return false;
    }
    // An action nobody refers to is dropped, yet counts as success: the type did handle the
    // element.
    if (!m_modelFactory->IsIdentifierReferenced(id))
        return true;
    // The command keeps a bare reference to the action, which stays alive because its wrapper is
    // handed to the target model below.
    m_modelFactory->AddLinkCommand(new CCustomActionConnect(*m_modelFactory, *custom));
    // The guard borrows the wrapper's own command, while the wrapper takes ownership of the guard
    // that replaces it.
    wrapper->SetCommand(m_modelFactory->GuardActionCommand(id, wrapper->GetCommand(), Core::kBorrowed), Core::kOwned);
    m_modelFactory->ExposeEnabledParam(*wrapper, attributes, "");
    m_modelFactory->ReadObjectInfo(wrapper->GetActionInfo(), attributes, "");
    m_modelFactory->GetTargetModel().AddWrappedAction(id, wrapper.release(),
                                                      m_modelFactory->GetReferencedIds(), Core::kOwned);
    return true;
}

bool CCustomActionType::CollectReferences(const Containers::IConstNamedAttributes& attributes)
{
    std::unique_ptr<ICustomAction> action(m_factory != nullptr ? m_factory->CreateCustomAction(attributes)
                                                               : nullptr);
    if (!action)
        return false;
    CPreProAppModel recorder(*m_modelFactory);
    // Lookups in this pass find nothing, so the action gets no log to report them to, and the
    // result of Connect is ignored.
    Core::IMessageLog* previous = action->SetContext(nullptr);
    action->Connect(recorder);
    action->Disconnect();
    action->SetContext(previous);
    return true;
}

Runtime::IDynamicObject* CPreProAppModel::FindObject(const char* id)
{
    m_modelFactory.AddReferencedIdentifier(id);
    return nullptr;
}

System::IThreadInvoker* CPreProAppModel::GetThreadInvoker()
{
    return m_modelFactory.GetTargetModel().GetThreadInvoker();
}

System::ITimerProvider* CPreProAppModel::GetTimerProvider()
{
    return m_modelFactory.GetTargetModel().GetTimerProvider();
}

Runtime::IDynamicObject* CLinkAppModel::FindObject(const char* id)
{
    ISkinDynamicObjectsDictionary* objects = m_modelFactory.GetObjectFinder();
    return objects != nullptr && id != nullptr ? objects->FindObject(id) : nullptr;
}

System::IThreadInvoker* CLinkAppModel::GetThreadInvoker()
{
    return m_modelFactory.GetTargetModel().GetThreadInvoker();
}

System::ITimerProvider* CLinkAppModel::GetTimerProvider()
{
    return m_modelFactory.GetTargetModel().GetTimerProvider();
}

bool CCustomActionConnect::Execute()
{
    CLinkAppModel model(m_modelFactory);
    // The log is lent only for the duration of Connect; the previous one is put back whether or
    // not connecting succeeds.
    Core::IMessageLog* previous = m_action.SetContext(m_modelFactory.GetMessageLog());
    const bool result = m_action.Connect(model);
    m_action.SetContext(previous);
    return result;
}

} // namespace Velto::AppEngine
