#include "settings/SettingsFiles.h"

#include "settings/FileStore.h"
#include "SettingsLocation.h"

#include <QDir>
#include <QFileInfo>

namespace
{

QString &machineFileOverride()
{
    static QString path;
    return path;
}

#ifndef Q_OS_WIN
const QString kRelativePath = QStringLiteral("morvask/plugins/caldern/ocr/MORVASK_OCR.ini");

// XDG_CONFIG_HOME when it holds an absolute path, else ~/.config, as the XDG
// base directory rules say.
QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}
#endif

} // namespace

QString SettingsFiles::userFile()
{
    const QString path = rtl::settingsFileOverride();
    if (!path.isEmpty())
        return path;
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\MORVASK\\PLUGINS\\CALDERN\\OCR\\MORVASK_OCR.ini");
#else
    return QDir::cleanPath(configHome() + u'/' + kRelativePath);
#endif
}

QString SettingsFiles::machineFile()
{
#ifdef Q_OS_WIN
    return QString();
#else
    if (!rtl::settingsFileOverride().isEmpty())
        return QString();
    const QString &path = machineFileOverride();
    return path.isEmpty() ? QStringLiteral("/etc/opt/") + kRelativePath : path;
#endif
}

QString SettingsFiles::fileToRead()
{
    const QString user = userFile();
    const QString machine = machineFile();
    // A dangling link or any other entry at the user's path counts as the
    // user's file: reading it reports what is wrong.
    const QFileInfo info(user);
    if (machine.isEmpty() || info.exists() || info.isSymLink() || !QFileInfo::exists(machine))
        return user;
    return machine;
}

void SettingsFiles::createUserFolder()
{
#ifndef Q_OS_WIN
    if (rtl::settingsFileOverride().isEmpty())
        FileStore::createFolders(QFileInfo(userFile()).absolutePath(), FileStore::Access::Private);
#endif
}

void SettingsFiles::setMachineFile(const QString &path)
{
    machineFileOverride() = path;
}
