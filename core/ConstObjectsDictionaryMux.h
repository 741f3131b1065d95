#pragma once

// A read-only view that joins two dictionaries into one: lookups try the first, then the second;
// iteration walks the first, then the second; its events relay both dictionaries' events.
// Neither dictionary is owned; both must outlive the view.
//
// Threads: as the dictionaries.

#include "core/ArgEventProviderMux.h"
#include "core/DynamicObjectsDictionary.h"

namespace Velto::AppEngine
{

class CConstObjectsDictionaryMux : public virtual IConstSkinDynamicObjectsDictionary
{
public:
    CConstObjectsDictionaryMux(IConstSkinDynamicObjectsDictionary* first, IConstSkinDynamicObjectsDictionary* second);
    ~CConstObjectsDictionaryMux() override = default;

    CConstObjectsDictionaryMux(const CConstObjectsDictionaryMux&) = delete;
    CConstObjectsDictionaryMux& operator=(const CConstObjectsDictionaryMux&) = delete;

    Velto::Runtime::IDynamicObject* FindObject(const char* name) const override;
    Velto::Containers::IIterator<Velto::Runtime::IDynamicObject>* GetObjects() const override;
    Velto::Containers::IConstIterator<Velto::Runtime::IDynamicObject>* GetConstObjects() const override;
    Velto::Containers::IConstValueIterator<const char*>* GetNames() const override;

    // Stored only: the view itself never logs.
    Velto::Core::IMessageLog* SetMessageLog(Velto::Core::IMessageLog* log) override;
    Velto::Core::IMessageLog* GetMessageLog() const override { return m_log; }
    EntryEvent& GetObjectAddedEventProvider() override { return m_added; }
    EntryEvent& GetObjectRemovedEventProvider() override { return m_removed; }

private:
    IConstSkinDynamicObjectsDictionary* m_first;  // not owned
    IConstSkinDynamicObjectsDictionary* m_second; // not owned
    Velto::Core::TArgEventProviderMux<Entry&> m_added;
    Velto::Core::TArgEventProviderMux<Entry&> m_removed;
    Velto::Core::IMessageLog* m_log = nullptr;
};

} // namespace Velto::AppEngine
