/*
 * Lets a skin custom action run as the command of a CAction, skipping the calls when there is no
 * custom action.
 */
#include "datamodel/CustomActionWrapper.h"

namespace Velto::DataModel
{

CCustomActionWrapper::CCustomActionWrapper(AppEngine::ICustomAction* customAction)
    : CAction(nullptr, Core::kBorrowed), m_customAction(customAction)
{
    // Borrowed, because the command is a member of this wrapper.
    SetCommand(&m_runCommand, Core::kBorrowed);
}

CCustomActionWrapper::~CCustomActionWrapper()
{
    // Deleting does not disconnect, so Disconnect must have been called before.
    delete m_customAction;
    m_customAction = nullptr;
}

void CCustomActionWrapper::Disconnect()
{
    if (m_customAction != nullptr)
        m_customAction->Disconnect();
}

void CCustomActionWrapper::RunCustomAction()
{
    if (m_customAction != nullptr)
        m_customAction->Execute();
}

} // namespace Velto::DataModel
