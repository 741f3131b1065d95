/*
 * Stores published wrappers in memory so that tests can look them up by name and drive them. Each
 * wrapper is owned by one of two maps, one for parameters and one for strings, which hold
 * read-only and writable entries together. Two further maps keep plain pointers to the writable
 * ones. If the sink outlives the wrapped objects, DisconnectAll has to run before they are
 * destroyed.
 */
#pragma once

// A skin model stand-in for the publishing tables: it exposes the names it is told to (or all),
// keeps what is published by name and owns it.

#include "datamodel/wrappers/PropertyPublisher.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace TessellarTest
{

class CFakePropertySink : public Velto::DataModel::IPropertySink
{
public:
    bool IsExposed(const char* name) const override { return exposeAll || exposed.count(name) != 0; }
    bool AddParam(const char* name, Param* wrapper) override
    {
        // The plain pointer is recorded only after Keep has accepted the wrapper, so the writable
        // map cannot point at a rejected, deleted one.
        if (!Keep(name, wrapper, constParams))
            return false;
        params[name] = wrapper;
        return true;
    }
    bool AddConstParam(const char* name, ConstParam* wrapper) override { return Keep(name, wrapper, constParams); }
    bool AddString(const char* name, String* wrapper) override
    {
        if (!Keep(name, wrapper, constStrings))
            return false;
        strings[name] = wrapper;
        return true;
    }
    bool AddConstString(const char* name, ConstString* wrapper) override
    {
        return Keep(name, wrapper, constStrings);
    }

    // Read-only and writable alike; null when absent.
    ConstParam* Get(const std::string& name) const
    {
        auto it = constParams.find(name);
        return it == constParams.end() ? nullptr : it->second.get();
    }
    // Also null for a name that was published read-only, which is how tests check that a property
    // cannot be written.
    Param* Writable(const std::string& name) const
    {
        auto it = params.find(name);
        return it == params.end() ? nullptr : it->second;
    }
    ConstString* GetString(const std::string& name) const
    {
        auto it = constStrings.find(name);
        return it == constStrings.end() ? nullptr : it->second.get();
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& [name, wrapper] : constParams)
            names.insert(name);
        for (const auto& [name, wrapper] : constStrings)
            names.insert(name);
        return names;
    }
    // Disconnects everything, as a skin model does before its owners go.
    void DisconnectAll()
    {
        // The entries stay in place, so a test can still fetch a wrapper and see how it behaves
        // without its owner.
        for (auto& [name, wrapper] : constParams)
            wrapper->Disconnect();
        for (auto& [name, wrapper] : constStrings)
            wrapper->Disconnect();
    }

    bool exposeAll = true;
    // Consulted only when exposeAll is false.
    std::set<std::string> exposed;
    std::map<std::string, std::unique_ptr<ConstParam>> constParams;
    std::map<std::string, Param*> params;
    std::map<std::string, std::unique_ptr<ConstString>> constStrings;
    std::map<std::string, String*> strings;

private:
    // Takes ownership even when it refuses: a duplicate name keeps the first wrapper and deletes
    // the new one, so the caller must not touch it after a false result. Only the given map is
    // searched, so a parameter and a string may share a name.
    template <class Object, class Map> bool Keep(const char* name, Object* wrapper, Map& map)
    {
        if (map.count(name) != 0)
        {
            delete wrapper;
            return false;
        }
        map[name].reset(wrapper);
        return true;
    }
};

} // namespace TessellarTest
