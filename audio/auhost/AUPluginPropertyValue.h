#pragma once

// The Audio Unit kind of a slot's hosted plug-in value: it names the unit by its component type,
// subtype and manufacturer codes (the system's component registry finds it; there is no path) and
// keeps the name under which the user chose it.
//
// A unit that is not installed is kept as its codes, its name and its last saved state: writing
// the value again gives back the record it was read from, the entries this kind does not read
// (another version's attributes and child objects) included. Codes are matched exactly, and a value
// whose codes are all 0 never opens anything.
//
// Threads: the control thread. Values published to the audio side must not be read into in place
// (changed codes would free the unit the audio side still runs): ReadCopy reads a record into a new
// copy, which the caller publishes instead.

#include "audio/auhost/AUIdentifier.h"
#include "audio/auhost/AUStateData.h"
#include "audio/pluginhost/PluginPropertyValueKind.h"
#include "core/CharString.h"

#include <cstdint>

namespace Velto::Audio::AUHost
{

class CAUPluginPropertyValue : public PluginHost::TPluginPropertyValueKind<CAUPluginPropertyValue, CAUStateData>
{
public:
    // GetInterface (itself for its own class id, then as the base), Clone, IsEqual (the base's
    // rule, then the same kind with the same three codes; the name does not count), GetTypeId,
    // ReadCopy and GetSavedState come from TPluginPropertyValueKind.
    CAUPluginPropertyValue();
    ~CAUPluginPropertyValue() override;
    CAUPluginPropertyValue& operator=(const CAUPluginPropertyValue&) = delete;

    // The opened unit's product name; without one, the stored name (even when empty).
    Core::CCharString GetPluginName() const override;
    void ConnectPreferences(Runtime::INamedObjectsFactory&) override {}
    void DisconnectPreferences() override {}

    // The record: "ioMap", "type" ("au"), "pluginName", "pluginID.type", "pluginID.subType",
    // "pluginID.manufacturer", "savedState", and the state under "plugin<type>_<manufacturer>_<subtype>";
    // while the unit is missing, then the entries of the record last read that none of these (nor
    // any other "plugin..." key) names, by key. True when every write but "savedState" was taken.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Opens the unit again only when the codes changed; otherwise hands the state to the running
    // unit. True when read whole, when the stream is incremental, and
    // whenever the record names a plug-in: one read in part still holds it (running with what
    // could be read, or kept while missing), and the failure goes to the hosting message log.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // Drops the held unit and saved state, takes the codes and the name, and opens the unit; when
    // it cannot be opened the value keeps an empty saved state. True when a unit is held afterwards.
    bool OpenComponent(std::uint32_t type, std::uint32_t subType, std::uint32_t manufacturer,
                       const char* name);
    bool OpenComponent(const CAUIdentifier& id, const char* name)
    {
        return OpenComponent(id.type, id.subType, id.manufacturer, name);
    }

    CAUIdentifier GetIdentifier() const
    {
        return {m_componentType, m_componentSubType, m_componentManufacturer};
    }
    const Core::CCharString& GetStoredName() const { return m_pluginName; }

    // "plugin" + type + "_" + manufacturer + "_" + subtype, each in decimal.
    static Core::CCharString MakeStateKey(const CAUIdentifier& id);

protected:
    CAUPluginPropertyValue(const CAUPluginPropertyValue& other) = default;

private:
    friend class PluginHost::TPluginPropertyValueKind<CAUPluginPropertyValue, CAUStateData>;

    bool NamesSamePlugin(const CAUPluginPropertyValue& other) const override
    {
        return GetIdentifier() == other.GetIdentifier();
    }

    std::uint32_t m_componentType = 0;
    std::uint32_t m_componentSubType = 0;
    std::uint32_t m_componentManufacturer = 0;
    Core::CCharString m_pluginName;
};

} // namespace Velto::Audio::AUHost

VELTO_TYPE_INFO(Velto::Audio::AUHost::CAUPluginPropertyValue, "CAUPluginPropertyValue",
                "{79935EFF-4C1D-46F0-8D57-A07A821A3345}")
