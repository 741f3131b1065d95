// tessellar-demo: lists the type records that the framework's units registered while the program
// loaded, then re-creates a value from its id the way stored state is read back.

#include "core/BasicTypes.h"
#include "core/MessageLog.h"
#include "core/ObjectsFactory.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{

using Velto::Runtime::IRTTypeInfo;

std::string FormatFloat(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

void ListTypeRecords(const Velto::Runtime::CObjectsFactory& registry)
{
    std::printf("Type records registered (%d):\n", registry.GetTypeInfoCount());
    for (int i = 0; i < registry.GetTypeInfoCount(); ++i)
    {
        const IRTTypeInfo* record = registry.GetTypeInfoAt(i);
        const bool creatable = registry.IsFactoryRegistered(record->GetId(), record->GetId());
        std::printf("  %-28s %s%s\n", record->GetName(), record->GetId(),
                    creatable ? "  (creatable by id)" : "");
    }
    std::printf("Factories registered: %d\n\n", registry.GetFactoryCount());
}

} // namespace

int main()
{
    Velto::Runtime::CObjectsFactory& registry = Velto::Runtime::GetObjectsFactory();
    Velto::CoreUtilities::CMemMessageLog log;

    ListTypeRecords(registry);

    // Stored state names a value by its class id; reading it back creates the value from the id.
    const char* floatId = Velto::Runtime::TTypeInfo<float>::TypeId;
    std::printf("CreateObject(\"%s\"):\n", floatId);
    std::unique_ptr<float> value(static_cast<float*>(Velto::Runtime::CreateObject(floatId)));
    if (value)
    {
        const IRTTypeInfo* record = Velto::Runtime::FindTypeInfo(floatId);
        const std::string text = std::string("got a new ") + (record ? record->GetName() : "?") +
                                 " holding " + FormatFloat(*value);
        log.Log(Velto::Core::kSeverityInfo, text.c_str(), 0);
    }
    else
    {
        log.Log(Velto::Core::kSeverityError, "no object was created", 0);
    }

    // The same id asked for as another interface is another key: nothing is made.
    const char* doubleId = Velto::Runtime::TTypeInfo<double>::TypeId;
    void* mismatch = Velto::Runtime::CreateObject(floatId, doubleId);
    log.Log(mismatch == nullptr ? Velto::Core::kSeverityInfo : Velto::Core::kSeverityError,
            mismatch == nullptr ? "the float id asked for as Float64 creates nothing, as it should"
                                : "the float id asked for as Float64 created an object",
            0);

    log.PrintAll();
    return log.GetMessageCount(Velto::Core::kSeverityError) == 0 ? 0 : 1;
}
