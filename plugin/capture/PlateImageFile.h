#pragma once

#include "Error.h"

#include <QImage>
#include <QString>

// Annotated plate pictures: a new file per reading, named after the plate
// text, "_", a random number from 0 to 4999 and ".png", in the picture folder.
// An existing file is never replaced: a taken name draws another number.
namespace PlateImageFile
{

// zlib level 1 through Qt's 0-100 scale: a fast save of a large photo at
// nearly the size of the default level.
constexpr int kPngCompression = 11;

// The path a name draws: the folder and the name joined by the platform's
// separator as they are (a folder ending in one yields a doubled separator).
QString pathFor(const QString &folder, const QString &plate, int number);

// A picture that could not be saved, with the cause where the folder or the
// disk tell it: the operator's text says it in Spanish with what to do, the
// details name the file, and plainText() says it in English on one line.
class SaveError : public rtl::Error
{
public:
    enum class Cause { DiskFull, PermissionDenied, Missing, Other };

    SaveError(Cause cause, const QString &path, const QString &reason);

    Cause cause() const { return m_cause; }
    QString plainText() const;
    // "disco lleno", "permiso denegado", "no existe la carpeta"; empty for
    // any other cause.
    static QString causeText(Cause cause);

private:
    Cause m_cause;
    QString m_path;
    QString m_reason;
};

// Writes the picture as PNG under a new name and returns its path. The
// picture is written whole into a hidden file beside it first and then
// renamed, so a picture under its name is always complete and a failure
// leaves nothing behind. On failure raises SaveError (rtl::Error when every
// name is taken) naming the path; *attemptedPath then holds the path that
// failed (it is set on success too).
QString save(const QImage &picture, const QString &folder, const QString &plate, QString *attemptedPath);

// Replaces a saved picture by another one of another plate in the same
// folder, keeping its number where that name is free, and returns the new
// path. The new picture is placed whole before the old one is removed; on
// failure the old one keeps its name and rtl::Error names it and the plate.
QString replace(const QString &path, const QImage &picture, const QString &plate);

} // namespace PlateImageFile
