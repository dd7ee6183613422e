#include "settings/FileStore.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace FileStore
{

namespace
{

[[noreturn]] void failSave(const QString &path, const QString &reason)
{
    throw rtl::Error(QStringLiteral("No se pudo guardar el archivo \"%1\": %2. El archivo quedó como estaba.")
                         .arg(path, reason));
}

// Symbolic links are followed to the file they name, so that the link stays
// a link; a dangling one names the file to create.
QString linkTarget(const QString &path)
{
    QString target = path;
    for (int hops = 0; hops < 40 && QFileInfo(target).isSymLink(); ++hops)
        target = QFileInfo(target).symLinkTarget();
    return target;
}

#ifndef Q_OS_WIN

constexpr mode_t kNewFileMode = 0600;

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all bytes from the start of the file; false with errno set when
// the system refuses. A write that makes no progress counts as a full disk.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

// Flushes a folder's entries, so that a rename survives a power loss. Best
// effort: some file systems cannot open or flush a folder.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The atomic way. Returns false, having changed nothing, where a new file
// cannot be made beside an existing one or cannot get its owner: the caller
// then writes in place. Throws on any other failure.
bool replaceAtomically(const QString &path, const QByteArray &target, const QByteArray &bytes,
                       const struct stat *old)
{
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        const int error = errno;
        if (old && (error == EACCES || error == EPERM))
            return false;
        failSave(path, reasonOf(error));
    }
    const auto discard = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return error;
    };
    if (old) {
        struct stat made {
        };
        if (::fstat(fd, &made) != 0)
            failSave(path, reasonOf(discard(errno)));
        if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0) {
            discard(errno);
            return false;
        }
    }
    const mode_t mode = old ? old->st_mode & 07777 : kNewFileMode;
    if (!writeAll(fd, bytes) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)
        failSave(path, reasonOf(discard(errno)));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        failSave(path, reasonOf(error));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        failSave(path, reasonOf(error));
    }
    syncFolder(QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath()));
    return true;
}

// The file keeps its inode, owner and mode. Not atomic: a failure after the
// first write may leave the file incomplete, and the message says so.
void rewriteInPlace(const QString &path, const QByteArray &target, const QByteArray &bytes)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        failSave(path, reasonOf(errno));
    int error = 0;
    if (!writeAll(fd, bytes) || ::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        throw rtl::Error(QStringLiteral("No se pudo guardar el archivo \"%1\": %2. El archivo puede haber "
                                        "quedado incompleto: vuelva a grabar.")
                             .arg(path, reasonOf(error)));
    }
}

#endif

} // namespace

#ifndef Q_OS_WIN

void replace(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(linkTarget(path));
    struct stat old {
    };
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        failSave(path, reasonOf(errno));
    if (exists && S_ISDIR(old.st_mode))
        failSave(path, QStringLiteral("es una carpeta, no un archivo"));
    if (exists && !S_ISREG(old.st_mode))
        failSave(path, QStringLiteral("no es un archivo común"));
    // A file the process may not write is refused even where the folder
    // would allow replacing it.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        failSave(path, reasonOf(errno));
    if (!replaceAtomically(path, target, bytes, exists ? &old : nullptr))
        rewriteInPlace(path, target, bytes);
}

void createFolders(const QString &folder, Access access)
{
    // Top down, so that each folder is made with its own mode.
    QStringList missing;
    for (QString dir = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(dir);) {
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).absolutePath();
        if (parent == dir)
            break;
        dir = parent;
    }
    const mode_t mode = access == Access::Private ? 0700 : 0777;
    for (const QString &dir : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(dir).constData(), mode) != 0 && errno != EEXIST)
            throw rtl::Error(
                QStringLiteral("No se pudo crear la carpeta \"%1\": %2.").arg(dir, reasonOf(errno)));
    }
}

#else

void replace(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.isDir())
        failSave(path, QStringLiteral("es una carpeta, no un archivo"));
    if (info.exists() && !info.isWritable())
        failSave(path, QStringLiteral("el archivo es de solo lectura"));
    // QSaveFile writes a temporary file beside the target and renames it
    // over the target on commit, giving it the target's permissions.
    QSaveFile file(linkTarget(path));
    if (!file.open(QIODevice::WriteOnly))
        failSave(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        failSave(path, reason);
    }
    if (!file.commit())
        failSave(path, file.errorString());
}

void createFolders(const QString &folder, Access access)
{
    Q_UNUSED(access); // folders inherit their permissions on Windows
    if (!QDir().mkpath(folder))
        throw rtl::Error(QStringLiteral("No se pudo crear la carpeta \"%1\".").arg(folder));
}

#endif

} // namespace FileStore
