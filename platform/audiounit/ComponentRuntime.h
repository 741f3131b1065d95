#pragma once

// Inside of the Component Manager stand-in. Not for use outside platform/audiounit.

#include <memory>

#include "platform/audiounit/AudioUnitRegistry.h"

struct ComponentRecord
{
    ComponentDescription description;
    std::string name;
    std::string info;
    AudioUnitStandIn::UnitFactory factory;
    bool registered = true;
};

struct ComponentInstanceRecord
{
    static constexpr std::uint32_t kAlive = 0x41556E74; // 'AUnt'

    ComponentInstanceRecord(ComponentRecord* from, std::unique_ptr<AudioUnitStandIn::CAudioUnitObject> object)
        : component(from), unit(std::move(object))
    {
        unit->m_instance = this;
    }

    std::uint32_t magic = kAlive;
    ComponentRecord* component;
    std::unique_ptr<AudioUnitStandIn::CAudioUnitObject> unit;
};

namespace AudioUnitStandIn
{

// The implementation behind an instance that looks alive; no lock (audio thread).
inline CAudioUnitObject* UnitOf(ComponentInstance instance)
{
    return instance != nullptr && instance->magic == ComponentInstanceRecord::kAlive ? instance->unit.get() : nullptr;
}

} // namespace AudioUnitStandIn
