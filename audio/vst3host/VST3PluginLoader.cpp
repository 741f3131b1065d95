/*
 * Loads VST 3 modules, lists their audio classes and builds plug-in adapters from them. Scanning
 * and creation share one path: load the bundle, enter the module, get its factory and work with
 * the objects it makes. A scan or a failure then releases those objects, leaves the module and
 * releases the bundle, in that order, while a success passes the bundle to the new adapter. Uses
 * are counted in one process-wide map behind one mutex, so a module's entry runs on the first use
 * and its exit on the last.
 */
#include "audio/vst3host/VST3PluginLoader.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/vst3host/VST3InterfaceHelpers.h"
#include "audio/vst3host/VST3PluginAdapter.h"
#include "audio/vst3host/VST3Text.h"
#include "core/Bundle.h"
#include "platform/corefoundation/CFBase.h"
#include "platform/corefoundation/CFURL.h"
#include "platform/vst3/IAudioProcessor.h"
#include "platform/vst3/IComponent.h"
#include "platform/vst3/IEditController.h"
#include "platform/vst3/IPluginFactory.h"
#include "platform/vst3/VST3Module.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace Velto::Audio::VST3Host
{

namespace
{

using Steinberg::FUID;
using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;
using Steinberg::kResultOk;

// A factory that claims more classes than this is read this far.
constexpr Steinberg::int32 kMaxClasses = 4096;

struct SModule
{
    int uses = 0;
    void* handle = nullptr; // the dlopen handle given to the entry (one reference of ours)
};

// Guards the map and is held while a module's entry or exit runs, so a second thread cannot use a
// module that is half entered. It is not recursive: an entry or exit must not lead back into the
// functions that take it.
std::mutex& ModulesLock()
{
    static std::mutex lock;
    return lock;
}

// By library: two bundle objects (two paths to one module) share one entry.
std::map<const void*, SModule>& Modules()
{
    static std::map<const void*, SModule> modules;
    return modules;
}

// The dynamic loader's handle of the bundle's executable (one more reference on it), or null.
void* ExecutableHandle(CFBundleRef bundle)
{
    CFURLRef url = CFBundleCopyExecutableURL(bundle);
    if (url == nullptr)
        return nullptr;
    std::uint8_t path[PATH_MAX] = {};
    void* handle = nullptr;
    // RTLD_NOLOAD finds the library only if it is already in the process, and a hit adds a
    // reference that the caller must dlclose. A path too long for the buffer leaves the handle
    // null, and callers then key the module by its bundle pointer.
    if (CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)))
        handle = dlopen(reinterpret_cast<const char*>(path), RTLD_NOW | RTLD_NOLOAD);
    CFRelease(url);
    return handle;
}

IPluginFactory* GetFactory(CFBundleRef bundle)
{
    auto proc = reinterpret_cast<Steinberg::GetFactoryProc>(
        System::GetBundleFunction(bundle, Steinberg::Vst::kGetPluginFactoryName));
    return proc != nullptr ? proc() : nullptr;
}

// Limits what a factory claims to 0..kMaxClasses: -1 gives 0, so loops run no turns, and 5000
// gives 4096.
Steinberg::int32 ClassCount(IPluginFactory& factory)
{
    return std::clamp<Steinberg::int32>(factory.countClasses(), 0, kMaxClasses);
}

bool IsCategory(const char* category, const char* wanted)
{
    return BoundedText(category, Steinberg::PClassInfo::kCategorySize) == Core::CCharString(wanted);
}

// Name, vendor, version and category of the class, from the richest description the factory has.
void DescribeClass(IPluginFactory& factory, const FUID& classId, DSP::CFilterProductInfo& info)
{
    if (auto* factory2 = Query<IPluginFactory2>(&factory))
    {
        bool found = false;
        const Steinberg::int32 count = ClassCount(*factory2);
        for (Steinberg::int32 i = 0; i < count && !found; ++i)
        {
            Steinberg::PClassInfo2 classInfo{};
            if (factory2->getClassInfo2(i, &classInfo) != kResultOk || FUID(classInfo.cid) != classId)
                continue;
            found = true;
            info.SetName(BoundedText(classInfo.name, Steinberg::PClassInfo::kNameSize).GetString());
            const Core::CCharString vendor =
                BoundedText(classInfo.vendor, Steinberg::PClassInfo2::kVendorSize);
            info.SetVendor(vendor.GetString());
            info.SetCopyright(vendor.GetString());
            info.SetVersion(BoundedText(classInfo.version, Steinberg::PClassInfo2::kVersionSize).GetString());
            info.SetCategory(GetVST3CategoryCode(
                BoundedText(classInfo.subCategories, Steinberg::PClassInfo2::kSubCategoriesSize)
                    .GetString()));
        }
        factory2->release();
        if (found)
            return;
    }
    // Reached when the factory has no second interface or did not list the class there. This older
    // description carries no vendor or version: the vendor comes from the factory as a whole, and
    // version and category stay as the caller set them.
    const Steinberg::int32 count = ClassCount(factory);
    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        Steinberg::PClassInfo classInfo{};
        if (factory.getClassInfo(i, &classInfo) != kResultOk || FUID(classInfo.cid) != classId)
            continue;
        info.SetName(BoundedText(classInfo.name, Steinberg::PClassInfo::kNameSize).GetString());
        Steinberg::PFactoryInfo factoryInfo{};
        if (factory.getFactoryInfo(&factoryInfo) == kResultOk)
        {
            const Core::CCharString vendor =
                BoundedText(factoryInfo.vendor, Steinberg::PFactoryInfo::kNameSize);
            info.SetVendor(vendor.GetString());
            info.SetCopyright(vendor.GetString());
        }
        return;
    }
}

// The separate controller the component names, initialised; null when it names none or it cannot
// be made.
Steinberg::Vst::IEditController*
CreateController(IPluginFactory& factory, Steinberg::Vst::IComponent& component, CVST3HostApplication& host)
{
    Steinberg::TUID controllerId{};
    if (component.getControllerClassId(controllerId) != kResultOk)
        return nullptr;
    void* object = nullptr;
    if (factory.createInstance(controllerId, Steinberg::Vst::IEditController::iid, &object) != kResultOk ||
        object == nullptr)
        return nullptr;
    auto* controller = static_cast<Steinberg::Vst::IEditController*>(object);
    controller->initialize(&host);
    return controller;
}

} // namespace

const char* GetSystemVST3Folder()
{
    return "/Library/Audio/Plug-Ins/VST3";
}

const char* GetVST3BundleExtension()
{
    return Steinberg::Vst::kModuleExtension;
}

bool EnterVST3Module(CFBundleRef bundle)
{
    if (bundle == nullptr)
        return false;
    void* handle = ExecutableHandle(bundle);
    // The loader gives the same handle for one library however it was reached, so two bundle
    // objects meet at one key. Without a handle the bundle's own address serves, and then only the
    // same bundle object finds the entry again.
    const void* key = handle != nullptr ? handle : static_cast<const void*>(bundle);
    const std::lock_guard<std::mutex> lock(ModulesLock());
    const auto found = Modules().find(key);
    if (found != Modules().end())
    {
        // With two users the count is 2 but the entry still holds a single loader reference, so
        // the one just taken is given back.
        ++found->second.uses;
        if (handle != nullptr)
            dlclose(handle);
        return true;
    }
    auto entry = reinterpret_cast<Steinberg::Vst::ModuleEntryFunc>(
        System::GetBundleFunction(bundle, Steinberg::Vst::kModuleEntryName));
    // A module that exports no entry function counts as entered. A refusal records nothing, so the
    // next attempt calls the entry again.
    if (entry != nullptr && !entry(handle))
    {
        if (handle != nullptr)
            dlclose(handle);
        return false;
    }
    SModule& module = Modules()[key];
    module.uses = 1;
    module.handle = handle;
    return true;
}

void LeaveVST3Module(CFBundleRef bundle)
{
    if (bundle == nullptr)
        return;
    void* handle = ExecutableHandle(bundle);
    const void* key = handle != nullptr ? handle : static_cast<const void*>(bundle);
    // From here the handle is only an address to look up; an entered module is kept in memory by
    // the reference in its entry.
    if (handle != nullptr)
        dlclose(handle);
    const std::lock_guard<std::mutex> lock(ModulesLock());
    const auto found = Modules().find(key);
    // Leaving a module that is not entered does nothing. With 2 uses the count drops to 1 and the
    // module stays; with 1 it drops to 0 and the exit follows.
    if (found == Modules().end() || --found->second.uses > 0)
        return;
    // The exit runs before the stored reference is closed, since its code lies in that library.
    // The caller must still hold the bundle, through which the function is found.
    auto exit = reinterpret_cast<Steinberg::Vst::ModuleExitFunc>(
        System::GetBundleFunction(bundle, Steinberg::Vst::kModuleExitName));
    if (exit != nullptr)
        exit();
    if (found->second.handle != nullptr)
        dlclose(found->second.handle);
    Modules().erase(found);
}

int GetVST3ModuleUses(CFBundleRef bundle)
{
    if (bundle == nullptr)
        return 0;
    void* handle = ExecutableHandle(bundle);
    const void* key = handle != nullptr ? handle : static_cast<const void*>(bundle);
    if (handle != nullptr)
        dlclose(handle);
    // The count can change as soon as the lock is released, so the answer is a snapshot.
    const std::lock_guard<std::mutex> lock(ModulesLock());
    const auto found = Modules().find(key);
    return found != Modules().end() ? found->second.uses : 0;
}

VST3ClassList ListVST3AudioModuleClasses(const char* path)
{
    VST3ClassList list;
    CFBundleRef bundle = System::LoadBundle(path);
    if (bundle == nullptr)
        return list;
    if (!EnterVST3Module(bundle))
    {
        System::ReleaseBundle(bundle);
        return list;
    }
    if (IPluginFactory* factory = GetFactory(bundle))
    {
        const Steinberg::int32 count = ClassCount(*factory);
        for (Steinberg::int32 i = 0; i < count; ++i)
        {
            Steinberg::PClassInfo info{};
            if (factory->getClassInfo(i, &info) != kResultOk ||
                !IsCategory(info.category, Steinberg::kVstAudioEffectClass))
                continue;
            const int n = list.GetCount();
            list.SetSize(n + 1, false);
            list[n].classId = FUID(info.cid);
            list[n].name = BoundedText(info.name, Steinberg::PClassInfo::kNameSize);
        }
        // The factory is the module's own object, so it is released before giving back a use that
        // may be the last and run the exit.
        factory->release();
    }
    LeaveVST3Module(bundle);
    System::ReleaseBundle(bundle);
    return list;
}

CVST3PluginAdapter* CreateVST3PluginAdapter(const char* path, const FUID& classId)
{
    Core::CCharString ignored;
    return CreateVST3PluginAdapter(path, classId, ignored);
}

CVST3PluginAdapter* CreateVST3PluginAdapter(const char* path, const FUID& classId, Core::CCharString& why)
{
    CFBundleRef bundle = System::LoadBundle(path, why);
    if (bundle == nullptr)
        return nullptr;
    if (!EnterVST3Module(bundle))
    {
        // The fail helper below cannot serve here: it gives back a use, and a refused entry took
        // none.
        why = Core::CCharString("the module's entry refused");
        System::ReleaseBundle(bundle);
        return nullptr;
    }
    // For failures after the module was entered. Callers first release every object the module
    // made, because leaving may run its exit.
    auto fail = [bundle, &why](const char* reason) -> CVST3PluginAdapter*
    {
        why = Core::CCharString(reason);
        LeaveVST3Module(bundle);
        System::ReleaseBundle(bundle);
        return nullptr;
    };

    IPluginFactory* factory = GetFactory(bundle);
    if (factory == nullptr)
        return fail("no factory");
    void* object = nullptr;
    if (factory->createInstance(classId, Steinberg::Vst::IComponent::iid, &object) != kResultOk ||
        object == nullptr)
    {
        factory->release();
        return fail("the factory made no component of that class");
    }
    auto* component = static_cast<Steinberg::Vst::IComponent*>(object);
    auto* processor = Query<Steinberg::Vst::IAudioProcessor>(component);
    if (processor == nullptr)
    {
        component->release();
        factory->release();
        return fail("no audio processor");
    }

    DSP::CFilterProductInfo info(nullptr, nullptr, nullptr, nullptr, nullptr, DSP::kCategoryUnclassified);
    DescribeClass(*factory, classId, info);

    // Owned here until the adapter takes it: on a failure it is destroyed on return, after the
    // component that was given it has been released.
    auto host = std::make_unique<CVST3HostApplication>();
    if (component->initialize(host.get()) != kResultOk)
    {
        component->terminate();
        processor->release();
        component->release();
        factory->release();
        return fail("the component did not initialise");
    }

    // A single-object plug-in is its own controller, initialised already as the component. A
    // component that answers with a controller object of its own has it initialised like a separate
    // one: the adapter terminates it as one.
    Steinberg::Vst::IEditController* controller = Query<Steinberg::Vst::IEditController>(component);
    if (controller != nullptr && !SameObject(component, controller))
        controller->initialize(host.get());
    // The separate class is tried only when the component itself offers no controller. The result
    // may still be null, and loading then goes on without one.
    if (controller == nullptr)
        controller = CreateController(*factory, *component, *host);

    // Ownership of the host passes to the adapter through release(). The module use taken above is
    // not given back here, so the module is still entered on return.
    auto* adapter = new CVST3PluginAdapter(component, processor, controller, host.release(), bundle, info);
    // The controller may be null here and the other three pointers cannot be, hence the helper for
    // this one alone.
    ReleaseInterface(controller);
    processor->release();
    component->release();
    factory->release();
    return adapter;
}

Plugin::IAudioPlugin* LoadVST3Plugin(const char* path, const FUID& classId)
{
    return CreateVST3PluginAdapter(path, classId);
}

Plugin::IAudioPlugin* LoadVST3Plugin(const char* path, const FUID& classId, Core::CCharString& why)
{
    return CreateVST3PluginAdapter(path, classId, why);
}

} // namespace Velto::Audio::VST3Host
