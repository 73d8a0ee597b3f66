// The loaded library that holds a piece of code: its path, and keeping it loaded through the host's
// dlclose, checked on a module of the tests' own that nothing else keeps loaded.
#include "platform/loader/LoadedLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

const fs::path& plainModule()
{
    static const fs::path path = fs::read_symlink("/proc/self/exe").parent_path() / "quandrel_plain_module.so";
    return path;
}

/** Whether the module's file is mapped into the process. */
bool mapped(const fs::path& file)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(file.string()))
            return true;
    return false;
}

/** Loads the module as a host loads a plug-in; the address of its function, or null. */
const void* loadPlainModule(void*& handle)
{
    handle = dlopen(plainModule().c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle == nullptr ? nullptr : dlsym(handle, "plainModuleAnswer");
}

} // namespace

// Without being kept, the module goes with the host's dlclose; kept once, it stays through every later
// dlclose, and a later dlopen gets the same copy back. A module kept stays for the life of the process,
// so the test needs a process of its own (ctest gives every test one).
TEST(LoadedLibrary, AModuleKeptLoadedStaysThroughTheHostsClose)
{
    if (mapped(plainModule()))
        GTEST_SKIP() << "an earlier run of this test in this process kept the module loaded";
    void* handle = nullptr;
    const void* code = loadPlainModule(handle);
    ASSERT_NE(code, nullptr) << dlerror();
    EXPECT_EQ(fs::path(loader::loadedLibraryPath(code)), plainModule());
    dlclose(handle);
    EXPECT_FALSE(mapped(plainModule())) << "the module stayed without being kept: this test tests nothing";

    code = loadPlainModule(handle);
    ASSERT_NE(code, nullptr) << dlerror();
    EXPECT_TRUE(loader::keepLibraryLoaded(code));
    dlclose(handle);
    EXPECT_TRUE(mapped(plainModule()));
    void* again = nullptr;
    EXPECT_EQ(loadPlainModule(again), code) << "a second load made a second copy";
    dlclose(again);
    EXPECT_TRUE(mapped(plainModule()));
}

// The program itself is never unloaded; an address no loaded object holds names no library.
TEST(LoadedLibrary, TheProgramIsKeptAndAnAddressOfNoLibraryIsNot)
{
    static const int inTheProgram = 0;
    EXPECT_TRUE(loader::keepLibraryLoaded(&inTheProgram));
    EXPECT_TRUE(fs::equivalent(loader::loadedLibraryPath(&inTheProgram), "/proc/self/exe"));
    EXPECT_FALSE(loader::keepLibraryLoaded(reinterpret_cast<const void*>(std::uintptr_t(16))));
    EXPECT_EQ(loader::loadedLibraryPath(reinterpret_cast<const void*>(std::uintptr_t(16))), "");
}
