/*
 * Sends every report to one process-wide reporter function, which is empty until someone sets one.
 * While it is empty, each report opens a modal critical message box over the operator's window.
 */
#include "ErrorReport.h"

#include "Error.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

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

// The window the operator is working in: the modal one running, else the
// active one.
QWidget *operatorWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void showMessageBox(const ErrorMessage &report)
{
    QWidget *window = operatorWindow();
    const QString title = window != nullptr && !window->windowTitle().isEmpty()
                              ? window->windowTitle()
                              : QApplication::applicationName();
    // Parenting the box to that window keeps it over the window; with no window it opens as a
    // top-level box.
    QMessageBox box(QMessageBox::Critical, title, report.text, QMessageBox::Ok, window);
    box.setDetailedText(report.details);
    box.exec();
}

} // namespace

void reportError(const QString &text, const QString &details)
{
    const ErrorMessage report{text, details};
    if (currentReporter())
        currentReporter()(report);
    else
        showMessageBox(report);
}

void reportCurrentException()
{
    try {
        // Rethrowing the active exception lets the handlers sort it by type; with no exception
        // active, a bare throw calls std::terminate.
        throw;
    } catch (const std::exception &e) {
        reportError(errorText(e), errorDetails(e));
    } catch (...) {
        // An exception not derived from std::exception gets this fixed generic text and no
        // details.
        reportError(QStringLiteral("Se produjo un error inesperado."));
    }
}

ErrorReporter setErrorReporter(ErrorReporter reporter)
{
    return std::exchange(currentReporter(), std::move(reporter));
}

} // namespace rtl
