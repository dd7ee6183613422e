// The Windows installer as an operator runs it, silently (/S): the programs,
// the engine and its data land in C:\Program Files\MORVASK\PLUGINS\OCR with a
// Start-menu entry and the settings folder; plate_read.exe reads a plate from
// there with nothing but that folder; the uninstaller removes the programs
// and leaves the settings folder.

#include "engine/RenderedPlate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString kInstalled = QStringLiteral("C:/Program Files/MORVASK/PLUGINS/OCR");
const QString kSettingsFolder = QStringLiteral("C:/MORVASK/PLUGINS/CALDERN/OCR");

// Runs a program to its end; its exit code, -1 when it did not finish.
int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(240000))
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class Installer : public QObject
{
    Q_OBJECT

private slots:
    void installsReadsAndUninstalls()
    {
        QVERIFY2(QFile::exists(QStringLiteral(INSTALLER_PATH)), INSTALLER_PATH);
        QCOMPARE(run(QStringLiteral(INSTALLER_PATH), {QStringLiteral("/S")}), 0);

        const QDir installed(kInstalled);
        for (const char *file :
             {"plate_host.exe", "plate_read.exe", "Morvask_OCR.morvaskx", "openalpr.dll", "openalpr.conf",
              "runtime_data/ocr/glyphs.bin", "platforms/qwindows.dll", "Uninstall.exe"})
            QVERIFY2(installed.exists(QString::fromLatin1(file)), file);
        QVERIFY(QDir(kSettingsFolder).exists());
        // Installed for all users: the common Start menu.
        const QDir startMenu(qEnvironmentVariable("ProgramData") +
                             QStringLiteral("/Microsoft/Windows/Start Menu/Programs/Morvask OCR"));
        QVERIFY2(!startMenu.entryList({QStringLiteral("*.lnk")}).isEmpty(), qPrintable(startMenu.path()));

        // Only the installed folder and the system's: nothing of the build.
        QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        const QString picture = pictures.filePath(QStringLiteral("plate.png"));
        QVERIFY(renderPlate(QStringLiteral("KXR4728")).picture.save(picture));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), QStringLiteral("C:\\windows\\system32;C:\\windows"));
        QByteArray out;
        QCOMPARE(run(installed.filePath(QStringLiteral("plate_read.exe")),
                     {QStringLiteral("--country"), QStringLiteral("br"), picture}, &out, environment),
                 0);
        const QJsonObject line = QJsonDocument::fromJson(out.trimmed()).object();
        // An older Brazilian plate: written as hosts store it.
        QVERIFY2(line.value(QStringLiteral("plate")).toString() == QStringLiteral("KXR-4728"),
                 out.constData());

        QCOMPARE(run(installed.filePath(QStringLiteral("Uninstall.exe")), {QStringLiteral("/S")}), 0);
        // The uninstaller copies itself away and works from there.
        QTRY_VERIFY_WITH_TIMEOUT(!installed.exists(QStringLiteral("plate_read.exe")), 60000);
        QVERIFY(QDir(kSettingsFolder).exists());
    }
};

QTEST_MAIN(Installer)
#include "tst_installer.moc"
