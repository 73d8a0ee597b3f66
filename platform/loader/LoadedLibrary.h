// The loaded shared library that holds a piece of code: where it lies, and keeping it loaded until the
// process ends whatever its host asks of the loader later, for code that other threads may still run
// after the host has closed the library. No framework, so that the vector library uses it as the rest.
#pragma once

#include <string>

namespace loader
{

/** The path the loader gave for the shared library, or the program, that holds `address`; empty when
    no loaded object holds it. */
std::string loadedLibraryPath(const void* address);

/** Keeps the shared library that holds `address` loaded until the process ends: later calls of
    dlclose on it unload nothing, and its static destructors run only at exit. True when it is kept,
    and for the program itself, which is never unloaded; false when no loaded object holds the
    address. */
bool keepLibraryLoaded(const void* address) noexcept;

} // namespace loader
