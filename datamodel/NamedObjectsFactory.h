#pragma once

// A source of objects asked for by name and interface: custom property values reach metadata
// ("AudioInitConfig") and, through the skin model, model objects this way.

namespace Velto::Runtime
{

class INamedObjectsFactory
{
public:
    // The object named `name`, seen as the interface whose type id is `typeId`, or null when the
    // factory does not make it. Whether the caller owns the object is the factory's contract.
    virtual void* GetObject(const char* name, const char* typeId) = 0;
    virtual ~INamedObjectsFactory() = default;
};

// A named-objects factory that can be copied; it hands out new objects that the caller owns.
class IClonableNamedObjectsFactory : public virtual INamedObjectsFactory
{
public:
    // A new copy that the caller owns.
    virtual IClonableNamedObjectsFactory* Clone() const = 0;
};

} // namespace Velto::Runtime
