// How the settings file reaches the disk: atomic where the folder allows it,
// in place where only the file is writable, the file's owner and mode kept,
// a new file private, and every failure with its reason.

#include "Error.h"
#include "settings/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QByteArray kOld("; kept\n[OLPR]\nCOUNTRY=PY\n");
const QByteArray kNew("; kept\n[OLPR]\nCOUNTRY=BR\n[CAMERA]\nHOST=127.0.0.1\nUSER=operador\nPASS=secreto\n");

bool isRoot()
{
    return ::geteuid() == 0;
}

struct stat statOf(const QString &path)
{
    struct stat info {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_mode = 0;
    return info;
}

int modeOf(const QString &path)
{
    return int(statOf(path).st_mode & 07777);
}

void writeFile(const QString &path, const QByteArray &bytes, int mode)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Lets a folder be written again when the test ends, so that it can go.
class FolderMode
{
public:
    FolderMode(QString folder, int mode) : m_folder(std::move(folder))
    {
        ::chmod(QFile::encodeName(m_folder).constData(), mode_t(mode));
    }
    ~FolderMode() { ::chmod(QFile::encodeName(m_folder).constData(), 0755); }
    FolderMode(const FolderMode &) = delete;
    FolderMode &operator=(const FolderMode &) = delete;

private:
    QString m_folder;
};

// Limits the size of files this process writes, as a full disk would: a
// write beyond it is cut short, the next one fails.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

class TestFileStore : public QObject
{
    Q_OBJECT

private slots:
    void newFileIsPrivate();
    void existingFileKeepsModeAndOwner_data();
    void existingFileKeepsModeAndOwner();
    void writtenInPlaceWhereFolderIsReadOnly();
    void symbolicLinkStays();
    void failureNamesReason_data();
    void failureNamesReason();
};

void TestFileStore::newFileIsPrivate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const mode_t umask = ::umask(0); // the most permissive
    FileStore::replace(path, kNew);
    ::umask(umask);

    QCOMPARE(readFile(path), kNew);
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("settings.ini")});
}

void TestFileStore::existingFileKeepsModeAndOwner_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("rootOnly");

    QTest::newRow("0644") << 0644 << false << false;
    QTest::newRow("0640") << 0640 << false << false;
    // Root may write any file; a file made read-only stays so.
    QTest::newRow("0444 saved by root") << 0444 << false << true;
    QTest::newRow("another user's saved by root") << 0640 << true << true;
}

void TestFileStore::existingFileKeepsModeAndOwner()
{
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, rootOnly);
    if (rootOnly && !isRoot())
        QSKIP("only root may write this file");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    writeFile(path, kOld, mode);
    if (otherOwner)
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    const struct stat before = statOf(path);

    FileStore::replace(path, kNew);

    const struct stat after = statOf(path);
    QCOMPARE(readFile(path), kNew);
    QCOMPARE(int(after.st_mode & 07777), mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("settings.ini")});
}

// A common administrator's set-up: the file is the operator's to write, its
// folder is not.
void TestFileStore::writtenInPlaceWhereFolderIsReadOnly()
{
    if (isRoot())
        QSKIP("folder permissions do not bind root; run this test as a normal user");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/settings.ini");
    writeFile(path, kNew + kNew, 0640); // longer than what replaces it
    const ino_t inode = statOf(path).st_ino;
    const FolderMode locked(folder, 0555);

    FileStore::replace(path, kOld);

    QCOMPARE(readFile(path), kOld);
    QCOMPARE(statOf(path).st_ino, inode);
    QCOMPARE(modeOf(path), 0640);
    QCOMPARE(entries(folder), QStringList{QStringLiteral("settings.ini")});
}

void TestFileStore::symbolicLinkStays()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/settings.ini"));
    const QString link = dir.filePath(QStringLiteral("settings.ini"));
    writeFile(real, kOld, 0640);
    QVERIFY(QFile::link(real, link));

    FileStore::replace(link, kNew);

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(real), kNew);
    QCOMPARE(modeOf(real), 0640);
    QCOMPARE(entries(dir.filePath(QStringLiteral("real"))), QStringList{QStringLiteral("settings.ini")});
}

void TestFileStore::failureNamesReason_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("fileKept"); // else the message says it may be incomplete

    QTest::newRow("missing folder") << "missing folder" << reason(ENOENT) << true;
    QTest::newRow("a folder at the path") << "folder"
                                          << "es una carpeta, no un archivo" << true;
    QTest::newRow("a file where a folder should be") << "file above" << reason(ENOTDIR) << true;
    QTest::newRow("read-only file") << "read-only" << reason(EACCES) << true;
    QTest::newRow("disk full") << "full" << reason(EFBIG) << true;
    QTest::newRow("disk full, written in place") << "full in place" << reason(EFBIG) << false;
}

void TestFileStore::failureNamesReason()
{
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    QFETCH(bool, fileKept);
    const bool inPlace = situation == QLatin1String("full in place");
    if ((situation == QLatin1String("read-only") || inPlace) && isRoot())
        QSKIP("file and folder permissions do not bind root; run this test as a normal user");

    QTemporaryDir dir;
    QString folder = dir.path();
    QString path = dir.filePath(QStringLiteral("settings.ini"));
    if (situation == QLatin1String("missing folder")) {
        path = dir.filePath(QStringLiteral("missing/settings.ini"));
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (situation == QLatin1String("file above")) {
        writeFile(path, kOld, 0600);
        path += QStringLiteral("/settings.ini");
    } else {
        writeFile(path, kOld, situation == QLatin1String("read-only") ? 0444 : 0600);
    }
    const QStringList before = entries(folder);
    std::optional<FolderMode> locked;
    if (inPlace)
        locked.emplace(folder, 0555);

    QString message;
    try {
        std::optional<FileSizeLimit> limit;
        if (situation.startsWith(QLatin1String("full")))
            limit.emplace(8);
        FileStore::replace(path, kNew);
    } catch (const rtl::Error &e) {
        message = e.message();
    }

    QVERIFY2(message.contains(QStringLiteral("\"") + path + u'"'), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("Unknown error")), qPrintable(message));
    QVERIFY2(message.contains(fileKept ? QStringLiteral("quedó como estaba") : QStringLiteral("incompleto")),
             qPrintable(message));
    QCOMPARE(entries(folder), before);
    if (fileKept && (situation == QLatin1String("read-only") || situation.startsWith(QLatin1String("full"))))
        QCOMPARE(readFile(path), kOld);
}

QTEST_MAIN(TestFileStore)
#include "tst_file_store.moc"
