/*
 * Checks how a module location finds the file and load address of the code that holds a given
 * address. The expected values come from the system itself: the link to the running executable,
 * the dynamic loader's own answer, and a small library loaded for the purpose. Addresses that
 * belong to no module, and a default-made location, both give the path of the program.
 */
#include "core/ModuleLocation.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

namespace fs = std::filesystem;
using Velto::System::CModuleLocation;

const std::string kPlainLibrary =
    std::string(TESSELLAR_FIXTURES_DIR) + "/test_bundle/libtest_bundle_plain.so";

std::string Executable()
{
    return fs::read_symlink("/proc/self/exe").string();
}

TEST(CModuleLocation, OwnCodeAndDefaultNameThisProgram)
{
    // The framework is linked into the test program, so its own module is the program.
    const CModuleLocation own = CModuleLocation::FromAddress();
    EXPECT_EQ(std::string(own.GetPath()), Executable());
    EXPECT_EQ(std::string(own.GetFileName()), fs::path(Executable()).filename().string());

    // dladdr returns zero on failure, unlike most calls of its kind, so a nonzero result is the
    // success case.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&Executable), &info), 0);
    EXPECT_EQ(own.GetBaseAddress(), info.dli_fbase);

    // A default location names the program's path but has no base address, unlike one made from an
    // address.
    const CModuleLocation host;
    EXPECT_EQ(std::string(host.GetPath()), Executable());
    EXPECT_EQ(host.GetBaseAddress(), nullptr);
}

TEST(CModuleLocation, FindsTheSharedObjectHoldingAnAddress)
{
    void* library = dlopen(kPlainLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    void* function = dlsym(library, "TestBundleAdd");
    ASSERT_NE(function, nullptr);

    const CModuleLocation location = CModuleLocation::FromAddress(function);
    EXPECT_EQ(fs::canonical(location.GetPath()), fs::canonical(kPlainLibrary));
    EXPECT_STREQ(location.GetFileName(), "libtest_bundle_plain.so");
    EXPECT_NE(location.GetBaseAddress(), nullptr);
    EXPECT_LE(location.GetBaseAddress(), function);

    const CModuleLocation copy(location);
    // Equal text at different addresses shows that the copy has its own buffer, so neither object
    // depends on the other's lifetime.
    EXPECT_STREQ(copy.GetPath(), location.GetPath());
    EXPECT_NE(copy.GetPath(), location.GetPath());
    CModuleLocation assigned;
    assigned = location;
    EXPECT_STREQ(assigned.GetPath(), location.GetPath());
    EXPECT_EQ(assigned.GetBaseAddress(), location.GetBaseAddress());
    dlclose(library);
}

TEST(CModuleLocation, AnAddressOutsideAnyModuleFallsBackToTheProgram)
{
    // A local variable lies in no loaded file. The location then keeps the given address as its
    // base and takes only the path from the program.
    int onTheStack = 0;
    const CModuleLocation location(&onTheStack);
    EXPECT_EQ(location.GetBaseAddress(), &onTheStack);
    EXPECT_EQ(std::string(location.GetPath()), Executable());
}

} // namespace
