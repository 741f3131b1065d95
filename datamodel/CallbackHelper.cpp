/*
 * Adds the listener in the constructor and detaches it in the destructor, using the same two
 * stored pointers.
 */
#include "datamodel/CallbackHelper.h"

namespace Velto::CoreUtilities
{

CCallbackHelper::CCallbackHelper(Core::IEventProvider* provider, Core::ICommand* listener)
    : m_provider(provider), m_listener(listener)
{
    m_provider->AddListener(m_listener);
}

CCallbackHelper::~CCallbackHelper()
{
    m_provider->DetachListener(m_listener);
}

} // namespace Velto::CoreUtilities
