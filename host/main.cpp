/*
 * Starts the host window centred on its screen and runs the Qt event loop. On Unix, SIGTERM and
 * SIGINT are passed through a socket pair into that loop, so the program ends through
 * QApplication::quit instead of inside a signal handler.
 */
#include "uMain.h"

#include <QApplication>
#include <QScreen>

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

int signalPipe[2] = {-1, -1};
bool terminationRequested = false;

void onTerminate(int)
{
    // write is safe to call in a signal handler; the byte only wakes the notifier, and its value
    // is never read.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// A termination request from the session (SIGTERM, SIGINT) closes the program
// the ordinary way, through the event loop.
void quitOnTerminationSignals(QApplication &app)
{
    // If no socket pair can be made, the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        terminationRequested = true;
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("plate_host"));
#if defined(Q_OS_UNIX)
    quitOnTerminationSignals(app);
#endif
    TForm_Main window;
#if defined(Q_OS_UNIX)
    // Asked to end while start-up still showed a message.
    if (terminationRequested)
        return 0;
#endif
    // Centres the window's own rectangle on the screen's available area.
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
