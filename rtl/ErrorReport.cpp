#include "ErrorReport.h"

#include "Error.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace rtl
{

namespace
{

ErrorReporter &currentReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

void showMessageBox(const QString &text)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
}

} // namespace

void reportError(const QString &text)
{
    if (currentReporter())
        currentReporter()(text);
    else
        showMessageBox(text);
}

void reportCurrentException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        reportError(errorText(e));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
}

ErrorReporter setErrorReporter(ErrorReporter reporter)
{
    return std::exchange(currentReporter(), std::move(reporter));
}

} // namespace rtl
