// What every fuzz target shares: a check that ends the run when something that must hold after any
// input does not, the small stack that hosts may restore a plug-in on, and a scratch home in memory for
// the files the readers touch.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace fuzz
{

/** Reports the broken check and aborts, so that the fuzzer keeps the input as a finding. */
[[noreturn]] void fail(const char* condition, const char* file, int line);

/** The stack the targets run on. A host may restore a plug-in on a thread of 1 MB of stack (or
    less); the sanitizers make every frame larger, so 1 MB here holds less than there. Before the first
    input, a target whose stack limit is larger starts itself again with this one, so that readers
    whose recursion grows with their input overflow it at inputs of a few kilobytes, and the stack
    depth that the coverage counts leads the fuzzer towards them. */
inline constexpr std::size_t readerStackBytes = std::size_t(1) << 20;

/** The scratch folder of this process, with the folders "home", "config" and "data", made before the
    first input (in /dev/shm where it exists, so that the flushes of each atomic file replacement cost
    nothing) and removed when the process ends. HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into
    it, so that no target ever reads or writes the user's own files. */
const std::filesystem::path& scratchFolder();

/** Writes the bytes as the whole file, making its folder first. */
void writeFile(const std::filesystem::path& path, const void* data, std::size_t size);

/** The whole file, or an empty text when it cannot be read. */
std::string readFile(const std::filesystem::path& path);

/** Empties a folder, or makes it. */
void resetFolder(const std::filesystem::path& folder);

} // namespace fuzz

/** Stops the run when the condition is false. */
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::fuzz::fail(#condition, __FILE__, __LINE__))
