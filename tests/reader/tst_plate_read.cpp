// plate_read as an integrator runs it: the built program with the built-in
// engine beside it, pictures and folders given, one line per picture.

#include "engine/RenderedPlate.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace
{

struct Run {
    int exitCode = -1;
    QByteArray out;
    QString errors;
};

QJsonObject jsonOf(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", line.constData());
    return object;
}

// The output's lines, ended by "\n" or, on Windows' text streams, "\r\n".
QStringList lines(const QByteArray &out)
{
    return QString::fromUtf8(out.trimmed()).remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
}

// The fields of a CSV line (RFC 4180: quoted fields, quotes doubled).
QStringList csvFields(const QString &line)
{
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"')
            fields.last() += line.at(++i);
        else if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted)
            fields << QString();
        else
            fields.last() += c;
    }
    return fields;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestPlateRead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsPicturesAndFolders();
    void needsNoDisplay();
    void nothingLost();
    void inOrderWithJobs();
    void csv();
    void help_data();
    void help();
    void exitCodes_data();
    void exitCodes();
    void progressOnTerminal();

private:
    // plate_read with arguments, settings from the test's own file (none
    // unless a test writes one) and the Pictures folder in the test's home.
    Run plateRead(const QStringList &arguments,
                  QProcess::ProcessChannelMode mode = QProcess::SeparateChannels);
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void writeSettings(const QString &ini);
    QProcessEnvironment environment() const;
    QString settingsFile() const;

    QTemporaryDir m_dir;
    QTemporaryDir m_runtime; // XDG_RUNTIME_DIR, private as Qt wants it
    QString m_plate, m_other, m_third, m_missing, m_damaged, m_blank;
    QStringList m_options; // country and threshold for the rendered plates
};

void TestPlateRead::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_runtime.isValid());
    m_plate = path(QStringLiteral("plate.png"));
    m_other = path(QStringLiteral("folder/other.png"));
    m_third = path(QStringLiteral("third.png"));
    m_missing = path(QStringLiteral("missing.jpg"));
    m_damaged = path(QStringLiteral("damaged.png"));
    m_blank = path(QStringLiteral("blank.png"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    QVERIFY(renderPlate(QStringLiteral("ABC123")).picture.save(m_plate));
    QVERIFY(renderPlate(QStringLiteral("XYZ789")).picture.save(m_other));
    QVERIFY(renderPlate(QStringLiteral("DEF456")).picture.save(m_third));
    QImage blank(400, 300, QImage::Format_RGB888);
    blank.fill(Qt::gray);
    QVERIFY(blank.save(m_blank));
    writeFile(m_damaged, "\x89PNG and nothing more");
    m_options = {QStringLiteral("--country"), QStringLiteral("py"), QStringLiteral("--threshold"),
                 QStringLiteral("50")};
}

// Where plate_read finds the settings: on Windows the fixed path (each test
// under Wine has a C: drive of its own), elsewhere under the configuration
// folder the environment gives it.
QString TestPlateRead::settingsFile() const
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/MORVASK/PLUGINS/CALDERN/OCR/MORVASK_OCR.ini");
#else
    return path(QStringLiteral("config/morvask/plugins/caldern/ocr/MORVASK_OCR.ini"));
#endif
}

QProcessEnvironment TestPlateRead::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    return environment;
}

Run TestPlateRead::plateRead(const QStringList &arguments, QProcess::ProcessChannelMode mode)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(mode);
    process.start(QStringLiteral(PLATE_READ_PATH), arguments);
    Run run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    if (mode == QProcess::SeparateChannels)
        run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void TestPlateRead::writeSettings(const QString &ini)
{
    writeFile(settingsFile(), ini.toUtf8());
}

// A plate, a missing file, a damaged one and a folder: every picture that
// can be read gets its line, the others an error in English, and the exit
// code says so. The evidence folder is made with its parents.
void TestPlateRead::readsPicturesAndFolders()
{
    const QString evidence = path(QStringLiteral("evidence/of/today"));
    const Run run = plateRead(m_options + QStringList{QStringLiteral("--evidence"), evidence, m_plate,
                                                      m_missing, m_damaged, path(QStringLiteral("folder"))});
    QCOMPARE(run.exitCode, 2);
    const QStringList errors = run.errors.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[0].startsWith(QStringLiteral("plate_read: %1: cannot open the picture: ").arg(m_missing)),
             qPrintable(errors[0]));
    QVERIFY2(errors[1].startsWith(QStringLiteral("plate_read: %1: cannot decode the picture").arg(m_damaged)),
             qPrintable(errors[1]));

    const QList<QByteArray> out = run.out.trimmed().split('\n');
    QCOMPARE(out.size(), 2);
    const QStringList expected{QStringLiteral("ABC-123"), QStringLiteral("XYZ-789")};
    const QStringList pictures{m_plate, m_other};
    for (int i = 0; i < out.size(); ++i) {
        const QJsonObject line = jsonOf(out[i]);
        QCOMPARE(line.value(QStringLiteral("picture")).toString(), pictures[i]);
        QCOMPARE(line.value(QStringLiteral("plate")).toString(), expected[i]);
        QVERIFY(line.value(QStringLiteral("confidence")).toDouble() >= 50);
        // Two decimals at most, as a number.
        QVERIFY2(QRegularExpression(QStringLiteral("\"confidence\":\\d+(\\.\\d{1,2})?,"))
                     .match(QString::fromUtf8(out[i]))
                     .hasMatch(),
                 out[i].constData());
        QCOMPARE(line.value(QStringLiteral("trusted")).toBool(), true);
        QCOMPARE(line.value(QStringLiteral("plates")).toArray().first().toString(), expected[i]);
        QVERIFY(line.value(QStringLiteral("ms")).toDouble() > 0);
        QVERIFY(!line.contains(QStringLiteral("error")));
        const QString saved = line.value(QStringLiteral("evidence")).toString();
        QVERIFY2(
            saved.startsWith(QDir::toNativeSeparators(evidence) + QDir::separator() + expected[i] + u'_'),
            qPrintable(saved));
        QCOMPARE(QImageReader(saved).format(), QByteArray("png"));
    }
}

// Run as from a service or a remote shell: no display and no platform
// named, the operator's own settings file read. A widget would abort the
// run. Without --evidence nothing is saved, neither into the settings'
// picture folder nor into the Pictures folder.
void TestPlateRead::needsNoDisplay()
{
    const QString pictures = path(QStringLiteral("settings-pictures"));
    writeSettings(QStringLiteral("[OLPR]\nCOUNTRY=py\nPORCENTAGEM_ACERTO=50\n[ARQUIVOS]\nLOCAL_IMAGEM=%1\n")
                      .arg(pictures));
    QVERIFY(QDir().mkpath(pictures));

    QProcessEnvironment bare = environment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        bare.remove(QString::fromLatin1(name));
    QProcess run;
    run.setProcessEnvironment(bare);
    run.start(QStringLiteral(PLATE_READ_PATH), {m_plate});
    QVERIFY(run.waitForFinished(120000));
    QFile::remove(settingsFile());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             run.readAllStandardError().constData());
    const QJsonObject line = jsonOf(run.readAllStandardOutput());
    QCOMPARE(line.value(QStringLiteral("plate")).toString(), QStringLiteral("ABC-123"));
    QCOMPARE(line.value(QStringLiteral("trusted")).toBool(), true);
    QVERIFY(line.value(QStringLiteral("evidence")).isString());
    QCOMPARE(line.value(QStringLiteral("evidence")).toString(), QString());
    QVERIFY(QDir(pictures).isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("home/Pictures"))));
}

// The evidence cannot be saved (its folder cannot be made): the reading is
// printed all the same, with the cause; a picture whose name the system
// cannot decode is reported, not passed over. Both make the exit code 2.
void TestPlateRead::nothingLost()
{
    const QString folder = path(QStringLiteral("lost"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_plate, folder + QStringLiteral("/plate.png")));
#ifndef Q_OS_WIN // Windows names are UTF-16: every one decodes
    const QByteArray badName = QFile::encodeName(folder) + "/\xff\xfe.png";
    std::FILE *raw = std::fopen(badName.constData(), "wb");
    QVERIFY(raw != nullptr);
    std::fclose(raw);
#endif
    const QString evidence = m_plate + QStringLiteral("/evidence"); // under a file

    const Run run = plateRead(m_options + QStringList{QStringLiteral("--evidence"), evidence, folder});
#ifndef Q_OS_WIN
    std::remove(badName.constData()); // a name the temporary folder cannot remove
    QVERIFY2(run.errors.contains(QStringLiteral("%FF%FE.png")), qPrintable(run.errors));
#endif
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(QStringLiteral("plate_read: %1: cannot create the evidence folder")
                                     .arg(QDir::toNativeSeparators(evidence))),
             qPrintable(run.errors));
    const QJsonObject line = jsonOf(run.out);
    QCOMPARE(line.value(QStringLiteral("plate")).toString(), QStringLiteral("ABC-123"));
    QVERIFY(line.value(QStringLiteral("evidence")).isNull());
    const QString error = line.value(QStringLiteral("error")).toString();
    QVERIFY2(error.startsWith(QStringLiteral("cannot save the evidence picture ")), qPrintable(error));
    QVERIFY2(run.errors.contains(QStringLiteral("plate_read: %1/plate.png: %2").arg(folder, error)),
             qPrintable(run.errors));
}

// Two jobs: the lines and the errors come in the order the pictures were
// given, whichever job finished first; standard error is no terminal, so
// it has no progress line.
void TestPlateRead::inOrderWithJobs()
{
    const QStringList pictures{m_plate, m_missing, m_other, m_damaged, m_third, m_blank};
    const Run run =
        plateRead(m_options + QStringList{QStringLiteral("--jobs"), QStringLiteral("2")} + pictures,
                  QProcess::MergedChannels);
    QCOMPARE(run.exitCode, 2);
    // No progress line redrawn (a lone "\r") when the output is no terminal.
    QVERIFY(!QByteArray(run.out).replace("\r\n", "\n").contains('\r'));
    const QStringList merged = lines(run.out);
    QCOMPARE(merged.size(), pictures.size());
    const QStringList plates{QStringLiteral("ABC-123"), QString(), QStringLiteral("XYZ-789"), QString(),
                             QStringLiteral("DEF-456"), QString()};
    for (int i = 0; i < pictures.size(); ++i) {
        if (i == 1 || i == 3) {
            QVERIFY2(merged[i].startsWith(QStringLiteral("plate_read: ") + pictures[i] + u':'),
                     qPrintable(merged[i]));
            continue;
        }
        const QJsonObject line = jsonOf(merged[i].toUtf8());
        QCOMPARE(line.value(QStringLiteral("picture")).toString(), pictures[i]);
        QCOMPARE(line.value(QStringLiteral("plate")).toString(), plates[i]);
    }
}

// CSV: a header, then the same fields per picture, a comma and a quote in
// a file name quoted; a picture without a plate has empty fields.
void TestPlateRead::csv()
{
#ifdef Q_OS_WIN
    const QString odd = path(QStringLiteral("csv/pl,ate.png")); // Windows names hold no quote
#else
    const QString odd = path(QStringLiteral("csv/pl,\"ate\".png"));
#endif
    QVERIFY(QDir().mkpath(path(QStringLiteral("csv"))));
    QVERIFY(QFile::copy(m_plate, odd));
    const Run run =
        plateRead(m_options + QStringList{QStringLiteral("--format"), QStringLiteral("csv"),
                                          QStringLiteral("--jobs"), QStringLiteral("1"), odd, m_blank});
    QCOMPARE(run.exitCode, 0);
    const QStringList csv = lines(run.out);
    QCOMPARE(csv.size(), 3);
    QCOMPARE(csv[0], QStringLiteral("picture,plate,confidence,trusted,evidence,plates,ms,error"));
    QVERIFY2(
        csv[1].startsWith(u'"' + QString(odd).replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\",")),
        qPrintable(csv[1]));
    const QStringList plate = csvFields(csv[1]);
    QCOMPARE(plate.size(), 8);
    QCOMPARE(plate[0], odd);
    QCOMPARE(plate[1], QStringLiteral("ABC-123"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+(\\.\\d{1,2})?$")).match(plate[2]).hasMatch(),
             qPrintable(plate[2]));
    QCOMPARE(plate[3], QStringLiteral("true"));
    QCOMPARE(plate.mid(4, 2), (QStringList{QString(), QStringLiteral("ABC-123")}));
    QCOMPARE(plate[7], QString());
    const QStringList none = csvFields(csv[2]);
    QCOMPARE(none.size(), 8);
    QCOMPARE(none.mid(0, 6), (QStringList{m_blank, QString(), QStringLiteral("0"), QStringLiteral("false"),
                                          QString(), QString()}));
}

// The help names the countries of the runtime folder in force (the
// settings', or the one beside the program), the exit codes, every field
// and where evidence goes.
void TestPlateRead::help_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("countries");
    QTest::newRow("beside the program")
        << QString() << QStringList{QStringLiteral("br"), QStringLiteral("py")};
    QTest::newRow("the settings' runtime folder")
        << QStringLiteral("[OLPR]\nRUNTIME_DIR=%1\n") << QStringList{QStringLiteral("qq zz")};
}

void TestPlateRead::help()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, countries);
    const QString runtime = path(QStringLiteral("runtime"));
    writeFile(runtime + QStringLiteral("/postprocess/zz.patterns"), "AAA999\n");
    writeFile(runtime + QStringLiteral("/postprocess/qq.patterns"), "AAA999\n");
    if (!settings.isEmpty())
        writeSettings(settings.arg(runtime));
    const Run run = plateRead({QStringLiteral("--help")});
    QFile::remove(settingsFile());
    QCOMPARE(run.exitCode, 0);
    const QString help = QString::fromUtf8(run.out);
    for (const QString &country : countries)
        QVERIFY2(help.contains(country), qPrintable(help));
    QCOMPARE(help.contains(QStringLiteral("zz")), !settings.isEmpty());
    for (const char *field :
         {"picture", "plate", "confidence", "trusted", "evidence", "plates", "ms", "error"})
        QVERIFY2(help.contains(QStringLiteral("\n    %1 ").arg(QString::fromLatin1(field))), field);
    for (const char *text :
         {"--jobs", "--format", "--evidence DIR", "Exit codes", "\n  0 ", "\n  1 ", "\n  2 "})
        QVERIFY2(help.contains(QString::fromLatin1(text)), text);
}

// 1 for a command line that cannot be followed, 2 when pictures cannot be
// read at all, each said on one line in English.
void TestPlateRead::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    const QString py = QStringLiteral("[OLPR]\nCOUNTRY=py\n");
    QTest::newRow("read") << QStringList{QStringLiteral("--threshold"), QStringLiteral("50")} << py << 0
                          << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")} << py << 1
                                    << QStringLiteral("plate_read: Unknown option 'colour'.");
    QTest::newRow("no picture") << QStringList() << py << 1 << QStringLiteral("plate_read: no picture given");
    QTest::newRow("jobs 0") << QStringList{QStringLiteral("--jobs"), QStringLiteral("0")} << py << 1
                            << QStringLiteral("plate_read: --jobs: \"0\" is not a whole number");
    QTest::newRow("jobs no number") << QStringList{QStringLiteral("--jobs"), QStringLiteral("two")} << py << 1
                                    << QStringLiteral("plate_read: --jobs: \"two\"");
    QTest::newRow("format") << QStringList{QStringLiteral("--format"), QStringLiteral("xml")} << py << 1
                            << QStringLiteral("plate_read: --format: \"xml\" is neither json nor csv");
    QTest::newRow("threshold given") << QStringList{QStringLiteral("--threshold"), QStringLiteral("high")}
                                     << py << 1
                                     << QStringLiteral("plate_read: --threshold: \"high\" is not a number");
    QTest::newRow("threshold in the settings")
        << QStringList() << py + QStringLiteral("PORCENTAGEM_ACERTO=high\n") << 2
        << QStringLiteral(
               "plate_read: the settings' threshold (PORCENTAGEM_ACERTO) \"high\" is not a number");
    QTest::newRow("engine not started")
        << QStringList{QStringLiteral("--country"), QStringLiteral("zz")} << py << 2
        << QStringLiteral("plate_read: the plate engine did not start for the "
                          "country \"zz\"");
}

void TestPlateRead::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, settings);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    writeSettings(settings);
    const bool noPicture = QTest::currentDataTag() == QByteArray("no picture");
    const Run run = plateRead(noPicture ? arguments : arguments + QStringList{m_plate});
    QFile::remove(settingsFile());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out.isEmpty(), exitCode != 0);
    QCOMPARE(run.errors.isEmpty(), error.isEmpty());
    QVERIFY2(run.errors.startsWith(error) && run.errors.count(u'\n') <= 1, qPrintable(run.errors));
}

// On a terminal, standard error shows the count, the rate and the time
// left, rewritten in place, wiped before an error line and at the end.
void TestPlateRead::progressOnTerminal()
{
#ifdef Q_OS_WIN
    QSKIP("a terminal is made here with POSIX pseudo-terminals");
#else
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    const int terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
    process.start(
        QStringLiteral(PLATE_READ_PATH),
        m_options + QStringList{QStringLiteral("--jobs"), QStringLiteral("1"), m_plate, m_missing, m_other});
    QVERIFY(process.waitForFinished(120000));
    QByteArray shown;
    char buffer[4096];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    ::close(terminal);
    ::close(master);

    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(lines(process.readAllStandardOutput()).size(), 2);
    QVERIFY2(shown.startsWith("\r0/3 pictures"), shown.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("\r1/3 pictures, \\d+\\.\\d/s, \\d+:\\d\\d left"))
                 .match(QString::fromUtf8(shown))
                 .hasMatch(),
             shown.constData());
    QVERIFY2(QRegularExpression(
                 QStringLiteral("\r +\rplate_read: %1: ").arg(QRegularExpression::escape(m_missing)))
                 .match(QString::fromUtf8(shown))
                 .hasMatch(),
             shown.constData());
    QVERIFY2(QRegularExpression(QStringLiteral("\r3/3 pictures[^\r]*\r +\r$"))
                 .match(QString::fromUtf8(shown))
                 .hasMatch(),
             shown.constData());
#endif
}

QTEST_MAIN(TestPlateRead)
#include "tst_plate_read.moc"
