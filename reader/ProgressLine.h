#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

// How far a run has got, on one line of standard error rewritten in place
// ("12/200 pictures, 3.1/s, 0:52 left"), shown only when standard error is
// a terminal: a log or a pipe gets nothing of it.
class ProgressLine
{
public:
    explicit ProgressLine(qsizetype total);
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // done pictures of the total, shown again.
    void show(qsizetype done);
    // Clears the line, before another line is written to standard error or
    // at the end; show() brings it back.
    void clear();

    // The line's text after seconds.
    static QByteArray text(qsizetype done, qsizetype total, double seconds);

private:
    void write(const QByteArray &bytes);

    bool m_terminal;
    qsizetype m_total;
    qsizetype m_shownWidth = 0;
    QElapsedTimer m_clock;
};
