// The settings dialog and its file: defaults, reading, the one-step save,
// what a failed save leaves behind, and where an operator's file lives.

#include "AccountSandbox.h"
#include "settings/FormConfiguracao.h"
#include "SettingsSandbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <initializer_list>
#include <utility>

#ifndef Q_OS_WIN
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

namespace
{

using Values = QMap<QString, QString>;

// Every setting as text: the flag as "1"/"0", the authentication as its
// position (-1 for none chosen).
Values valuesOf(const TFormConfigura &form)
{
    // The map is keyed by setting name, and QMap keeps its keys sorted, so two results compare
    // equal whatever order they were filled in. AUTHTYPE is taken from settings().authentication
    // rather than getAUTHTYPE(), so a stored position of -1 stays visible instead of being folded
    // into a type.
    return {
        {QStringLiteral("COUNTRY"), form.getCOUNTRY()},
        {QStringLiteral("CONFIG_FILE"), form.getCONFIG_FILE()},
        {QStringLiteral("RUNTIME_DIR"), form.getRUNTIME_DIR()},
        {QStringLiteral("PORCENTAGEM_ACERTO"), form.getPORCENTAGEM_ACERTO()},
        {QStringLiteral("PROC_AUTOMATICO"),
         form.getPROC_AUTOMATICO() ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("HOST"), form.getHOST()},
        {QStringLiteral("PORT"), form.getPORT()},
        {QStringLiteral("USER"), form.getUSER()},
        {QStringLiteral("PASS"), form.getPASS()},
        {QStringLiteral("CHANNEL"), form.getCHANNEL()},
        {QStringLiteral("METHOD"), form.getMETHOD()},
        {QStringLiteral("AUTHTYPE"), QString::number(form.settings().authentication)},
        {QStringLiteral("HOST_PATTERN"), form.getHOST_PATTERN()},
        {QStringLiteral("LOCAL_IMAGEM"), form.getLOCAL_IMAGEM()},
    };
}

// The defaults that are the same on every platform; the three that name
// places are checked on their own.
Values defaults(const TFormConfigura &form)
{
    // Starting from the form's own values lets the three place keys (CONFIG_FILE, RUNTIME_DIR,
    // LOCAL_IMAGEM) pass through unchanged, so a comparison against this map never checks them;
    // every other key is overwritten below.
    Values values = valuesOf(form);
    values[QStringLiteral("COUNTRY")] = QStringLiteral("PY");
    values[QStringLiteral("PORCENTAGEM_ACERTO")] = QStringLiteral("86");
    values[QStringLiteral("PROC_AUTOMATICO")] = QStringLiteral("0");
    values[QStringLiteral("HOST")] = QStringLiteral("192.168.1.108");
    values[QStringLiteral("PORT")] = QStringLiteral("80");
    values[QStringLiteral("USER")] = QStringLiteral("admin");
    values[QStringLiteral("PASS")] = QStringLiteral("rondq");
    values[QStringLiteral("CHANNEL")] = QStringLiteral("0");
    values[QStringLiteral("METHOD")] = QStringLiteral("GET");
    // -1 means no item chosen, which is what a form built without a file holds, even though the
    // combo box still shows its first item.
    values[QStringLiteral("AUTHTYPE")] = QStringLiteral("-1");
    values[QStringLiteral("HOST_PATTERN")] = QStringLiteral("http://{host}:{port}/cgi-bin/snapshot.cgi");
    return values;
}

// Keys are read as Latin-1 and values as UTF-8; a key given twice keeps its last value, since
// QMap::insert replaces.
Values valuesFrom(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    Values values;
    for (const auto &[key, value] : pairs)
        values.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    return values;
}

// SETTINGS_DATA_DIR must expand to a string literal so it can join the "/" literal. A missing
// fixture stops the whole run through qFatal instead of failing one test.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(SETTINGS_DATA_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The three place defaults differ between machines; tests that compare whole
// files give them fixed values.
void placeFixedFolders(TFormConfigura &form)
{
    // Each of these goes through its setter, so a later writeConfig() writes these exact paths;
    // newFile and presetAndOwnFile rely on them.
    form.setCONFIG_FILE(QStringLiteral("/opt/ocr/openalpr.conf"));
    form.setRUNTIME_DIR(QStringLiteral("/opt/ocr/runtime_data"));
    form.setLOCAL_IMAGEM(QStringLiteral("/srv/fotos"));
}

#ifndef Q_OS_WIN
// Permission bits of a file or folder; -1 when it is missing.
int modeOf(const QString &path)
{
    // The zero-initialised struct is only filled when stat() succeeds.
    struct stat info {
    };
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a folder made with mode 0700 compares equal to 0700.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
#endif

} // namespace

// Each test builds its own sandbox and its own forms; nothing passes from one test to the next
// except the path set in initTestCase.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noFile();
    void publishedHolderClearedWhenDestroyed();
    void placeDefaults();
    void reading_data();
    void reading();
    void authenticationPosition_data();
    void authenticationPosition();
    void unreadableFile();
    void newFile();
    void existingFileKeepsUnknownLines();
    void saveKeepsLinesOthersAddedSinceReading();
    void failedSave_data();
    void failedSave();
    void userFileLocation_data();
    void userFileLocation();
    void presetAndOwnFile_data();
    void presetAndOwnFile();
    void userFolderCannotBeMade();

private:
    // Removed with the test object. initTestCase points the settings path at a "missing" subfolder
    // inside it, which no test creates, so a form built outside a sandbox reads nothing and cannot
    // save there.
    QTemporaryDir m_nowhere;
};

// Qt Test runs this before every other slot, so the fixed paths are checked while they are still
// in place, and only afterwards is the path redirected.
void TestSettingsStore::initTestCase()
{
#ifdef Q_OS_WIN
    // On Windows the whole path is a fixed text; elsewhere only its tail is checked, because the
    // start depends on the account's configuration folder.
    QCOMPARE(TFormConfigura::settingsFilePath(),
             QStringLiteral("C:\\MORVASK\\PLUGINS\\CALDERN\\OCR\\MORVASK_OCR.ini"));
#else
    QVERIFY2(TFormConfigura::settingsFilePath().endsWith(
                 QStringLiteral("/morvask/plugins/caldern/ocr/MORVASK_OCR.ini")),
             qPrintable(TFormConfigura::settingsFilePath()));
    // The machine-wide preset path is absolute and fixed, unlike the per-user path.
    QCOMPARE(SettingsFiles::machineFile(),
             QStringLiteral("/etc/opt/morvask/plugins/caldern/ocr/MORVASK_OCR.ini"));
#endif
    // From here on no holder can reach the fixed path, even one built
    // outside a sandbox by mistake.
    TFormConfigura::setSettingsFilePath(m_nowhere.filePath(QStringLiteral("missing/MORVASK_OCR.ini")));
}

// With no file, building the form gives the defaults, keeps the dialog hidden, reports nothing and
// creates no file, so reading on its own never writes.
void TestSettingsStore::noFile()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);

    // The place keys are not covered here because defaults() copies them from the form;
    // placeDefaults checks them.
    QCOMPARE(valuesOf(form), defaults(form));
    QCOMPARE(form.getAUTHTYPE(), taNONE);
    QVERIFY(!form.isVisible());
    QVERIFY(sandbox.errors.isEmpty());
    QVERIFY(!QFileInfo::exists(sandbox.path()));
}

// FormConfigura is assigned only after construction, so clearing it has to happen in the
// destructor, which must reset the pointer when it points at the form being destroyed.
void TestSettingsStore::publishedHolderClearedWhenDestroyed()
{
    SettingsSandbox sandbox;
    {
        TFormConfigura form(nullptr);
        // The inner braces destroy the form before the comparison below.
        FormConfigura = &form;
    }
    QCOMPARE(FormConfigura, nullptr);
}

void TestSettingsStore::placeDefaults()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows defaults are fixed texts");
#else
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);

    // Beside the file that holds the settings code: here the test program.
    const QString folder = QCoreApplication::applicationDirPath();
    // The two engine paths are the application folder plus a fixed name; the image folder is the
    // account's pictures folder as QStandardPaths reports it.
    QCOMPARE(form.getCONFIG_FILE(), folder + QStringLiteral("/openalpr.conf"));
    QCOMPARE(form.getRUNTIME_DIR(), folder + QStringLiteral("/runtime_data"));
    QCOMPARE(form.getLOCAL_IMAGEM(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
#endif
}

// Each row gives the file's bytes and only the settings expected to differ from the defaults;
// reading() lays them over defaults() before comparing.
void TestSettingsStore::reading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Values>("changed"); // what differs from the defaults

    QTest::newRow("only the camera host")
        << QByteArray("[CAMERA]\nHOST=127.0.0.1\n") << valuesFrom({{"HOST", "127.0.0.1"}});
    // Section and key names match whatever their case.
    QTest::newRow("names in lower case")
        << QByteArray("[camera]\nhost=127.0.0.1\n[olpr]\ncountry=BR\nproc_automatico=1\n")
        << valuesFrom({{"HOST", "127.0.0.1"}, {"COUNTRY", "BR"}, {"PROC_AUTOMATICO", "1"}});
    // The empty text settings are read as empty strings, while PROC_AUTOMATICO and AUTHTYPE keep
    // their defaults (0 and -1), which is why they are absent from the expected changes.
    QTest::newRow("empty values: texts empty, others keep their default")
        << QByteArray(
               "[OLPR]\nCOUNTRY=\nPROC_AUTOMATICO=\n[CAMERA]\nPORT=\nAUTHTYPE=\n[ARQUIVOS]\nLOCAL_IMAGEM=\n")
        << valuesFrom({{"COUNTRY", ""}, {"PORT", ""}, {"LOCAL_IMAGEM", ""}});
    // Any nonzero number turns the flag on, so 2 reads as "1"; "yes" is not a number and leaves
    // the default "0".
    QTest::newRow("automatic processing 2")
        << QByteArray("[OLPR]\nPROC_AUTOMATICO=2\n") << valuesFrom({{"PROC_AUTOMATICO", "1"}});
    QTest::newRow("automatic processing yes") << QByteArray("[OLPR]\nPROC_AUTOMATICO=yes\n") << Values{};
    QTest::newRow("digest authentication")
        << QByteArray("[CAMERA]\nAUTHTYPE=1\n") << valuesFrom({{"AUTHTYPE", "1"}});
    // These settings are not checked as numbers: "alto", "abc" and "-1" come through as written.
    QTest::newRow("numbers held as text, taken as they are")
        << QByteArray("[OLPR]\nPORCENTAGEM_ACERTO=alto\n[CAMERA]\nPORT=abc\nCHANNEL=-1\n")
        << valuesFrom({{"PORCENTAGEM_ACERTO", "alto"}, {"PORT", "abc"}, {"CHANNEL", "-1"}});
    // A key is looked up only in its own section, so both misplaced keys are ignored.
    QTest::newRow("keys in the wrong section")
        << QByteArray("[CAMERA]\nCOUNTRY=BR\n[OLPR]\nHOST=h\n") << Values{};
    // CRLF line endings are accepted, and the double quotes around PASS are removed while the
    // spaces inside them are kept.
    QTest::newRow("every key")
        << QByteArray(
               "[OLPR]\r\nCOUNTRY=AR\r\nCONFIG_FILE=/c\r\nRUNTIME_DIR=/r\r\nPORCENTAGEM_ACERTO=90\r\n"
               "PROC_AUTOMATICO=1\r\n[CAMERA]\r\nHOST=127.0.0.1\r\nPORT=8080\r\nUSER=op\r\n"
               "PASS=\" p w \"\r\nCHANNEL=2\r\nMETHOD=POST\r\nAUTHTYPE=0\r\nHOST_PATTERN=http://{host}/\r\n"
               "[ARQUIVOS]\r\nLOCAL_IMAGEM=/fotos\r\n")
        << valuesFrom({{"COUNTRY", "AR"},
                       {"CONFIG_FILE", "/c"},
                       {"RUNTIME_DIR", "/r"},
                       {"PORCENTAGEM_ACERTO", "90"},
                       {"PROC_AUTOMATICO", "1"},
                       {"HOST", "127.0.0.1"},
                       {"PORT", "8080"},
                       {"USER", "op"},
                       {"PASS", " p w "},
                       {"CHANNEL", "2"},
                       {"METHOD", "POST"},
                       {"AUTHTYPE", "0"},
                       {"HOST_PATTERN", "http://{host}/"},
                       {"LOCAL_IMAGEM", "/fotos"}});
}

// The expected map is the defaults with each changed entry written over them. The final check
// confirms that reading leaves the file byte for byte as written.
void TestSettingsStore::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(Values, changed);

    SettingsSandbox sandbox;
    sandbox.writeFile(content);
    TFormConfigura form(nullptr);

    Values expected = defaults(form);
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected[it.key()] = it.value();
    QCOMPARE(valuesOf(form), expected);
    QVERIFY(sandbox.errors.isEmpty());
    QCOMPARE(sandbox.readFile(), content);
}

// Columns: the AUTHTYPE text in the file, the position the form should store, and the type
// getAUTHTYPE() should return.
void TestSettingsStore::authenticationPosition_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("type");

    QTest::newRow("0: NINGUNA") << QByteArray("0") << 0 << int(taNONE);
    QTest::newRow("1: DIGEST") << QByteArray("1") << 1 << int(taDIGEST);
    // The combo box has two items, so 2 is out of range and is stored as -1, the same as no
    // choice.
    QTest::newRow("2: no such item") << QByteArray("2") << -1 << int(taNONE);
    QTest::newRow("-1: none") << QByteArray("-1") << -1 << int(taNONE);
    QTest::newRow("not a number") << QByteArray("digest") << -1 << int(taNONE);
}

void TestSettingsStore::authenticationPosition()
{
    QFETCH(QByteArray, value);
    QFETCH(int, position);
    QFETCH(int, type);

    SettingsSandbox sandbox;
    sandbox.writeFile("[CAMERA]\nAUTHTYPE=" + value + "\n");
    TFormConfigura form(nullptr);

    // For "digest" the stored position is -1, the combo box index is max(-1, 0) = 0, the text is
    // "NINGUNA" and the type is taNONE.
    QCOMPARE(form.settings().authentication, position);
    // None chosen shows as "NINGUNA", which is what it means.
    QCOMPARE(form.comboAuthentication->currentIndex(), std::max(position, 0));
    QCOMPARE(int(form.getAUTHTYPE()), type);
    QCOMPARE(form.comboAuthentication->currentText(),
             position == 1 ? QStringLiteral("DIGEST") : QStringLiteral("NINGUNA"));
}

// A folder at the file's path makes reading fail. Exactly one error is expected; it must name the
// path and carry the text about falling back to the defaults, and the values must then be those
// defaults.
void TestSettingsStore::unreadableFile()
{
    SettingsSandbox sandbox;
    QVERIFY(QDir().mkdir(sandbox.path()));
    TFormConfigura form(nullptr);

    QCOMPARE(sandbox.errors.size(), 1);
    QVERIFY2(sandbox.errors.constFirst().contains(sandbox.path()), qPrintable(sandbox.errors.constFirst()));
    QVERIFY2(sandbox.errors.constFirst().contains(QStringLiteral("configuración predeterminada")),
             qPrintable(sandbox.errors.constFirst()));
    QCOMPARE(valuesOf(form), defaults(form));
}

// Saving with no file present writes three sections in a fixed order, with a blank line between
// sections, the platform's newline, and a newline after the last line as well.
void TestSettingsStore::newFile()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    placeFixedFolders(form);

    form.writeConfig();

    const QStringList lines = {
        QStringLiteral("[OLPR]"),
        QStringLiteral("COUNTRY=PY"),
        QStringLiteral("CONFIG_FILE=/opt/ocr/openalpr.conf"),
        QStringLiteral("RUNTIME_DIR=/opt/ocr/runtime_data"),
        QStringLiteral("PORCENTAGEM_ACERTO=86"),
        QStringLiteral("PROC_AUTOMATICO=0"),
        QString(),
        QStringLiteral("[CAMERA]"),
        QStringLiteral("HOST=192.168.1.108"),
        QStringLiteral("PORT=80"),
        QStringLiteral("USER=admin"),
        QStringLiteral("PASS=rondq"),
        QStringLiteral("CHANNEL=0"),
        QStringLiteral("METHOD=GET"),
        QStringLiteral("AUTHTYPE=0"),
        QStringLiteral("HOST_PATTERN=http://{host}:{port}/cgi-bin/snapshot.cgi"),
        QString(),
        QStringLiteral("[ARQUIVOS]"),
        QStringLiteral("LOCAL_IMAGEM=/srv/fotos"),
    };
#ifdef Q_OS_WIN
    const QString newline = QStringLiteral("\r\n");
#else
    const QString newline = QStringLiteral("\n");
#endif
    // Nineteen lines joined by the newline, plus one more newline at the end, must equal the whole
    // file.
    QCOMPARE(QString::fromUtf8(sandbox.readFile()), lines.join(newline) + newline);
    // After a successful save the dialog's result is Accepted.
    QCOMPARE(form.result(), int(QDialog::Accepted));

    // An empty authentication choice was saved as "NINGUNA".
    TFormConfigura next(nullptr);
    // Reading the saved file back gives the same values except AUTHTYPE: -1 in memory was written
    // as 0.
    Values expected = valuesOf(form);
    expected[QStringLiteral("AUTHTYPE")] = QStringLiteral("0");
    QCOMPARE(valuesOf(next), expected);
}

// The legacy fixture is read into the expected values below. After two edits it is saved, and the
// whole file is compared with a second fixture, so any line the save adds, drops or moves fails
// the test.
void TestSettingsStore::existingFileKeepsUnknownLines()
{
    SettingsSandbox sandbox;
    sandbox.writeFile(fixture("legacy.ini"));
    TFormConfigura form(nullptr);

    Values expected = defaults(form);
    expected[QStringLiteral("COUNTRY")] = QStringLiteral("BR");
    expected[QStringLiteral("CONFIG_FILE")] = QStringLiteral("/opt/ocr/openalpr.conf");
    // A space inside a path and spaces around the password survive reading.
    expected[QStringLiteral("RUNTIME_DIR")] = QStringLiteral("/opt/ocr/runtime data");
    expected[QStringLiteral("PROC_AUTOMATICO")] = QStringLiteral("1");
    expected[QStringLiteral("HOST")] = QStringLiteral("10.1.2.3");
    expected[QStringLiteral("PORT")] = QStringLiteral("8080");
    expected[QStringLiteral("PASS")] = QStringLiteral(" secreto ");
    expected[QStringLiteral("AUTHTYPE")] = QStringLiteral("1");
    expected[QStringLiteral("HOST_PATTERN")] =
        QStringLiteral("http://{host}:{port}/cgi-bin/snapshot.cgi?channel={channel}");
    QCOMPARE(valuesOf(form), expected);

    // Only HOST and LOCAL_IMAGEM change before the save.
    form.setHOST(QStringLiteral("127.0.0.1"));
    form.setLOCAL_IMAGEM(QStringLiteral("/srv/fotos"));
    form.writeConfig();

    QCOMPARE(sandbox.readFile(), fixture("legacy-saved.ini"));
}

// The file changes after the form has read it. The save must merge into the file as it stands at
// save time, not as it was when read, or the added [PLUGIN2] section would be lost.
void TestSettingsStore::saveKeepsLinesOthersAddedSinceReading()
{
    SettingsSandbox sandbox;
    sandbox.writeFile("[OLPR]\nCOUNTRY=PY\n");
    TFormConfigura form(nullptr);
    placeFixedFolders(form);
    sandbox.writeFile("[OLPR]\nCOUNTRY=PY\n\n[PLUGIN2]\nX=1\n");

    form.writeConfig();

    QVERIFY2(sandbox.readFile().contains("\n[PLUGIN2]\nX=1\n"), sandbox.readFile().constData());
}

// The reason column holds text the error must contain. It is empty for the missing folder because
// the system's wording varies, and QString::contains() is true for an empty string.
void TestSettingsStore::failedSave_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing folder" << QString(); // the system's own wording
    QTest::newRow("a folder where the file should be") << "folder"
                                                       << "es una carpeta, no un archivo";
    QTest::newRow("a line break in a value") << "line break"
                                             << "salto de línea";
}

void TestSettingsStore::failedSave()
{
    QFETCH(QString, situation);
    QFETCH(QString, reason);

    SettingsSandbox sandbox;
    QString path = sandbox.path();
    const QByteArray original("; kept as it is\n[CAMERA]\nHOST=127.0.0.1\n");
    // The file is placed inside a subfolder that does not exist; a failed save must not create
    // that subfolder.
    if (situation == QLatin1String("missing folder")) {
        path = QDir(sandbox.folder()).filePath(QStringLiteral("missing/MORVASK_OCR.ini"));
        sandbox.usePath(path);
    } else if (situation == QLatin1String("folder")) {
        // A folder sits where the file should be, which already produces an error while reading.
        QVERIFY(QDir().mkdir(path));
    } else {
        // A valid file is written first; the value with a line break must be refused before that
        // file is touched.
        sandbox.writeFile(original);
    }
    TFormConfigura form(nullptr);
    // Only errors raised by the save are counted from here on.
    sandbox.errors.clear(); // a folder in place of the file was reported on reading already
    // Kept so the end of the test can show that a failed save changes none of the settings.
    const Settings before = form.settings();
    // The dialog is shown so that its still being visible after the click proves the failed save
    // kept it open.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (situation == QLatin1String("line break"))
        form.lbePass->setText(QStringLiteral("first line\nsecond line"));
    form.lbeUser->setText(QStringLiteral("operador"));

    // The save goes through the dialog's button rather than writeConfig(), so the button's
    // handling of a failure is what gets tested.
    form.btnGravar->click();

    QVERIFY(form.isVisible());
    QCOMPARE(sandbox.errors.size(), 1);
    const QString error = sandbox.errors.constFirst();
    // A line-break error need not name the path, but it must name the PASS key.
    QVERIFY2(error.contains(path) || situation == QLatin1String("line break"), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("PASS")) || situation != QLatin1String("line break"),
             qPrintable(error));
    if (situation == QLatin1String("missing folder"))
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
    else if (situation == QLatin1String("folder"))
        QVERIFY(QDir(path).isEmpty());
    else
        QCOMPARE(sandbox.readFile(), original);
    // The edits stay in the fields for another try; the settings are as
    // they were.
    QCOMPARE(form.lbeUser->text(), QStringLiteral("operador"));
    QCOMPARE(form.settings(), before);
    // Hidden entries are counted too, so a temporary file left behind by the save would be
    // noticed. The sandbox folder must hold nothing when the subfolder was missing and exactly one
    // entry otherwise: the original file or the folder in its place.
    QCOMPARE(QDir(sandbox.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             situation == QLatin1String("missing folder") ? 0 : 1);
}

// The "sandbox" row leaves the environment as AccountSandbox set it; "-" unsets the variable; any
// other text is put into XDG_CONFIG_HOME.
void TestSettingsStore::userFileLocation_data()
{
    QTest::addColumn<QByteArray>("configHome"); // "-" leaves the variable unset
    QTest::addColumn<bool>("used");             // else ~/.config

    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("sandbox") << true;
    QTest::newRow("unset") << QByteArray("-") << false;
    // An empty or relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require,
    // and the path falls back to ~/.config.
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("relative") << QByteArray("config") << false;
}

void TestSettingsStore::userFileLocation()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps its fixed path");
#else
    QFETCH(QByteArray, configHome);
    QFETCH(bool, used);

    AccountSandbox account;
    if (configHome == "-")
        qunsetenv("XDG_CONFIG_HOME");
    else if (configHome != "sandbox")
        qputenv("XDG_CONFIG_HOME", configHome);
    const QString tail = QStringLiteral("/morvask/plugins/caldern/ocr/MORVASK_OCR.ini");

    QCOMPARE(TFormConfigura::settingsFilePath(),
             used ? account.userFile() : account.home() + QStringLiteral("/.config") + tail);
    // With no machine-wide file present, the file to read is the account's own file.
    QCOMPARE(SettingsFiles::fileToRead(), TFormConfigura::settingsFilePath());
#endif
}

// The preset column is "none", "file" or "folder"; the host column is the camera host the first
// form should read.
void TestSettingsStore::presetAndOwnFile_data()
{
    QTest::addColumn<QString>("preset"); // what is at the machine-wide path
    QTest::addColumn<QString>("host");   // the camera host read

    QTest::newRow("no machine-wide file") << "none"
                                          << "192.168.1.108";
    QTest::newRow("preset by the administrator") << "file"
                                                 << "10.0.0.5";
    // An unreadable preset gives the default host and exactly one reported error.
    QTest::newRow("machine-wide file unreadable") << "folder"
                                                  << "192.168.1.108";
}

// The operator starts from the administrator's preset, "Grabar" makes the
// operator's own private file beside nothing else, and from then on that
// file is read whatever the preset says.
void TestSettingsStore::presetAndOwnFile()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps its fixed path");
#else
    QFETCH(QString, preset);
    QFETCH(QString, host);

    AccountSandbox account;
    const QByteArray presetBytes("; set by the administrator\n[CAMERA]\nHOST=10.0.0.5\n");
    if (preset == QLatin1String("file"))
        account.write(account.machineFile(), presetBytes);
    else if (preset == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(account.machineFile()));
    // Setting a known mode on the existing configuration folder lets the test show that the save
    // left that folder's mode unchanged.
    QVERIFY(::chmod(QFile::encodeName(account.configHome()).constData(), 0755) == 0);

    TFormConfigura form(nullptr);
    QCOMPARE(form.getHOST(), host);
    QCOMPARE(account.errors.size(), preset == QLatin1String("folder") ? 1 : 0);
    form.setUSER(QStringLiteral("operador"));
    placeFixedFolders(form);
    // The first save creates the operator's own file and any folders it needs.
    form.writeConfig();

    const QByteArray saved = account.read(account.userFile());
    // The saved file holds both the operator's edit and the host that was read.
    QVERIFY2(saved.contains("USER=operador\n") &&
                 saved.contains(QByteArray("HOST=" + host.toLatin1() + "\n")),
             saved.constData());
    // The preset's comment line reaches the operator's file only when a preset file existed.
    QCOMPARE(saved.startsWith("; set by the administrator\n"), preset == QLatin1String("file"));
    // The operator's file is readable and writable by its owner alone.
    QCOMPARE(modeOf(account.userFile()), 0600);
    // The folders made for the file are the operator's alone; the one that
    // was there keeps its mode.
    for (QString folder = QFileInfo(account.userFile()).path(); folder != account.configHome();
         folder = QFileInfo(folder).path())
        QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(account.configHome()), 0755);
    // Saving never changes the preset itself.
    if (preset == QLatin1String("file"))
        QCOMPARE(account.read(account.machineFile()), presetBytes);

    // The preset now names a different host and user, yet the next form must ignore it: once the
    // operator's file exists, only that file is read, so even a folder in the preset's place
    // reports no error.
    if (preset != QLatin1String("folder"))
        account.write(account.machineFile(), "[CAMERA]\nHOST=10.9.9.9\nUSER=otro\n");
    account.errors.clear();
    TFormConfigura next(nullptr);
    QCOMPARE(next.getUSER(), QStringLiteral("operador"));
    QCOMPARE(next.getHOST(), host);
    QVERIFY(account.errors.isEmpty());
#endif
}

// XDG_CONFIG_HOME points at an ordinary file, so the first folder under it cannot be made and the
// system reports ENOTDIR. The error must start with the fixed heading, name that folder and carry
// the system's message; the blocking file is left intact and the dialog stays open.
void TestSettingsStore::userFolderCannotBeMade()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps its fixed path");
#else
    AccountSandbox account;
    const QString blocker = QDir(account.root()).filePath(QStringLiteral("a file"));
    account.write(blocker, "not a folder");
    // The path is absolute, so it is used rather than ignored as a relative one would be.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    TFormConfigura form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.btnGravar->click();

    QVERIFY(form.isVisible());
    QCOMPARE(account.errors.size(), 1);
    const QString error = account.errors.constFirst();
    QVERIFY2(error.startsWith(QStringLiteral("No se grabó la configuración.")), qPrintable(error));
    QVERIFY2(error.contains(blocker + QStringLiteral("/morvask")), qPrintable(error));
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))), qPrintable(error));
    QCOMPARE(account.read(blocker), QByteArray("not a folder"));
#endif
}

// QTEST_MAIN runs every private slot in declaration order; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
