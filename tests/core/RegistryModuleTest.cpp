// A shared object opened at run time registers its class from its own static initialiser into the
// program's registry, and cannot take over a key the program registered first.

#include "core/BasicTypes.h"
#include "core/ObjectsFactory.h"
#include "tests/fixtures/registry_module/ModuleProbe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace
{

using RegistryModule::IModuleProbe;

TEST(RegistryModule, RegistersItsClassWhenOpened)
{
    const char* interfaceId = Velto::Runtime::TTypeInfo<IModuleProbe>::TypeId;
    ASSERT_FALSE(Velto::Runtime::IsFactoryRegistered(RegistryModule::kProbeClassId, interfaceId))
        << "the module is opened by this test only";

    // Kept open for the rest of the process: the registry keeps pointers into it.
    void* module =
        dlopen(TESSELLAR_FIXTURES_DIR "/registry_module/registry_module.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();

    using Result = bool (*)();
    auto probeRegistered = reinterpret_cast<Result>(dlsym(module, RegistryModule::kProbeRegisteredSymbol));
    auto floatTakeover = reinterpret_cast<Result>(dlsym(module, RegistryModule::kFloatTakeoverSymbol));
    ASSERT_NE(probeRegistered, nullptr);
    ASSERT_NE(floatTakeover, nullptr);
    EXPECT_TRUE(probeRegistered());
    EXPECT_FALSE(floatTakeover());

    EXPECT_TRUE(Velto::Runtime::IsFactoryRegistered(RegistryModule::kProbeClassId, interfaceId));
    std::unique_ptr<IModuleProbe> probe(
        static_cast<IModuleProbe*>(Velto::Runtime::CreateObject(RegistryModule::kProbeClassId, interfaceId)));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetAnswer(), RegistryModule::kProbeAnswer);

    const Velto::Runtime::IRTTypeInfo* record = Velto::Runtime::FindTypeInfo(RegistryModule::kProbeClassId);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetName(), "CModuleProbe");

    // The program's float factory is still the one answering.
    const char* floatId = Velto::Runtime::TTypeInfo<float>::TypeId;
    std::unique_ptr<float> value(static_cast<float*>(Velto::Runtime::CreateObject(floatId, floatId)));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 0.0f);
}

} // namespace
