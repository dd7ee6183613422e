#include "PlateImageFile.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>

namespace PlateImageFile
{

namespace
{

constexpr int kNumbers = 5000;

// Seeded once per process, so runs of a host do not repeat one sequence.
int drawNumber()
{
    return static_cast<int>(QRandomGenerator::global()->bounded(kNumbers));
}

} // namespace

QString PathFor(const QString &folder, const QString &plate, int number)
{
    return folder + QDir::separator() + plate + u'_' + QString::number(number) + QStringLiteral(".png");
}

QString Save(const QImage &picture, const QString &folder, const QString &plate, QString *attemptedPath)
{
    // Random draws first; once most names are taken, the free ones in order.
    for (int attempt = 0; attempt < 2 * kNumbers; ++attempt) {
        const int number = attempt < kNumbers ? drawNumber() : attempt - kNumbers;
        const QString path = PathFor(folder, plate, number);
        if (attemptedPath != nullptr)
            *attemptedPath = path;
        QFile file(path);
        // NewOnly: the check for an existing file and the creation are one step.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            throw rtl::Error(QStringLiteral("Cannot save the picture %1: %2").arg(path, file.errorString()));
        }
        QImageWriter writer(&file, "png");
        writer.setCompression(PngCompression);
        if (!writer.write(picture)) {
            const QString reason = writer.errorString();
            file.remove();
            throw rtl::Error(QStringLiteral("Cannot save the picture %1: %2").arg(path, reason));
        }
        return path;
    }
    throw rtl::Error(QStringLiteral("Cannot save the picture in %1: every name for the plate %2 is taken")
                         .arg(folder, plate));
}

} // namespace PlateImageFile
