/*
 * Keeps one process-wide table from class name to constructor function. Registering the same
 * function again is harmless, a different one under a taken name is refused, and lookup gives null
 * for an unknown name. Before a module is unloaded, each entry whose constructor lies inside it is
 * dropped; the platform loader says which module holds each function address.
 */
#include "ClassRegistry.h"

#include "Error.h"

#include <QHash>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace rtl::ClassRegistry
{

namespace
{

QHash<QString, TComponentClass> &classes()
{
    // Built on first call, so a registration made during any static initialisation finds the table
    // already constructed.
    static QHash<QString, TComponentClass> registry;
    return registry;
}

// The module that holds a function, compared with a loader handle.
bool livesIn(TComponentClass create, void *moduleHandle)
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    // With UNCHANGED_REFCOUNT the lookup adds no reference that would keep the module loaded.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(create), &module);
    return module == static_cast<HMODULE>(moduleHandle);
#else
    Dl_info info{};
    link_map *map = nullptr;
    // If either lookup fails, the function counts as not in the module; otherwise the module's
    // link-map load address must equal the base of the object that holds the function.
    if (dladdr(reinterpret_cast<void *>(create), &info) == 0 ||
        dlinfo(moduleHandle, RTLD_DI_LINKMAP, &map) != 0)
        return false;
    return map != nullptr && reinterpret_cast<void *>(map->l_addr) == info.dli_fbase;
#endif
}

} // namespace

void registerClass(const QString &name, TComponentClass create)
{
    auto existing = classes().constFind(name);
    if (existing != classes().cend()) {
        if (*existing == create)
            return;
        throw Error(QStringLiteral("A class named %1 already exists").arg(name));
    }
    classes().insert(name, create);
}

TComponentClass getClass(const QString &name)
{
    return classes().value(name, nullptr);
}

void unregisterModuleClasses(void *moduleHandle)
{
    classes().removeIf([moduleHandle](const auto &entry) { return livesIn(entry.value(), moduleHandle); });
}

} // namespace rtl::ClassRegistry
