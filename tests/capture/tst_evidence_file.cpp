// Saving evidence pictures where the disk or the folder refuses: a picture is
// in the folder whole or not at all, and the cause is said. A full and a
// read-only disk are small file systems mounted for the test (root only).

#include "capture/PlateImageFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace
{

// Noise does not compress: its PNG is about three bytes a pixel.
QImage noise(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return picture;
}

// A small file system of its own for one case, unmounted at the end.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, bool readOnly)
    {
#ifdef Q_OS_LINUX
        if (::geteuid() != 0)
            return;
        const QByteArray path = QFile::encodeName(folder);
        m_mounted = ::mount("tmpfs", path.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=1m") == 0;
        m_path = path;
#else
        Q_UNUSED(folder);
        Q_UNUSED(readOnly);
#endif
    }
    ~SmallDisk()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount(m_path.constData());
#endif
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const
    {
        return m_mounted;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

} // namespace

Q_DECLARE_METATYPE(PlateImageFile::SaveError::Cause)

class TestEvidenceFile : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void savedWhole();
};

void TestEvidenceFile::refused_data()
{
    using Cause = PlateImageFile::SaveError::Cause;
    QTest::addColumn<QString>("disk"); // "full", "read-only" or "" for none
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("spanish");
    QTest::addColumn<QString>("english");

    QTest::newRow("full disk") << "full" << true << Cause::DiskFull << "disco lleno"
                               << "disk full";
    QTest::newRow("read-only disk") << "read-only" << true << Cause::PermissionDenied << "permiso denegado"
                                    << "permission denied";
    QTest::newRow("missing folder") << "" << false << Cause::Missing << "no existe"
                                    << "does not exist";
}

void TestEvidenceFile::refused()
{
    using PlateImageFile::SaveError;
    QFETCH(QString, disk);
    QFETCH(bool, folderExists);
    QFETCH(SaveError::Cause, cause);
    QFETCH(QString, spanish);
    QFETCH(QString, english);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("pictures"));
    if (folderExists)
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pictures")));
    std::unique_ptr<SmallDisk> small;
    if (!disk.isEmpty()) {
        small = std::make_unique<SmallDisk>(folder, disk == QStringLiteral("read-only"));
        if (!small->mounted())
            QSKIP("mounting a small file system needs root");
    }

    QString attempted;
    try {
        PlateImageFile::save(noise(QSize(800, 800)), folder, QStringLiteral("ABC-123"), &attempted);
        QFAIL("saved");
    } catch (const SaveError &error) {
        QCOMPARE(error.cause(), cause);
        QVERIFY2(error.message().contains(spanish), qPrintable(error.message()));
        QVERIFY2(error.details().contains(QDir::toNativeSeparators(attempted)), qPrintable(error.details()));
        QVERIFY2(error.plainText().contains(english), qPrintable(error.plainText()));
    }
    QVERIFY2(attempted.startsWith(QDir::toNativeSeparators(folder) + QDir::separator() +
                                  QStringLiteral("ABC-123_")),
             qPrintable(attempted));
    // Nothing left behind: no empty, cut or hidden file.
    if (folderExists)
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// A picture that fits: one file under its name, complete, nothing beside it.
void TestEvidenceFile::savedWhole()
{
    QTemporaryDir dir;
    const QImage picture = noise(QSize(300, 200));
    const QString saved = PlateImageFile::save(picture, dir.path(), QStringLiteral("ABC-123"), nullptr);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(saved).fileName()});
    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), picture);
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestEvidenceFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_evidence_file.moc"
