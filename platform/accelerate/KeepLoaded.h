// Keeping a shared library loaded until the process ends, whatever its host asks of the loader later:
// for code that other threads or libraries may still run after the host has closed the library.
#pragma once

namespace accel
{

/** Keeps the shared library that holds `address` loaded until the process ends: later calls of
    dlclose on it unload nothing, and its static destructors run only at exit. True when it is kept,
    and for the program itself, which is never unloaded; false when no loaded object holds the
    address. */
bool keepLibraryLoaded(const void* address) noexcept;

} // namespace accel
