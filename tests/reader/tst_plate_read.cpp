// plate_read as an integrator runs it: the built program with the built-in
// engine beside it, pictures and a folder given, one JSON line per picture.

#include "engine/RenderedPlate.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

class TestPlateRead : public QObject
{
    Q_OBJECT

private slots:
    void readsPicturesAndFolders();
    void needsNoDisplay();
    void nothingLost();
};

// A plate, a missing file, a damaged one and a folder: every picture that
// can be read gets its line, the others an error, and the exit code says so.
void TestPlateRead::readsPicturesAndFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("evidence")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
    const QString plate = dir.filePath(QStringLiteral("plate.png"));
    QVERIFY(renderPlate(QStringLiteral("ABC123")).picture.save(plate));
    QVERIFY(
        renderPlate(QStringLiteral("XYZ789")).picture.save(dir.filePath(QStringLiteral("folder/other.png"))));
    const QString damaged = dir.filePath(QStringLiteral("damaged.png"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG and nothing more");
    file.close();
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    const QString evidence = dir.filePath(QStringLiteral("evidence"));

    QProcess run;
    run.start(QStringLiteral(PLATE_READ_PATH),
              {QStringLiteral("--country"), QStringLiteral("py"), QStringLiteral("--evidence"), evidence,
               QStringLiteral("--threshold"), QStringLiteral("50"), plate, missing, damaged,
               dir.filePath(QStringLiteral("folder"))});
    QVERIFY(run.waitForFinished(120000));
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 2);
    QVERIFY2(errors.contains(missing) && errors.contains(damaged), qPrintable(errors));

    const QList<QByteArray> lines = run.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QStringList expected{QStringLiteral("ABC-123"), QStringLiteral("XYZ-789")};
    const QStringList pictures{plate, dir.filePath(QStringLiteral("folder/other.png"))};
    for (int i = 0; i < lines.size(); ++i) {
        QJsonParseError error{};
        const QJsonObject line = QJsonDocument::fromJson(lines[i], &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, lines[i].constData());
        QCOMPARE(line.value(QStringLiteral("picture")).toString(), pictures[i]);
        QCOMPARE(line.value(QStringLiteral("plate")).toString(), expected[i]);
        QVERIFY(line.value(QStringLiteral("confidence")).toDouble() >= 50);
        QCOMPARE(line.value(QStringLiteral("trusted")).toBool(), true);
        QCOMPARE(line.value(QStringLiteral("plates")).toArray().first().toString(), expected[i]);
        QVERIFY(line.value(QStringLiteral("ms")).toDouble() > 0);
        const QString saved = line.value(QStringLiteral("evidence")).toString();
        QVERIFY2(saved.startsWith(evidence + QDir::separator() + expected[i] + u'_'), qPrintable(saved));
        QCOMPARE(QImageReader(saved).format(), QByteArray("png"));
    }
}

// Run as from a service or a remote shell: no display and no platform
// named, the operator's own settings file read. A widget would abort the run.
void TestPlateRead::needsNoDisplay()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plate = dir.filePath(QStringLiteral("plate.png"));
    QVERIFY(renderPlate(QStringLiteral("ABC123")).picture.save(plate));
    const QString evidence = dir.filePath(QStringLiteral("evidence"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("evidence")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config/morvask/plugins/caldern/ocr")));
    QFile settings(dir.filePath(QStringLiteral("config/morvask/plugins/caldern/ocr/MORVASK_OCR.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[OLPR]\nCOUNTRY=py\nPORCENTAGEM_ACERTO=50\n[ARQUIVOS]\nLOCAL_IMAGEM=%1\n")
                       .arg(evidence)
                       .toUtf8());
    settings.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral(PLATE_READ_PATH), {plate});
    QVERIFY(run.waitForFinished(120000));
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             run.readAllStandardError().constData());
    const QJsonObject line = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
    QCOMPARE(line.value(QStringLiteral("plate")).toString(), QStringLiteral("ABC-123"));
    QCOMPARE(line.value(QStringLiteral("trusted")).toBool(), true);
    QVERIFY(line.value(QStringLiteral("evidence")).toString().startsWith(evidence));
}

// The evidence cannot be saved: the reading is printed all the same, with
// the cause; a picture whose name the system cannot decode is reported, not
// passed over. Both make the exit code 2.
void TestPlateRead::nothingLost()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
    const QString plate = dir.filePath(QStringLiteral("folder/plate.png"));
    QVERIFY(renderPlate(QStringLiteral("ABC123")).picture.save(plate));
    const QByteArray badName = QFile::encodeName(dir.filePath(QStringLiteral("folder/"))) + "\xff\xfe.png";
    std::FILE *raw = std::fopen(badName.constData(), "wb");
    QVERIFY(raw != nullptr);
    std::fclose(raw);

    QProcess run;
    run.start(QStringLiteral(PLATE_READ_PATH),
              {QStringLiteral("--country"), QStringLiteral("py"), QStringLiteral("--evidence"),
               dir.filePath(QStringLiteral("missing")), QStringLiteral("--threshold"), QStringLiteral("50"),
               dir.filePath(QStringLiteral("folder"))});
    QVERIFY(run.waitForFinished(120000));
    std::remove(badName.constData()); // a name the temporary folder cannot remove
    const QString errors = QString::fromUtf8(run.readAllStandardError());
    QCOMPARE(run.exitCode(), 2);
    QVERIFY2(errors.contains(QStringLiteral("%FF%FE.png")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("does not exist")), qPrintable(errors));
    const QJsonObject line = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
    QCOMPARE(line.value(QStringLiteral("plate")).toString(), QStringLiteral("ABC-123"));
    QVERIFY(line.value(QStringLiteral("evidence")).isNull());
    QVERIFY2(line.value(QStringLiteral("error")).toString().contains(QStringLiteral("does not exist")),
             qPrintable(line.value(QStringLiteral("error")).toString()));
}

QTEST_MAIN(TestPlateRead)
#include "tst_plate_read.moc"
