#include "audio/vsthost/VSTPluginLoader.h"

#include "audio/vsthost/VSTEffect.h"
#include "audio/vsthost/VSTHostCallback.h"
#include "audio/vsthost/VSTPluginAdapter.h"
#include "core/Bundle.h"
#include "core/Path.h"

#include <cstring>
#include <memory>

namespace Velto::Audio::VSTHost
{

namespace
{

constexpr int kShellNameSize = 128;
// A shell that never ends its list is cut off here.
constexpr int kMaxShellPlugins = 4096;

VSTPluginMainProc FindEntryPoint(CFBundleRef bundle)
{
    void* entry = System::GetBundleFunction(bundle, "VSTPluginMain");
    if (entry == nullptr)
        entry = System::GetBundleFunction(bundle, "main");
    return reinterpret_cast<VSTPluginMainProc>(entry);
}

// Calls the entry point with the shell id as the current id; null for an effect we cannot drive,
// with why in `why`. A record that does not carry the VST 2 magic number is not an effect of this
// interface at all: nothing in it is called, not even its dispatcher to close it (the record is
// left to its module).
AEffect* CreateEffect(VSTPluginMainProc entry, VstInt32 shellId, const char*& why)
{
    AEffect* effect = nullptr;
    {
        const CEffectCreationScope creation(shellId);
        effect = entry(&VSTHostCallback);
    }
    if (effect == nullptr || effect->dispatcher == nullptr)
    {
        why = "entry point returned no effect";
        return nullptr;
    }
    if (effect->magic != kEffectMagic)
    {
        why = "entry point returned no VST 2 effect (wrong magic number)";
        return nullptr;
    }
    return effect;
}

std::unique_ptr<char[]> FileNameWithoutExtension(const char* path)
{
    return std::unique_ptr<char[]>(System::CPath(path).GetFileNameWithoutExtension());
}

} // namespace

const char* GetDefaultVSTPluginsFolder()
{
    return "/Library/Audio/Plug-ins/VST";
}

const char* GetVSTPluginExtension()
{
    return "vst";
}

VSTPluginList ListVSTPluginsInBundle(const char* path)
{
    VSTPluginList list;
    CFBundleRef bundle = System::LoadBundle(path);
    if (bundle == nullptr)
        return list;
    VSTPluginMainProc entry = FindEntryPoint(bundle);
    const char* why = nullptr;
    AEffect* effect = entry != nullptr ? CreateEffect(entry, 0, why) : nullptr;
    if (effect == nullptr)
    {
        System::ReleaseBundle(bundle);
        return list;
    }
    // No adapter: every call back gets the defaults.
    effect->resvd1 = 0;
    effect->resvd2 = 0;

    if (Dispatch(effect, effGetPlugCategory) == kPlugCategShell)
    {
        for (int i = 0; i < kMaxShellPlugins; ++i)
        {
            char name[kShellNameSize];
            std::memset(name, 0, sizeof(name));
            const VstIntPtr id = Dispatch(effect, effShellGetNextPlugin, 0, 0, name);
            if (id == 0)
                break;
            name[kShellNameSize - 1] = '\0';
            const int count = list.GetCount();
            list.SetSize(count + 1, false);
            list[count].shellPluginID = static_cast<std::int32_t>(id);
            list[count].name = name;
        }
    }
    else
    {
        Dispatch(effect, effOpen);
        list.SetSize(1, false);
        list[0].shellPluginID = 0;
        list[0].name.Adopt(System::CPath(path).GetFileNameWithoutExtension());
    }
    Dispatch(effect, effClose);
    System::ReleaseBundle(bundle);
    return list;
}

Plugin::IAudioPlugin* LoadVSTPlugin(const char* path, std::int32_t shellPluginID)
{
    Core::CCharString ignored;
    return LoadVSTPlugin(path, shellPluginID, ignored);
}

Plugin::IAudioPlugin* LoadVSTPlugin(const char* path, std::int32_t shellPluginID, Core::CCharString& why)
{
    CFBundleRef bundle = System::LoadBundle(path, why);
    if (bundle == nullptr)
        return nullptr;
    VSTPluginMainProc entry = FindEntryPoint(bundle);
    const char* refused = "no entry point";
    AEffect* effect = entry != nullptr ? CreateEffect(entry, shellPluginID, refused) : nullptr;
    if (effect == nullptr)
    {
        why = Core::CCharString(refused);
        System::ReleaseBundle(bundle);
        return nullptr;
    }
    const std::unique_ptr<char[]> fileName = FileNameWithoutExtension(path);
    return new CVSTPluginAdapter(effect, bundle, fileName.get());
}

} // namespace Velto::Audio::VSTHost
