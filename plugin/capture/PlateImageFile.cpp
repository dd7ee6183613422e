#include "capture/PlateImageFile.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>

namespace PlateImageFile
{

namespace
{

constexpr int kNumbers = 5000;

const QString kCannotSave =
    QStringLiteral("No se pudo guardar la imagen de la chapa. Compruebe la carpeta de "
                   "imágenes en Configuración (F12).");

// The technical side of a failure: the file and the system's reason.
QString fileDetails(const QString &path, const QString &reason)
{
    return QStringLiteral("Archivo: %1\nCausa: %2").arg(QDir::toNativeSeparators(path), reason);
}

// Seeded once per process, so runs of a host do not repeat one sequence.
int drawNumber()
{
    return static_cast<int>(QRandomGenerator::global()->bounded(kNumbers));
}

} // namespace

QString pathFor(const QString &folder, const QString &plate, int number)
{
    return folder + QDir::separator() + plate + u'_' + QString::number(number) + QStringLiteral(".png");
}

QString save(const QImage &picture, const QString &folder, const QString &plate, QString *attemptedPath)
{
    // Random draws first; once most names are taken, the free ones in order.
    for (int attempt = 0; attempt < 2 * kNumbers; ++attempt) {
        const int number = attempt < kNumbers ? drawNumber() : attempt - kNumbers;
        const QString path = pathFor(folder, plate, number);
        if (attemptedPath != nullptr)
            *attemptedPath = path;
        QFile file(path);
        // NewOnly: the check for an existing file and the creation are one step.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            throw rtl::Error(kCannotSave, fileDetails(path, file.errorString()));
        }
        QImageWriter writer(&file, "png");
        writer.setCompression(kPngCompression);
        if (!writer.write(picture)) {
            const QString reason = writer.errorString();
            file.remove();
            throw rtl::Error(kCannotSave, fileDetails(path, reason));
        }
        return path;
    }
    throw rtl::Error(kCannotSave,
                     QStringLiteral("Carpeta: %1\nCausa: todos los nombres para la chapa %2 están ocupados")
                         .arg(QDir::toNativeSeparators(folder), plate));
}

QString rename(const QString &path, const QString &plate)
{
    const QFileInfo old(path);
    const QString folder = old.absolutePath();
    bool numbered = false;
    const int kept = old.completeBaseName().section(u'_', -1).toInt(&numbered);
    QString reason;
    for (int attempt = 0; attempt < 2 * kNumbers; ++attempt) {
        int number = attempt < kNumbers ? drawNumber() : attempt - kNumbers;
        if (attempt == 0 && numbered)
            number = kept;
        const QString target = pathFor(folder, plate, number);
        if (QDir::cleanPath(QFileInfo(target).absoluteFilePath()) == QDir::cleanPath(old.absoluteFilePath()))
            return path;
        // Renaming never replaces an existing file: a taken name fails.
        QFile file(path);
        if (file.rename(target))
            return target;
        reason = file.errorString();
        if (!QFileInfo::exists(target) || !old.exists())
            break;
    }
    throw rtl::Error(QStringLiteral("No se pudo cambiar el nombre de la imagen a la chapa %1.").arg(plate),
                     fileDetails(path, reason));
}

} // namespace PlateImageFile
