// plate_read: reads plate pictures in batch as the capture window would and
// prints one line per picture (JSON lines or CSV). Folders are read picture
// by picture; several pictures are read at once, each job with its own
// engine, and printed in the order given. --help says it all.

#include "Error.h"
#include "ProgressLine.h"
#include "ReadingOutput.h"
#include "ReadingPool.h"
#include "ReadOptions.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace
{

constexpr int kExitRead = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

using ReadingOutput::printError;

// Prints each picture's line, or its error, as the pool hands them back in
// order, with the progress line kept below them on a terminal.
class Printer
{
public:
    Printer(ReadingOutput::Format format, qsizetype total) : m_format(format), m_progress(total)
    {
        printLine(ReadingOutput::header(format));
        m_progress.show(0);
    }

    void print(const QString &picture, const ReadingPool::Result &result)
    {
        if (result.outcome)
            printLine(ReadingOutput::line(m_format, *result.outcome));
        const QString error = result.outcome ? result.outcome->error : result.error;
        if (!error.isEmpty()) {
            m_progress.clear();
            printError(picture, error);
            m_failed = true;
        }
        m_progress.show(++m_done);
    }

    bool failed() const { return m_failed; }

private:
    static void printLine(const QByteArray &line)
    {
        if (line.isEmpty())
            return;
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    ReadingOutput::Format m_format;
    ProgressLine m_progress;
    qsizetype m_done = 0;
    bool m_failed = false;
};

// The evidence folder with its parents. One that cannot be made is
// reported here, and each save into it says why it failed.
void prepareEvidenceFolder(const QString &folder)
{
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        printError(QDir::toNativeSeparators(folder), QStringLiteral("cannot create the evidence folder"));
}

int readAll(const ReadOptions::Options &options)
{
    const bool saveEvidence = !options.evidenceFolder.isEmpty();
    prepareEvidenceFolder(options.evidenceFolder);
    bool failed = options.unreadable > 0;
    if (!options.pictures.isEmpty()) {
        const int jobs = int(qMin<qsizetype>(options.jobs, options.pictures.size()));
        ReadingPool pool(options.settings, saveEvidence, jobs);
        Printer printer(options.format, options.pictures.size());
        pool.run(options.pictures, [&printer](const QString &picture, const ReadingPool::Result &result) {
            printer.print(picture, result);
        });
        failed = failed || printer.failed();
    }
    return failed ? kExitFailed : kExitRead;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The lines are UTF-8; a console shows them so. Windows' own platform
    // needs no display and brings the system's fonts.
    SetConsoleOutputCP(CP_UTF8);
#else
    // No window: pictures are drawn in memory, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("plate_read"));
    try {
        const std::optional<ReadOptions::Options> options = ReadOptions::parse(QGuiApplication::arguments());
        return options ? readAll(*options) : kExitRead;
    } catch (const ReadOptions::UsageError &error) {
        printError(error.message() + QStringLiteral(" (plate_read --help tells more)"));
        return kExitUsage;
    } catch (const rtl::Error &error) {
        printError(error.message());
        return kExitFailed;
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        return kExitFailed;
    }
}
