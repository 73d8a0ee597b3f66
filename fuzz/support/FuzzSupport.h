// What every fuzz target shares: a check that ends the run when something that must hold after any
// input does not, a scratch home in memory for the files the readers touch, and a thread with the small
// stack that hosts may restore a plug-in on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace fuzz
{

/** Reports the broken check and aborts, so that the fuzzer keeps the input as a finding. */
[[noreturn]] void fail(const char* condition, const char* file, int line);

/** The stack the targets run their reader on. A host may restore a plug-in on a thread of 1 MB of
    stack (or less); the sanitizers make every frame larger, so 1 MB here holds less than there. */
inline constexpr std::size_t readerStackBytes = std::size_t(1) << 20;

/** Runs the call on a thread with the given stack (made on the first call, with the size of that call)
    and waits for it to end. */
void onSmallStack(const std::function<void()>& call, std::size_t stackBytes = readerStackBytes);

/** The scratch folder of this process, made on the first call, with the folders "home", "config" and "data" (in /dev/shm where it exists, so that
    the flushes of each atomic file replacement cost nothing) and removed when the process ends. HOME,
    XDG_CONFIG_HOME and XDG_DATA_HOME point into it from then on, so that no target ever reads or
    writes the user's own files. */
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
