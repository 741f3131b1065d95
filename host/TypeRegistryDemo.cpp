// tessellar-demo: lists the type records that the framework's units registered while the program
// loaded, re-creates a value from its id the way stored state is read back, then loads the two
// product bundles the way a host would and describes the chain each of them makes.
//   tessellar-demo [bundles folder]   (default: product/bundles beside the program)

#include "audio/dsp/Filter.h"
#include "audio/dsp/FilterProductInfo.h"
#include "datamodel/ParamInfo.h"
#include "core/BasicTypes.h"
#include "core/Bundle.h"
#include "core/MessageLog.h"
#include "core/ObjectsFactory.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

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

// Loads one bundle, reads its identity and makes its chain filter; false when anything is missing.
bool DescribeBundle(const std::string& folder, const char* name, Velto::CoreUtilities::CMemMessageLog& log)
{
    using Velto::Audio::DSP::IConstFilterProductInfo;
    using Velto::Audio::DSP::IFilter;

    const std::string path = folder + "/" + name + ".dpm";
    CFBundleRef bundle = Velto::System::LoadBundle(path.c_str());
    if (bundle == nullptr)
    {
        log.Log(Velto::Core::kSeverityError, ("could not load " + path).c_str(), 0);
        return false;
    }
    auto* getInfo = reinterpret_cast<const IConstFilterProductInfo* (*)()>(
        Velto::System::GetBundleFunction(bundle, "GetFilterProductInfo"));
    auto* createFilter =
        reinterpret_cast<IFilter* (*)()>(Velto::System::GetBundleFunction(bundle, "CreateProductFilter"));
    const IConstFilterProductInfo* info = getInfo != nullptr ? getInfo() : nullptr;
    std::unique_ptr<IFilter> filter(createFilter != nullptr ? createFilter() : nullptr);
    const bool ok = info != nullptr && filter != nullptr;
    if (ok)
    {
        std::printf("%s.dpm: \"%s\" by %s, version %s, category %d\n", name, info->GetName(), info->GetVendor(),
                    info->GetVersion(), info->GetCategory());
        std::printf("  chain: %d parameters, %d meter outputs, %d custom properties (slots and tables)\n",
                    filter->GetInputParamInfos().GetCount(), filter->GetOutputParamInfos().GetCount(),
                    filter->GetInputCustomPropertyInfos().GetCount());
        std::printf("  first parameters:");
        for (int i = 0; i < filter->GetInputParamInfos().GetCount() && i < 6; ++i)
            std::printf(" \"%s\"", filter->GetInputParamInfos().GetAt(i).GetName());
        std::printf("\n");
    }
    else
    {
        log.Log(Velto::Core::kSeverityError, (path + " does not export the product functions").c_str(), 0);
    }
    filter.reset();
    Velto::System::ReleaseBundle(bundle);
    return ok;
}

} // namespace

int main(int argc, char** argv)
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

    // The two deliverables, loaded as a host loads a plug-in bundle.
    std::string folder;
    if (argc > 1)
        folder = argv[1];
    else
    {
        // Beside the program itself, wherever it was started from.
        char path[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        const std::string self = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : argv[0];
        const std::size_t slash = self.rfind('/');
        folder = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/product/bundles";
    }
    std::printf("\n");
    for (const char* name : {"TessellarFx", "TessellarSynth"})
        if (DescribeBundle(folder, name, log))
            log.Log(Velto::Core::kSeverityInfo, (std::string(name) + " loaded and made its chain").c_str(), 0);

    std::printf("\n");
    log.PrintAll();
    return log.GetMessageCount(Velto::Core::kSeverityError) == 0 ? 0 : 1;
}
