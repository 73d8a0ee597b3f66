// The loader's own answers: dladdr for the object that holds an address, and RTLD_NODELETE on an
// object already loaded (asked for again by its own name with RTLD_NOLOAD, so nothing new is loaded)
// to make it one that stays.
#include "platform/loader/LoadedLibrary.h"

#include <dlfcn.h>
#include <link.h>

namespace loader
{

std::string loadedLibraryPath(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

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

} // namespace loader
