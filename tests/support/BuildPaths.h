// Where the build's artefacts are, found from the test binary's own location (build/tests/), so that
// no compile command carries the build folder's path and the compiler cache serves any clone.
#pragma once

#include <filesystem>
#include <string>

namespace quandrel::test
{

inline std::filesystem::path buildDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

inline std::filesystem::path artefactsDir()
{
    return buildDir() / "plugin" / "Quandrel_artefacts" / "Release";
}

inline std::string componentLibraryPath()
{
    return (artefactsDir() / "Component" / "Quandrel.component" / "Contents" / "x86_64-linux" / "Quandrel.so")
        .string();
}

} // namespace quandrel::test
