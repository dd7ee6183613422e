#pragma once

#include "PictureReader.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Reads pictures on several threads, each with its own settings, capture
// session and engine (an engine instance is never shared), and hands the
// readings back in the pictures' order: the reading of a picture waits
// until those of every picture before it are handed back.
class ReadingPool
{
public:
    // What became of one picture: its reading, or why it could not be read.
    struct Result {
        std::optional<PictureReader::Outcome> outcome;
        QString error; // in English, on one line; set when there is no outcome
    };
    using Deliver = std::function<void(const QString &picture, const Result &result)>;

    // Starts one engine per job, one after the other; raises rtl::Error
    // when one does not start.
    ReadingPool(const Settings &settings, bool saveEvidence, int jobs);
    ~ReadingPool();
    ReadingPool(const ReadingPool &) = delete;
    ReadingPool &operator=(const ReadingPool &) = delete;

    // Reads the pictures and calls deliver for each, in their order, on the
    // calling thread.
    void run(const QStringList &pictures, const Deliver &deliver);

private:
    struct Worker;
    class Queue;

    std::vector<std::unique_ptr<Worker>> m_workers;
};
