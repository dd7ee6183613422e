#pragma once

// Loading libraries by file name through the platform loader.
//
// Header-only and hidden on purpose: the functions are compiled into the
// module that calls them, so the loader searches that module's own paths
// (RUNPATH $ORIGIN on Linux), and a library placed beside the caller is the
// one found, like Windows finds a DLL beside the program.

#include <QString>

#if defined(_WIN32)
#include <windows.h>
#define MORVASK_LOCAL
#else
#include <dlfcn.h>
#define MORVASK_LOCAL __attribute__((visibility("hidden")))
#endif

namespace rtl::loader
{

// The handle of the loaded library, or null; the loader's reason in *error.
MORVASK_LOCAL inline void *loadLibrary(const QString &fileName, QString *error = nullptr)
{
#if defined(_WIN32)
    void *handle = LoadLibraryW(reinterpret_cast<LPCWSTR>(fileName.utf16()));
    if (handle == nullptr && error != nullptr)
        *error = QStringLiteral("error %1").arg(GetLastError());
#else
    void *handle = dlopen(fileName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr)
        *error = QString::fromLocal8Bit(dlerror());
#endif
    return handle;
}

MORVASK_LOCAL inline void *findSymbol(void *handle, const char *name)
{
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

MORVASK_LOCAL inline void freeLibrary(void *handle)
{
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

} // namespace rtl::loader

#undef MORVASK_LOCAL
