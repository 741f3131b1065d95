#include "core/MTEventProvider.h"

namespace Velto::System
{

using Velto::Core::CAutoLock;
using Velto::Core::CEventProvider;
using Velto::Core::ICommand;

void CMTEventProvider::AddListener(ICommand* listener)
{
    CAutoLock lock(m_lock);
    CEventProvider::AddListener(listener);
}

void CMTEventProvider::AddListener(ICommand& listener)
{
    CAutoLock lock(m_lock);
    CEventProvider::AddListener(listener); // reaches the pointer form above, which locks again
}

void CMTEventProvider::RemoveListener(ICommand*& listener, bool deleteListener)
{
    CAutoLock lock(m_lock);
    CEventProvider::RemoveListener(listener, deleteListener);
}

void CMTEventProvider::DetachListener(ICommand* listener)
{
    CAutoLock lock(m_lock);
    CEventProvider::DetachListener(listener);
}

void CMTEventProvider::Notify() const
{
    CAutoLock lock(m_lock);
    CEventProvider::Notify();
}

} // namespace Velto::System
