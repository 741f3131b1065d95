#pragma once

// A timer-driven object whose period can be changed.

#include "core/TypeInfo.h"

#include <cstdint>

namespace Velto::Core
{

class IRefreshTime
{
public:
    // Restarts the object's timer at the new period, in milliseconds.
    virtual void SetRefreshTime(std::int32_t milliseconds) = 0;
    virtual std::int32_t GetRefreshTime() const = 0;
    virtual ~IRefreshTime() = default;
};

} // namespace Velto::Core

VELTO_TYPE_INFO(Velto::Core::IRefreshTime, "IRefreshTime", "{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}")
