#include "LibraryFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace alpr
{
namespace
{

// An address inside this library.
const char kAnchor = 0;

std::string folderOf(const std::string &file)
{
    const std::size_t slash = file.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
}

} // namespace

std::string libraryFolder()
{
#ifdef _WIN32
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &kAnchor, &module))
        return {};
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return folderOf(std::string(path, length));
#else
    Dl_info info{};
    if (!dladdr(&kAnchor, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    return folderOf(info.dli_fname);
#endif
}

} // namespace alpr
