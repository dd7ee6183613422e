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
#include <QTemporaryDir>
#include <QTest>

class TestPlateRead : public QObject
{
    Q_OBJECT

private slots:
    void readsPicturesAndFolders();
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

QTEST_MAIN(TestPlateRead)
#include "tst_plate_read.moc"
