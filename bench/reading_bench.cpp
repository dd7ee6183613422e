// What reaches the host, measured on photos with ground truth: each picture
// goes through plate_read's reading (the capture window's code: facade, best
// plate, verdict, drawing, saved picture) with the built-in engine.
// Usage: reading_bench PLATES_DIR [--verbose] [--country=CODE]
// PLATES_DIR holds sets (eu, br, us) of pictures, each with a .txt line:
// file, x, y, width, height, plate (tab-separated). Reports per set the
// engine's first plate top-1, the host's top-1, extra plates per picture,
// the green verdicts and how many of them are wrong, and the median time.

#include "capture/CaptureSession.h"
#include "openalpr/openalpr.h"
#include "PictureReader.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QRect>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// One ground-truth line: the picture's path, the plate's box in the stored picture's pixels, and
// the expected text.
struct Truth {
    QString file;
    QRect box;
    QString plate;
};

// Reads only the first line of each .txt in name order; unreadable files and lines with fewer than
// six tab fields are skipped, and the picture's path is taken relative to the set.
QList<Truth> truthsOf(const QDir &set)
{
    QList<Truth> truths;
    for (const QString &name : set.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(set.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(u'\t');
        if (fields.size() < 6)
            continue;
        truths.append({set.filePath(fields[0]),
                       QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt()),
                       fields[5]});
    }
    return truths;
}

// Bounding box of the corners, each as a 1 × 1 rectangle: corners (10,20) and (50,40) give a box
// of 41 × 21 at (10,20); with no corners it stays null.
QRect boxOf(const TOpenALPRPlate &plate)
{
    QRect box;
    for (const QPoint &corner : plate.Coordinates)
        box = box.isNull() ? QRect(corner, QSize(1, 1)) : box.united(QRect(corner, QSize(1, 1)));
    return box;
}

// The truth's box in the picture the host holds: a large picture is held
// reduced, a turned one upright (the longer sides match either way).
QRect heldBox(const Truth &truth, const QSize &held)
{
    // Falls back to the truth's own box when the stored size cannot be read or nothing is held.
    // Otherwise it only scales, by the ratio of the longer sides: stored 8000 × 6000 and held 4000
    // × 3000 give 0.5, so (4000,3000,800,260) becomes (2000,1500,400,130).
    const QSize stored = QImageReader(truth.file).size();
    if (!stored.isValid() || held.isEmpty())
        return truth.box;
    const double factor =
        double(std::max(held.width(), held.height())) / std::max(stored.width(), stored.height());
    return QRect(qRound(truth.box.x() * factor), qRound(truth.box.y() * factor),
                 qRound(truth.box.width() * factor), qRound(truth.box.height() * factor));
}

// Intersection over union. Two 10 × 10 boxes offset by 5 pixels give 50 / 150 = 0.33, which is
// below the 0.4 the loop needs. Empty boxes give 0, not a division by zero.
double iou(const QRect &a, const QRect &b)
{
    const QRect inter = a & b;
    const double overlap = double(inter.width()) * inter.height();
    const double all = double(a.width()) * a.height() + double(b.width()) * b.height() - overlap;
    return all > 0 ? overlap / all : 0;
}

// The host's reading may carry hyphens and the truth does not, so they are removed before
// comparing.
QString unhyphenated(QString plate)
{
    return plate.remove(u'-');
}

struct Tally {
    int pictures = 0, engineTop1 = 0, hostTop1 = 0, extra = 0, green = 0, greenWrong = 0;
    std::vector<double> ms;
};

void measure(const QString &setName, const QString &country, const QDir &set, bool verbose,
             const QString &evidence)
{
    // The engine's configuration and runtime data are found in ../bin, relative to the
    // executable's folder.
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    Settings settings = Settings::defaults();
    // A --country argument overrides the set's name for every set.
    settings.country = country.isEmpty() ? setName : country;
    settings.configFile = bin + QStringLiteral("/openalpr.conf");
    settings.runtimeDir = bin + QStringLiteral("/runtime_data");
    settings.threshold = QStringLiteral("86");
    settings.pictureFolder = evidence;
    CaptureSession session(settings);
    if (!session.startEngine()) {
        std::fprintf(stderr, "engine not loaded for %s\n", qPrintable(setName));
        return;
    }
    const PictureReader reader(session, true);
    Tally t;
    for (const Truth &truth : truthsOf(set)) {
        const PictureReader::Outcome outcome = reader.read(truth.file);
        // The engine's full list of plates for this picture, read from the session after the
        // reader has run.
        const auto &plates = session.result()->Plates();
        const bool engineRight = !plates.empty() && plates.front()->Plate == truth.plate;
        const bool hostRight = unhyphenated(outcome.reading.plate) == truth.plate;
        const QRect box = heldBox(truth, session.picture().size());
        bool found = false;
        for (const auto &plate : plates)
            found = found || iou(boxOf(*plate), box) > 0.4;
        ++t.pictures;
        t.engineTop1 += engineRight;
        t.hostTop1 += hostRight;
        // Every plate counts as extra except at most one that matches the truth's box: 3 plates
        // with one match give 2, and 3 with none give 3.
        t.extra += int(plates.size()) - (found ? 1 : 0);
        t.green += outcome.trusted;
        // A green verdict on a reading that differs from the truth.
        t.greenWrong += outcome.trusted && !hostRight;
        t.ms.push_back(outcome.milliseconds);
        if (verbose)
            std::printf("%s\t%s\t%s\t%s%s\t%d plates\n", qPrintable(QFileInfo(truth.file).fileName()),
                        qPrintable(truth.plate), qPrintable(outcome.reading.plate),
                        hostRight ? "right" : "WRONG", outcome.trusted ? " green" : "", int(plates.size()));
    }
    // An empty or missing set prints no row, which avoids dividing by zero and indexing an empty
    // list of times.
    if (t.pictures == 0)
        return;
    // Sorted for the median; with an even count the upper middle is taken, so for 4 times it is
    // the third smallest.
    std::sort(t.ms.begin(), t.ms.end());
    const double n = t.pictures;
    std::printf("| %s | %d | %.1f%% | %.1f%% | %.2f | %.1f%% | %.1f%% | %.0f |\n", qPrintable(setName),
                t.pictures, 100 * t.engineTop1 / n, 100 * t.hostTop1 / n, t.extra / n, 100 * t.green / n,
                100 * t.greenWrong / n, t.ms[t.ms.size() / 2]);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before the application and any engine start, so the limit is in the environment from the
    // beginning.
    qputenv("OMP_THREAD_LIMIT", "1");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: reading_bench PLATES_DIR [--verbose] [--country=CODE]\n");
        return 2;
    }
    const bool verbose = arguments.contains(QStringLiteral("--verbose"));
    QString country;
    for (const QString &argument : arguments) {
        // When several --country= arguments are given, the last one wins.
        if (argument.startsWith(QStringLiteral("--country=")))
            country = argument.mid(10);
    }
    // Saved pictures go to a temporary folder that is removed when the program ends.
    QTemporaryDir evidence;
    std::printf(
        "| set | pictures | engine's first plate top-1 | host top-1 | extra plates per picture | green | "
        "green but wrong | median ms to saved picture |\n|---|---|---|---|---|---|---|---|\n");
    const QDir root(arguments[1]);
    // Only the sets that exist are measured, always in the order eu, br, us.
    for (const QString &set : {QStringLiteral("eu"), QStringLiteral("br"), QStringLiteral("us")}) {
        if (root.exists(set))
            measure(set, country, QDir(root.filePath(set)), verbose, evidence.path());
    }
    return 0;
}
