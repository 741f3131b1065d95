#pragma once

// A scoped registration of a listener: the listener is added to the provider on construction and
// every entry of it is removed (DetachListener) on destruction, including entries that other code
// added for the same command. Neither is owned; both must outlive the helper, and the provider
// must not be null.

#include "core/EventProvider.h"

namespace Velto::CoreUtilities
{

class CCallbackHelper
{
public:
    CCallbackHelper(Core::IEventProvider* provider, Core::ICommand* listener);
    CCallbackHelper(const CCallbackHelper&) = delete;
    CCallbackHelper& operator=(const CCallbackHelper&) = delete;
    virtual ~CCallbackHelper();

private:
    Core::IEventProvider* m_provider; // borrowed
    Core::ICommand* m_listener;       // borrowed
};

} // namespace Velto::CoreUtilities
