#pragma once

#include "rtl_global.h"

#include <QString>

#include <functional>

namespace rtl
{

// One report: the operator's text and the technical detail behind it.
struct ErrorMessage {
    QString text;
    QString details;

    // Reporters that look only at the text take a report as its text.
    operator QString() const { return text; }
};

// The application's general error report. Handlers that the event loop calls
// catch at their boundary and hand the error here; by default it shows a
// message box titled after the active window, with the details under its
// details button. Tests replace it to collect reports.
using ErrorReporter = std::function<void(const ErrorMessage &report)>;

RTL_EXPORT void reportError(const QString &text, const QString &details = QString());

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
