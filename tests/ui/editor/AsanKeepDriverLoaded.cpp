// For the AddressSanitizer run of the editor's life cycle: keeps the software OpenGL driver mapped
// until the process ends. Mesa unloads it when the last context goes; the leak report at exit would
// then list the driver's own allocations under an unknown module, which no suppression can name.
#include <dlfcn.h>

namespace
{
[[maybe_unused]] const bool driverKept = [] {
    const char* const paths[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                 "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"};
    for (const char* path : paths)
        dlopen(path, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    return true;
}();
} // namespace
