/*
 * Keeps one progress line on standard error, redrawn after a carriage return and padded or blanked
 * with spaces. Nothing is written when descriptor 2 is not a terminal.
 */
#include "ProgressLine.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
// On Windows the call is spelled with an underscore, and this alias lets the constructor test
// descriptor 2 on both platforms.
#define isatty _isatty
#else
#include <unistd.h>
#endif

ProgressLine::ProgressLine(qsizetype total) : m_terminal(isatty(2) != 0), m_total(total)
{
    m_clock.start();
}

ProgressLine::~ProgressLine()
{
    clear();
}

QByteArray ProgressLine::text(qsizetype done, qsizetype total, double seconds)
{
    QString line = QStringLiteral("%1/%2 pictures").arg(done).arg(total);
    // No rate is shown until a picture is done and time has passed, which also keeps rate above
    // zero. For example, 12 of 200 in 4 s gives 3.0/s and round(188/3) = 63 s, shown as 1:03.
    if (done > 0 && seconds > 0) {
        const double rate = double(done) / seconds;
        const qint64 left = qRound64(double(total - done) / rate);
        const QString time =
            left >= 3600 ? QString::asprintf("%lld:%02lld:%02lld", left / 3600, left / 60 % 60, left % 60)
                         : QString::asprintf("%lld:%02lld", left / 60, left % 60);
        line += QStringLiteral(", %1/s, %2 left").arg(rate, 0, 'f', 1).arg(time);
    }
    return line.toUtf8();
}

void ProgressLine::show(qsizetype done)
{
    if (!m_terminal)
        return;
    const QByteArray line = text(done, m_total, double(m_clock.nsecsElapsed()) / 1e9);
    // Spaces wipe what a longer line before it left.
    write(QByteArray("\r") + line + QByteArray(qMax<qsizetype>(0, m_shownWidth - line.size()), ' '));
    m_shownWidth = line.size();
}

void ProgressLine::clear()
{
    if (!m_terminal || m_shownWidth == 0)
        return;
    // Blanks the line and returns to its start, so the next message begins clean.
    write(QByteArray("\r") + QByteArray(m_shownWidth, ' ') + QByteArray("\r"));
    m_shownWidth = 0;
}

void ProgressLine::write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
