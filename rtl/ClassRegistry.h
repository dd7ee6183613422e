#pragma once

#include "rtl_global.h"

#include <QString>

class QObject;

namespace rtl
{

// A component class as the registry knows it: its virtual constructor, which
// takes an optional owner (the new object's parent).
using TComponentClass = QObject *(*)(QObject *owner);

// The process-wide class registry: classes registered by name, found by name.
namespace ClassRegistry
{

// Registers a class under its name. Registering the same class again changes
// nothing; another class under a taken name is refused with an error.
RTL_EXPORT void registerClass(const QString &name, TComponentClass create);

// The class registered under the name, or null when there is none.
RTL_EXPORT TComponentClass getClass(const QString &name);

// Forgets every class whose constructor lives in the given loaded module;
// called before the module is unloaded.
RTL_EXPORT void unregisterModuleClasses(void *moduleHandle);

} // namespace ClassRegistry
} // namespace rtl
