#include "capture/PlateImageFile.h"

#include "openalpr/PixelConversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace PlateImageFile
{

namespace
{

constexpr int kNumbers = 5000;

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

QString operatorText(SaveError::Cause cause)
{
    switch (cause) {
    case SaveError::Cause::DiskFull:
        return QStringLiteral("No se pudo guardar la imagen de la chapa: disco lleno. Libere espacio en el "
                              "disco o elija otra carpeta de imágenes en Configuración (F12).");
    case SaveError::Cause::PermissionDenied:
        return QStringLiteral("No se pudo guardar la imagen de la chapa: permiso denegado en la carpeta de "
                              "imágenes. Elija otra carpeta en Configuración (F12).");
    case SaveError::Cause::Missing:
        return QStringLiteral("No se pudo guardar la imagen de la chapa: la carpeta de imágenes no existe. "
                              "Créela o elija otra en Configuración (F12).");
    case SaveError::Cause::Other:
        break;
    }
    return QStringLiteral("No se pudo guardar la imagen de la chapa. Compruebe la carpeta de "
                          "imágenes en Configuración (F12).");
}

QString causeDetails(SaveError::Cause cause, const QString &path, const QString &reason)
{
    const QString spanish = SaveError::causeText(cause);
    if (spanish.isEmpty() || reason.isEmpty())
        return fileDetails(path, spanish.isEmpty() ? reason : spanish);
    return fileDetails(path, spanish + QStringLiteral(" (") + reason + u')');
}

// Why a file could not be made or written in the folder, as far as the
// folder and the disk tell.
SaveError::Cause causeOf(const QString &folder, const QFileDevice &file, qint64 needed)
{
    const QFileInfo where(folder);
    if (!where.isDir())
        return SaveError::Cause::Missing;
    const QStorageInfo disk(folder);
    if (file.error() == QFileDevice::PermissionsError || !where.isWritable() ||
        (disk.isValid() && disk.isReadOnly()))
        return SaveError::Cause::PermissionDenied;
    if (disk.isValid() && disk.bytesAvailable() < needed + 65536)
        return SaveError::Cause::DiskFull;
    return SaveError::Cause::Other;
}

// Puts what was written onto the disk, so that a full disk shows now and a
// saved picture survives a power loss.
bool syncToDisk(QFile &file)
{
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

QByteArray encodePng(const QImage &picture, const QString &target)
{
    QString reason;
    QByteArray png = PixelConversion::encode(picture, "png", {-1, kPngCompression}, &reason);
    if (png.isEmpty())
        throw SaveError(SaveError::Cause::Other, target, reason);
    return png;
}

// Writes the bytes whole into a new hidden file beside the target, flushed to
// the disk, and returns its path; removes it and raises SaveError naming the
// target on any failure.
QString writeTemporary(const QString &folder, const QString &target, const QByteArray &bytes)
{
    const QString path = folder + QDir::separator() + u'.' + QFileInfo(target).fileName() + u'.' +
                         QString::number(QRandomGenerator::global()->generate(), 36) +
                         QStringLiteral(".part");
    QFile file(path);
    // NewOnly: never another's file; the mode is that of any new file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw SaveError(causeOf(folder, file, bytes.size()), target, file.errorString());
    const bool written = file.write(bytes) == bytes.size() && file.flush() && syncToDisk(file);
    const QString reason = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(path);
        throw SaveError(causeOf(folder, file, bytes.size()), target, reason);
    }
    return path;
}

} // namespace

SaveError::SaveError(Cause cause, const QString &path, const QString &reason)
    : rtl::Error(operatorText(cause), causeDetails(cause, path, reason)), m_cause(cause), m_path(path),
      m_reason(reason)
{
}

QString SaveError::causeText(Cause cause)
{
    switch (cause) {
    case Cause::DiskFull:
        return QStringLiteral("disco lleno");
    case Cause::PermissionDenied:
        return QStringLiteral("permiso denegado");
    case Cause::Missing:
        return QStringLiteral("no existe la carpeta");
    case Cause::Other:
        break;
    }
    return QString();
}

QString SaveError::plainText() const
{
    QString cause;
    switch (m_cause) {
    case Cause::DiskFull:
        cause = QStringLiteral("disk full");
        break;
    case Cause::PermissionDenied:
        cause = QStringLiteral("permission denied");
        break;
    case Cause::Missing:
        cause = QStringLiteral("the folder does not exist");
        break;
    case Cause::Other:
        cause = m_reason;
        break;
    }
    return QStringLiteral("cannot save the evidence picture %1: %2")
        .arg(QDir::toNativeSeparators(m_path), cause);
}

QString pathFor(const QString &folder, const QString &plate, int number)
{
    // In the system's own form, as hosts store it: the folder may come from
    // the settings with either separator.
    return QDir::toNativeSeparators(folder) + QDir::separator() + plate + u'_' + QString::number(number) +
           QStringLiteral(".png");
}

namespace
{

// Gives the whole temporary file the first free name for the plate: the
// preferred number when it is free, then random draws, then the free ones in
// order. Renaming never replaces a file, so a name taken meanwhile draws
// again. The temporary file is removed on failure.
QString placeUnderName(const QString &temporary, const QString &folder, const QString &plate, int preferred,
                       QString *attemptedPath)
{
    for (int attempt = 0; attempt < 2 * kNumbers; ++attempt) {
        int number = attempt < kNumbers ? drawNumber() : attempt - kNumbers;
        if (attempt == 0 && preferred >= 0)
            number = preferred;
        const QString path = pathFor(folder, plate, number);
        if (attemptedPath != nullptr)
            *attemptedPath = path;
        if (QFileInfo::exists(path))
            continue;
        QFile file(temporary);
        if (file.rename(path))
            return path;
        if (QFileInfo::exists(path))
            continue;
        QFile::remove(temporary);
        throw SaveError(causeOf(folder, file, 0), path, file.errorString());
    }
    QFile::remove(temporary);
    throw rtl::Error(operatorText(SaveError::Cause::Other),
                     QStringLiteral("Carpeta: %1\nCausa: todos los nombres para la chapa %2 están ocupados")
                         .arg(QDir::toNativeSeparators(folder), plate));
}

} // namespace

QString save(const QImage &picture, const QString &folder, const QString &plate, QString *attemptedPath)
{
    const int first = drawNumber();
    const QString path = pathFor(folder, plate, first);
    if (attemptedPath != nullptr)
        *attemptedPath = path;
    const QString temporary = writeTemporary(folder, path, encodePng(picture, path));
    return placeUnderName(temporary, folder, plate, first, attemptedPath);
}

QString replace(const QString &path, const QImage &picture, const QString &plate)
{
    const QFileInfo old(path);
    const QString folder = old.absolutePath();
    bool numbered = false;
    const int kept = old.completeBaseName().section(u'_', -1).toInt(&numbered);
    try {
        const QString target = pathFor(folder, plate, numbered ? kept : 0);
        const QString temporary = writeTemporary(folder, target, encodePng(picture, target));
        if (!old.exists()) {
            QFile::remove(temporary);
            throw SaveError(SaveError::Cause::Other, path, QStringLiteral("the picture is gone"));
        }
        const QString placed = placeUnderName(temporary, folder, plate, numbered ? kept : -1, nullptr);
        QFile::remove(path);
        return placed;
    } catch (const rtl::Error &error) {
        throw rtl::Error(QStringLiteral("La imagen se guardó con el nombre anterior (%1).")
                             .arg(QDir::toNativeSeparators(path)),
                         QStringLiteral("Chapa: %1\n").arg(plate) + error.message() + u'\n' +
                             error.details());
    }
}

} // namespace PlateImageFile
