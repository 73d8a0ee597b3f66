// Keeping a library loaded: the loader is asked for the object again by its own name, without loading
// anything new, and told never to unload it (RTLD_NODELETE on an object already loaded turns it into
// one that stays).
#include "platform/accelerate/KeepLoaded.h"

#include <dlfcn.h>
#include <link.h>

namespace accel
{

bool keepLibraryLoaded(const void* address) noexcept
{
    Dl_info info{};
    link_map* object = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 || object == nullptr)
        return false;
    // The program itself is listed without a name.
    if (object->l_name == nullptr || object->l_name[0] == '\0')
        return true;
    void* handle = dlopen(object->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle == nullptr)
        return false;
    // The object stays for good; the reference this call took is not needed for that.
    dlclose(handle);
    return true;
}

} // namespace accel
