// Where the build's artefacts are, found from the test binary's own location (build/tests/), so that
// no compile command carries the build folder's path and the compiler cache serves any clone.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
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

/** The built VST3 bundle's library. */
inline std::string vst3LibraryPath()
{
    return (artefactsDir() / "VST3" / "Quandrel.vst3" / "Contents" / "x86_64-linux" / "Quandrel.so").string();
}

/** A file kept under a fixtures/ folder of the tests, by its path below tests/
    ("core/state/fixtures/name.state"), as the build copied it beside the test binary. */
inline std::filesystem::path fixturePath(const std::string& relative)
{
    return buildDir() / "tests" / "fixtures" / relative;
}

/** The bytes of such a file; empty when it is missing. */
inline std::string fixture(const std::string& relative)
{
    std::ifstream in(fixturePath(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace quandrel::test
