#include "ReadingPool.h"

#include "capture/CaptureSession.h"
#include "Error.h"
#include "WindowFont.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

struct ReadingPool::Worker {
    explicit Worker(const Settings &values, bool saveEvidence)
        : settings(values), session(settings), reader(session, saveEvidence)
    {
    }

    Settings settings; // the session holds on to them
    CaptureSession session;
    PictureReader reader;
};

// The pictures handed out to the workers, and their results held until
// every earlier one has been handed back.
class ReadingPool::Queue
{
public:
    explicit Queue(const QStringList &pictures) : m_pictures(pictures), m_results(pictures.size()) {}

    // The next picture to read; -1 when there is none left.
    qsizetype take()
    {
        const std::lock_guard lock(m_mutex);
        return m_stopped || m_next == m_pictures.size() ? -1 : m_next++;
    }
    const QString &picture(qsizetype index) const { return m_pictures[index]; }

    void put(qsizetype index, Result result)
    {
        const std::lock_guard lock(m_mutex);
        m_results[std::size_t(index)] = std::move(result);
        m_ready.notify_all();
    }

    // Waits for a picture's result and takes it.
    Result await(qsizetype index)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_results[std::size_t(index)].has_value(); });
        Result result = std::move(*m_results[std::size_t(index)]);
        m_results[std::size_t(index)].reset();
        return result;
    }

    // No picture is handed out any more.
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }

private:
    const QStringList &m_pictures;
    std::vector<std::optional<Result>> m_results;
    qsizetype m_next = 0;
    bool m_stopped = false;
    std::mutex m_mutex;
    std::condition_variable m_ready;
};

namespace
{

// Qt finds its picture-format plug-ins and sets up its fonts once, on the
// first thread that needs them, and leaves thread-local state behind there
// (a regular expression's stack). Done on the thread that starts the pool,
// no reading thread holds any: built with MinGW, a reading thread that
// freed such state at its exit crashed the program (a damaged picture or a
// drawn evidence picture on a reading thread, under Wine).
void setUpQtHere()
{
    QImageReader::supportedImageFormats();
    QImage probe(16, 16, QImage::Format_RGB32);
    QPainter painter(&probe);
    painter.setFont(rtl::windowFont(12));
    painter.drawText(0, 12, QStringLiteral("A"));
}

ReadingPool::Result readOne(const PictureReader &reader, const QString &picture)
{
    ReadingPool::Result result;
    try {
        result.outcome = reader.read(picture);
    } catch (const rtl::Error &error) {
        result.error = error.message();
    } catch (const std::exception &error) {
        result.error = QString::fromUtf8(error.what());
    }
    return result;
}

} // namespace

// The engines start one by one on this thread: starting one sets
// process-wide values that the others read while reading.
ReadingPool::ReadingPool(const Settings &settings, bool saveEvidence, int jobs)
{
    setUpQtHere();
    for (int i = 0; i < qMax(1, jobs); ++i) {
        auto worker = std::make_unique<Worker>(settings, saveEvidence);
        if (!worker->session.startEngine())
            throw rtl::Error(
                QStringLiteral("the plate engine did not start for the country \"%1\" (settings: "
                               "CONFIG_FILE %2, RUNTIME_DIR %3)")
                    .arg(settings.country, settings.configFile, settings.runtimeDir));
        m_workers.push_back(std::move(worker));
    }
}

ReadingPool::~ReadingPool() = default;

void ReadingPool::run(const QStringList &pictures, const Deliver &deliver)
{
    Queue queue(pictures);
    std::vector<std::jthread> threads;
    for (const auto &worker : m_workers) {
        threads.emplace_back([&queue, reader = &worker->reader] {
            for (qsizetype index = queue.take(); index >= 0; index = queue.take())
                queue.put(index, readOne(*reader, queue.picture(index)));
        });
    }
    try {
        for (qsizetype index = 0; index < pictures.size(); ++index)
            deliver(pictures[index], queue.await(index));
    } catch (...) {
        // The workers finish the pictures they hold and take no more.
        queue.stop();
        throw;
    }
}
