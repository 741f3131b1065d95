/*
 * Makes the shared loop's instance and calls Start before handing it over.
 */
#include "core/MessageLoopThread.h"

namespace Velto::System
{

CMessageLoopThread* CMessageLoopThread::CreateInstance()
{
    auto* loop = new CMessageLoopThread();
    loop->Start();
    return loop;
}

} // namespace Velto::System
