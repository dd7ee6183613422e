#pragma once

#include "rtl_global.h"

#include <QString>

#include <functional>

namespace rtl
{

// The application's general error report. Handlers that the event loop calls
// catch at their boundary and hand the error here; by default it shows a
// message box with the error's text. Tests replace it to collect reports.
using ErrorReporter = std::function<void(const QString &text)>;

RTL_EXPORT void reportError(const QString &text);

// Reports the exception currently being handled; call only inside a catch.
RTL_EXPORT void reportCurrentException();

// Replaces the reporter and returns the previous one; an empty function
// restores the message box.
RTL_EXPORT ErrorReporter setErrorReporter(ErrorReporter reporter);

// Runs a handler body; whatever it throws goes to the error report instead of
// crossing the event loop.
template <typename F> void guarded(F &&body) noexcept
{
    try {
        body();
    } catch (...) {
        reportCurrentException();
    }
}

} // namespace rtl
