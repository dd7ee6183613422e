/*
 * Finds the folder of the library holding this code by asking the system which loaded module
 * contains the address of kAnchor, then cutting that module's file name at its last slash or
 * backslash.
 */
#include "LibraryFolder.h"

#ifdef _WIN32
#include <filesystem>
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

// For example "lib.so" gives ".", "/lib.so" gives "/" and "/opt/x/lib.so" gives "/opt/x".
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
    // The reference count is left unchanged, so no release call is needed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&kAnchor), &module))
        return {};
    // Long paths included; the folder in UTF-8, as the engine takes paths.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    // A length that fills the whole buffer means the name was cut short.
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    const std::u8string utf8 = std::filesystem::path(path).u8string();
    return folderOf(std::string(utf8.begin(), utf8.end()));
#else
    Dl_info info{};
    if (!dladdr(&kAnchor, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    return folderOf(info.dli_fname);
#endif
}

} // namespace alpr
