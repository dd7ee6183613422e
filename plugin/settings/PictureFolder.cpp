/*
 * Gives each platform's default picture folder, recognises that folder after cleaning both paths,
 * and creates it with shared access only when it is the default and missing.
 */
#include "settings/PictureFolder.h"

#include "settings/FileStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace PictureFolder
{

QString defaultPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Users\\Public\\Pictures");
#else
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
#endif
}

bool isDefault(const QString &folder)
{
    const QString standard = defaultPath();
    // Cleaning makes "/home/u/Pictures/" equal "/home/u/Pictures"; an empty folder or empty
    // default never counts as default.
    return !folder.isEmpty() && !standard.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(standard);
}

void prepare(const QString &folder)
{
    if (!isDefault(folder))
        return;
    if (!QFileInfo(folder).isDir())
        FileStore::createFolders(folder, FileStore::Access::Shared);
}

} // namespace PictureFolder
