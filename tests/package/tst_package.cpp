// The Debian package as an operator gets it: built with CPack from this
// build tree, unpacked into a temporary root, and plate_read run from there
// by an account that has never run it, reading a rendered plate with the
// engine, its data and the picture folder the package and the program
// provide.

#include "engine/RenderedPlate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

constexpr int kMinutes = 60 * 1000;

// Runs a program to its end; the output on success, a test failure with
// everything it printed otherwise.
QByteArray run(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(5 * kMinutes);
    const QByteArray output = process.readAllStandardOutput();
    const QByteArray errors = process.readAllStandardError();
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(
            qPrintable(program + QStringLiteral(" failed:\n") + QString::fromLocal8Bit(output + errors)),
            __FILE__, __LINE__);
        return QByteArray();
    }
    return output;
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void installedProgramReadsPlate();
};

void TestPackage::installedProgramReadsPlate()
{
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (dpkgDeb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        QSKIP(
            "building and unpacking the package needs dpkg-deb and dpkg-shlibdeps (packages dpkg, dpkg-dev)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QString out = dir.filePath(QStringLiteral("out"));
    run(QStringLiteral(CPACK_COMMAND),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(CPACK_CONFIG), QStringLiteral("-B"), out});
    if (QTest::currentTestFailed())
        return;
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = QDir(out).filePath(debs.constFirst());

    // Libraries from dpkg-shlibdeps, run-time data listed by hand.
    const QString depends =
        QString::fromUtf8(run(dpkgDeb, {QStringLiteral("--field"), deb, QStringLiteral("Depends")}));
    if (QTest::currentTestFailed())
        return;
    for (const char *package : {"libqt6widgets6", "qt6-qpa-plugins"})
        QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(depends));
    QVERIFY2(!depends.contains(QLatin1String("tesseract")), qPrintable(depends));

    const QString root = dir.filePath(QStringLiteral("root"));
    run(dpkgDeb, {QStringLiteral("-x"), deb, root});
    if (QTest::currentTestFailed())
        return;
    const QString installed = root + QStringLiteral(INSTALL_DIR);
    for (const char *file : {"plate_host", "plate_read", "Morvask_OCR.morvaskx", "libopenalpr.so.2",
                             "libmorvask_rtl.so", "openalpr.conf", "runtime_data/ocr/glyphs.bin"})
        QVERIFY2(QFile::exists(installed + u'/' + QLatin1String(file)), file);
    QFile entry(root + QStringLiteral("/usr/share/applications/morvask-plate-host.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("\nExec=" INSTALL_DIR "/plate_host\n"));

    // A fresh account: no settings file, no Pictures folder. The settings
    // file holds the country only, so that no machine-wide file is read and
    // the engine's files are found beside the program.
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = home + QStringLiteral("/.config/morvask/plugins/caldern/ocr");
    QVERIFY(QDir().mkpath(config));
    QFile settings(config + QStringLiteral("/MORVASK_OCR.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[OLPR]\nCOUNTRY=py\n");
    settings.close();
    const QString picture = dir.filePath(QStringLiteral("plate.png"));
    QVERIFY(renderPlate(QStringLiteral("ABC123")).picture.save(picture));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
#ifdef MORVASK_SANITIZED
    // The sanitizer run-time intercepts dlopen, so the loader no longer sees
    // the caller's RUNPATH ($ORIGIN); only there is the folder named.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), installed);
#endif

    const QString pictures = home + QStringLiteral("/Pictures");
    const QByteArray line = run(installed + QStringLiteral("/plate_read"),
                                {QStringLiteral("--evidence"), pictures, picture}, environment)
                                .trimmed();
    if (QTest::currentTestFailed())
        return;
    QJsonParseError error{};
    const QJsonObject reading = QJsonDocument::fromJson(line, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
    QCOMPARE(reading.value(QStringLiteral("plate")).toString(), QStringLiteral("ABC-123"));
    const QString evidence = reading.value(QStringLiteral("evidence")).toString();
    QVERIFY2(evidence.startsWith(pictures + QStringLiteral("/ABC-123_")), qPrintable(evidence));
    QVERIFY(QFile::exists(evidence));
}

QTEST_MAIN(TestPackage)
#include "tst_package.moc"
