// Large phone photos through the plug-in's picture path: a 48 MP and a
// 200 MP JPEG (gradients and a rendered plate, made here) are each opened by
// a fresh process with loadEncodedPictureFile and read through the facade
// with the built-in engine. Prints per picture the size shown, the time to
// open and to read, the plate read, and the process's peak resident memory
// (VmHWM), against the 400 MB the picture path may take.
// Usage: picture_bench [--keep]   (--keep leaves the JPEGs in the temp folder)

#include "LargeJpeg.h"
#include "openalpr/openalpr.h"
#include "openalpr/PictureFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace
{

struct Photo {
    const char *name;
    int width;
    int height;
};

const Photo kPhotos[] = {{"48 MP", 8000, 6000}, {"200 MP", 16320, 12240}};

// A white plate with dark characters, an eighth of the photo's width.
QImage renderedPlate(int width)
{
    QImage plate(width, width * 13 / 40, QImage::Format_RGB888);
    plate.fill(QColor(235, 235, 230));
    QPainter painter(&plate);
    painter.setPen(QPen(QColor(30, 30, 30), width / 60));
    painter.drawRect(plate.rect().adjusted(width / 60, width / 60, -width / 60, -width / 60));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setBold(true);
    font.setPixelSize(plate.height() * 6 / 10);
    painter.setFont(font);
    painter.drawText(plate.rect(), Qt::AlignCenter, QStringLiteral("ABC1D23"));
    return plate;
}

// Written row by row: no full-size bitmap in the writing process either.
bool writePhoto(const QString &path, const Photo &photo)
{
    const QImage plate = renderedPlate(photo.width / 8);
    const QPoint at(photo.width * 3 / 8, photo.height * 5 / 8);
    const auto paint = [&](int y, uchar *rgb) {
        for (int x = 0; x < photo.width; ++x) {
            rgb[3 * x] = uchar(60 + 120 * x / photo.width);
            rgb[3 * x + 1] = uchar(80 + 100 * y / photo.height);
            rgb[3 * x + 2] = uchar(90 + 60 * (x + y) / (photo.width + photo.height));
        }
        if (y >= at.y() && y < at.y() + plate.height())
            std::memcpy(rgb + 3 * at.x(), plate.constScanLine(y - at.y()), size_t(plate.width()) * 3);
    };
    return picturetest::writeLargeJpeg(path, photo.width, photo.height, paint, 90);
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// One photo in this process: open, read, and report on one line.
int measure(const QString &path)
{
    const QString folder = QStringLiteral(MORVASK_OUTPUT_DIR);
    TOpenALPR facade;
    if (!facade.Initialize(QStringLiteral("br"), folder + QStringLiteral("/openalpr.conf"),
                           folder + QStringLiteral("/runtime_data"))) {
        std::fprintf(stderr, "the engine did not start from %s\n", qPrintable(folder));
        return 1;
    }
    const long before = peakKilobytes();
    QElapsedTimer clock;
    clock.start();
    const EncodedPicture picture = loadEncodedPictureFile(path);
    const qint64 open = clock.restart();
    const auto result = facade.RecognizePicture(picture);
    const qint64 read = clock.elapsed();
    const QString plate = result->Plates().empty() ? QStringLiteral("-") : result->Plates().front()->Plate;
    std::printf("%d x %d\t%lld\t%lld\t%s\t%ld\t%ld\n", picture.picture.width(), picture.picture.height(),
                static_cast<long long>(open), static_cast<long long>(read), qPrintable(plate), before / 1024,
                peakKilobytes() / 1024);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QStringLiteral("--measure"))
        return measure(arguments.at(2));

    QTemporaryDir dir;
    dir.setAutoRemove(!arguments.contains(QStringLiteral("--keep")));
    std::printf("%-7s %-12s %-13s %8s %8s %-8s %9s %9s\n", "photo", "file", "shown", "open ms", "read ms",
                "plate", "start MB", "peak MB");
    for (const Photo &photo : kPhotos) {
        const QString path = dir.filePath(QStringLiteral("%1x%2.jpg").arg(photo.width).arg(photo.height));
        if (!writePhoto(path, photo)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        QProcess child;
        child.start(app.applicationFilePath(), {QStringLiteral("--measure"), path});
        child.waitForFinished(-1);
        const QStringList fields = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\t');
        if (child.exitCode() != 0 || fields.size() != 6) {
            std::fprintf(stderr, "%s: %s\n", photo.name, child.readAllStandardError().constData());
            return 1;
        }
        std::printf("%-7s %9.1f MB %-13s %8s %8s %-8s %9s %9s\n", photo.name,
                    double(QFile(path).size()) / 1e6, qPrintable(fields[0]), qPrintable(fields[1]),
                    qPrintable(fields[2]), qPrintable(fields[3]), qPrintable(fields[4]),
                    qPrintable(fields[5]));
    }
    if (!dir.autoRemove())
        std::printf("pictures kept in %s\n", qPrintable(dir.path()));
    return 0;
}
