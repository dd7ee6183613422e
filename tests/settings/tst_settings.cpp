// The settings as plain values, without any window: defaults, reading the
// file, saving and reading back, and the values derived from the settings.

#include "Error.h"
#include "settings/Settings.h"
#include "SettingsSandbox.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <functional>

// Lets Settings be a QTest data column, so read_data can add it with addColumn and read can take
// it with QFETCH.
Q_DECLARE_METATYPE(Settings)

// Every member, for the failure messages of QCOMPARE.
char *toString(const Settings &s)
{
    const QStringList texts = {s.country,
                               s.configFile,
                               s.runtimeDir,
                               s.threshold,
                               QString::number(s.automatic),
                               s.host,
                               s.port,
                               s.user,
                               s.password,
                               s.channel,
                               s.method,
                               QString::number(s.authentication),
                               s.hostPattern,
                               s.pictureFolder};
    // Joins the members with '|' in the same order as the struct lists them, so a failed QCOMPARE
    // shows both sides member by member. QTest::toString returns a new[] buffer, which QTest frees
    // once it has printed the message.
    return QTest::toString(texts.join(u'|'));
}

namespace
{

// Builds an expected value as the defaults plus one change, so each row of read_data names only
// the members its file sets. A member the lambda leaves alone keeps its default.
Settings changedDefaults(const std::function<void(Settings &)> &change)
{
    Settings settings = Settings::defaults();
    change(settings);
    return settings;
}

} // namespace

// Each slot named with _data fills the table that QTest runs the slot of the same name with, once
// per row.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void read_data();
    void read();
    void unreadableFile();
    void writeThenRead();
    void failedWrite_data();
    void failedWrite();
    void authType_data();
    void authType();
    void thresholdValue_data();
    void thresholdValue();
};

void TestSettings::defaults()
{
    Settings expected;
    expected.country = QStringLiteral("PY");
#ifdef Q_OS_WIN
    expected.configFile = QStringLiteral("C:\\Program Files\\MORVASK\\PLUGINS\\OCR\\openalpr.conf");
    expected.runtimeDir = QStringLiteral("C:\\Program Files\\MORVASK\\PLUGINS\\OCR\\runtime_data");
    expected.pictureFolder = QStringLiteral("C:\\Users\\Public\\Pictures");
#else
    // Beside the file that holds the settings code: here the test program.
    const QString folder = QCoreApplication::applicationDirPath();
    expected.configFile = folder + QStringLiteral("/openalpr.conf");
    expected.runtimeDir = folder + QStringLiteral("/runtime_data");
    expected.pictureFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
#endif
    expected.threshold = QStringLiteral("86");
    expected.automatic = false;
    expected.host = QStringLiteral("192.168.1.108");
    expected.port = QStringLiteral("80");
    expected.user = QStringLiteral("admin");
    expected.password = QStringLiteral("rondq");
    expected.channel = QStringLiteral("0");
    expected.method = QStringLiteral("GET");
    expected.authentication = -1;
    expected.hostPattern = QStringLiteral("http://{host}:{port}/cgi-bin/snapshot.cgi");

    // Compares the whole struct, so a new member left out of expected fails here. toString above
    // lists the member that differs.
    QCOMPARE(Settings::defaults(), expected);
    // The default authentication of -1 must map to taNONE.
    QCOMPARE(Settings::defaults().authType(), taNONE);
}

void TestSettings::read_data()
{
    // A null array means the sandbox gets no file at all. An empty but non-null array would still
    // write an empty file.
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<Settings>("expected");

    QTest::newRow("no file") << QByteArray() << Settings::defaults();
    // The section is written "[olpr]" here and "[OLPR]" in other rows, so both spellings must find
    // the same keys.
    QTest::newRow("some keys, the others keep their defaults")
        << QByteArray("[olpr]\nCOUNTRY=BR\nPROC_AUTOMATICO=1\n[CAMERA]\nHOST=127.0.0.1\nAUTHTYPE=1\n")
        << changedDefaults([](Settings &s) {
               s.country = QStringLiteral("BR");
               s.automatic = true;
               s.host = QStringLiteral("127.0.0.1");
               s.authentication = taDIGEST;
           });
    // CRLF line ends and a byte that is not valid UTF-8. The expected user shows how that byte
    // must be read.
    QTest::newRow("written by an older Windows tool")
        << QByteArray("[CAMERA]\r\nUSER=Jos\xe9\r\n[ARQUIVOS]\r\nLOCAL_IMAGEM=C:\\Fotos\r\n")
        << changedDefaults([](Settings &s) {
               s.user = QString::fromUtf8("José");
               s.pictureFolder = QStringLiteral("C:\\Fotos");
           });
    // A flag or an authentication position that is not a number keeps its default of false or -1.
    QTest::newRow("flag and position that are no numbers")
        << QByteArray("[OLPR]\nPROC_AUTOMATICO=yes\n[CAMERA]\nAUTHTYPE=digest\n") << Settings::defaults();
    // Position 2 reads as -1, the same as no choice, and not as the raw number.
    QTest::newRow("a position that names no choice")
        << QByteArray("[CAMERA]\nAUTHTYPE=2\n")
        << changedDefaults([](Settings &s) { s.authentication = -1; });
    // A key that is present with no value gives an empty text, not the default. Here the threshold
    // comes back empty, not "86".
    QTest::newRow("empty texts stay empty")
        << QByteArray("[OLPR]\nPORCENTAGEM_ACERTO=\n[CAMERA]\nHOST_PATTERN=\n")
        << changedDefaults([](Settings &s) {
               s.threshold.clear();
               s.hostPattern.clear();
           });
}

void TestSettings::read()
{
    QFETCH(QByteArray, content);
    QFETCH(Settings, expected);

    // The sandbox starts with no file. In the "no file" row read must therefore fall back to the
    // defaults.
    SettingsSandbox sandbox;
    if (!content.isNull())
        sandbox.writeFile(content);

    QCOMPARE(Settings::read(), expected);
    // Reading must not change the file. For the rows that wrote one, the bytes must stay the same.
    QCOMPARE(sandbox.readFile(), content);
}

void TestSettings::unreadableFile()
{
    SettingsSandbox sandbox;
    // A folder in place of the settings file makes read fail. The rtl::Error it throws must name
    // the path, and the catch checks that.
    QVERIFY(QDir().mkdir(sandbox.path()));

    try {
        Settings::read();
        QFAIL("a folder in place of the file was read");
    } catch (const rtl::Error &e) {
        QVERIFY2(e.message().contains(sandbox.path()), qPrintable(e.message()));
    }
}

// Every member saved comes back; every line the settings do not own stays.
void TestSettings::writeThenRead()
{
    SettingsSandbox sandbox;
    // The comment line, the extra key inside a section the settings use, and a whole foreign
    // section must all survive write.
    const QByteArray others("; station 3\n[OLPR]\nEXTRA_KEY=keep me\n\n[OTHER]\nValue=untouched\n");
    sandbox.writeFile(others);
    Settings settings = Settings::read();
    settings.country = QStringLiteral("AR");
    settings.configFile = QStringLiteral("/opt/ocr/openalpr.conf");
    // The values below hold a blank in a path, blanks around the password, a non-ASCII user, and
    // braces, '@', '?' and '=' in the pattern. All of them must come back unchanged.
    settings.runtimeDir = QStringLiteral("/opt/ocr/runtime data");
    settings.threshold = QStringLiteral("90");
    settings.automatic = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = QStringLiteral("8080");
    settings.user = QString::fromUtf8("operador ñ");
    settings.password = QStringLiteral(" p w ");
    settings.channel = QStringLiteral("2");
    settings.method = QStringLiteral("POST");
    settings.authentication = taDIGEST;
    settings.hostPattern = QStringLiteral("http://{user}@{host}/snap?ch=channel");
    settings.pictureFolder = QStringLiteral("/srv/fotos");

    settings.write();

    QCOMPARE(Settings::read(), settings);
    const QByteArray saved = sandbox.readFile();
    // The lines are checked by substring and not as the whole file, because write may move or
    // reorder the keys it owns.
    for (const char *line : {"; station 3\n", "\nEXTRA_KEY=keep me\n", "\n[OTHER]\nValue=untouched\n"})
        QVERIFY2(saved.contains(line), saved.constData());
    // A write that succeeds reports nothing through the sandbox.
    QVERIFY(sandbox.errors.isEmpty());
}

void TestSettings::failedWrite_data()
{
    QTest::addColumn<bool>("missingFolder"); // else a line break in a value
    QTest::addColumn<QString>("expected");   // in the message
    // The missing folder must give this prefix and, as checked below, the full path. The line
    // break must give a message that names the PASS key.
    QTest::newRow("missing folder") << true << QStringLiteral("No se grabó la configuración. ");
    QTest::newRow("line break in a value") << false << QStringLiteral("PASS");
}

void TestSettings::failedWrite()
{
    QFETCH(bool, missingFolder);
    QFETCH(QString, expected);

    SettingsSandbox sandbox;
    const QByteArray original("[CAMERA]\nHOST=127.0.0.1\n");
    sandbox.writeFile(original);
    // In the missing-folder row write is sent to a path under a folder that does not exist. In the
    // other row it goes to the file itself.
    const QString path =
        missingFolder ? QDir(sandbox.folder()).filePath(QStringLiteral("missing/a.ini")) : sandbox.path();
    sandbox.usePath(path);
    Settings settings = Settings::defaults();
    // A line break cannot be stored in one INI line, so write must throw and not split the value.
    if (!missingFolder)
        settings.password = QStringLiteral("first line\nsecond line");

    try {
        settings.write();
        QFAIL("written");
    } catch (const rtl::Error &e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        QVERIFY2(!missingFolder || e.message().contains(path), qPrintable(e.message()));
    }
    if (missingFolder)
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
    // In both rows the original file stays as it was: write touches nothing when it fails.
    QCOMPARE(sandbox.readFile(), original);
}

void TestSettings::authType_data()
{
    QTest::addColumn<int>("authentication");
    QTest::addColumn<int>("type");
    // Only 1 gives taDIGEST. -1, 0 and any other number all give taNONE.
    QTest::newRow("none chosen") << -1 << int(taNONE);
    QTest::newRow("NINGÚN") << 0 << int(taNONE);
    QTest::newRow("DIGEST AUTH") << 1 << int(taDIGEST);
    QTest::newRow("no such choice") << 2 << int(taNONE);
}

void TestSettings::authType()
{
    QFETCH(int, authentication);
    QFETCH(int, type);
    Settings settings;
    // A default-constructed Settings with only authentication set; authType depends on nothing
    // else.
    settings.authentication = authentication;
    QCOMPARE(int(settings.authType()), type);
}

void TestSettings::thresholdValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "86" << true << 86.0;
    // Blanks around the text are allowed: " 90.5 " gives 90.5.
    QTest::newRow("decimal point, blanks around") << " 90.5 " << true << 90.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("a word") << "alto" << false << 0.0;
    // nan and inf parse as doubles but count as no number here. They must throw like a word does.
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
}

void TestSettings::thresholdValue()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);

    Settings settings;
    settings.threshold = text;
    // A bad text must throw. If thresholdValue returns instead, QVERIFY(number) fails that row.
    try {
        QCOMPARE(settings.thresholdValue(), value);
        QVERIFY(number);
    } catch (const rtl::Error &e) {
        QVERIFY2(!number, qPrintable(e.message()));
        // The message quotes the text in « », so even the empty text shows as «».
        QVERIFY2(e.message().contains(QStringLiteral("«%1»").arg(text)), qPrintable(e.message()));
    }
}

// Runs with a QCoreApplication and no GUI. applicationDirPath in defaults needs that instance.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
