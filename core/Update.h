#pragma once

// Something that refreshes itself from what it follows; bound as a listener to change events
// (TCommand<IUpdate> on Update).

namespace Velto::Core
{

class IUpdate
{
public:
    virtual void Update() = 0;
    virtual ~IUpdate() = default;
};

} // namespace Velto::Core
