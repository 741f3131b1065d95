/*
 * Runs a held command, if any, on a thread whose routine is set in the constructor body, since
 * m_body does not exist yet while the base is constructed.
 */
#include "core/CommandThread.h"

#include "core/Command.h"

namespace Velto::System
{

CCommandThread::CCommandThread(Velto::Core::ICommand* command, std::int32_t ownership, bool startNow)
    : CThread(nullptr, nullptr, false), m_body(command, ownership)
{
    SetStartRoutine(&CCommandThread::Run, this);
    if (startNow)
        Start();
}

CCommandThread::~CCommandThread()
{
    m_body.Reset();
}

void CCommandThread::Run(void* self)
{
    if (Velto::Core::ICommand* command = static_cast<CCommandThread*>(self)->m_body.GetObject())
        command->Execute();
}

} // namespace Velto::System
