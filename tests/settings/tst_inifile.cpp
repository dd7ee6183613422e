// The ini reader/writer: the profile-function format, byte-exact keeping of
// unknown lines, encodings, and the one-step replacement of the file.

#include "Error.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString kDefault = QStringLiteral("<default>");

QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray utf16le(const char *text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encoder(QString::fromUtf8(text)));
}

IniFile iniWith(const QByteArray &content)
{
    IniFile ini(QStringLiteral("unused.ini"));
    ini.setContent(content);
    return ini;
}

struct Write {
    const char *section;
    const char *key;
    QString value;
};

} // namespace

Q_DECLARE_METATYPE(QList<Write>)

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void numbers_data();
    void numbers();
    void writing_data();
    void writing();
    void newFile();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void roundTrip_data();
    void roundTrip();
    void lineBreakRefused();
    void loadMissingFile();
    void loadFailure();
    void saveReplacesFile();
    void saveFailure_data();
    void saveFailure();
};

void TestIniFile::reading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString olpr = QStringLiteral("OLPR");
    const QString country = QStringLiteral("COUNTRY");
    QTest::newRow("same case") << QByteArray("[OLPR]\nCOUNTRY=BR\n") << olpr << country << "BR";
    QTest::newRow("names in lower case") << QByteArray("[olpr]\ncountry=BR\n") << olpr << country << "BR";
    QTest::newRow("names in mixed case") << QByteArray("[Olpr]\nCountry=BR\n") << olpr << country << "BR";
    QTest::newRow("blanks around names and value")
        << QByteArray(" [ OLPR ] \n \t COUNTRY \t=  B R \t\n") << olpr << country << "B R";
    QTest::newRow("double quotes") << QByteArray("[OLPR]\nCOUNTRY=\" BR \"\n") << olpr << country << " BR ";
    QTest::newRow("single quotes") << QByteArray("[OLPR]\nCOUNTRY='BR'\n") << olpr << country << "BR";
    QTest::newRow("only one pair of quotes")
        << QByteArray("[OLPR]\nCOUNTRY=\"\"BR\"\"\n") << olpr << country << "\"BR\"";
    QTest::newRow("quotes that do not match")
        << QByteArray("[OLPR]\nCOUNTRY=\"BR'\n") << olpr << country << "\"BR'";
    QTest::newRow("a single quote character")
        << QByteArray("[OLPR]\nCOUNTRY=\"\n") << olpr << country << "\"";
    QTest::newRow("empty value") << QByteArray("[OLPR]\nCOUNTRY=\n") << olpr << country << "";
    QTest::newRow("empty quoted value") << QByteArray("[OLPR]\nCOUNTRY=\"\"\n") << olpr << country << "";
    QTest::newRow("equals sign in the value") << QByteArray("[CAMERA]\nPASS=a=b\n") << "CAMERA"
                                              << "PASS"
                                              << "a=b";
    QTest::newRow("no file content") << QByteArray() << olpr << country << kDefault;
    QTest::newRow("missing key") << QByteArray("[OLPR]\nCONFIG_FILE=x\n") << olpr << country << kDefault;
    QTest::newRow("missing section") << QByteArray("[CAMERA]\nCOUNTRY=BR\n") << olpr << country << kDefault;
    QTest::newRow("key before any section")
        << QByteArray("COUNTRY=BR\n[OLPR]\n") << olpr << country << kDefault;
    QTest::newRow("key of the next section")
        << QByteArray("[OLPR]\n[CAMERA]\nCOUNTRY=BR\n") << olpr << country << kDefault;
    QTest::newRow("commented-out key")
        << QByteArray("[OLPR]\n;COUNTRY=BR\n# COUNTRY=AR\n") << olpr << country << kDefault;
    QTest::newRow("first of duplicate keys and sections")
        << QByteArray("[OLPR]\nCOUNTRY=A\ncountry=B\n[OLPR]\nCOUNTRY=C\n") << olpr << country << "A";
    QTest::newRow("CRLF line endings") << QByteArray("[OLPR]\r\nCOUNTRY=BR\r\n") << olpr << country << "BR";
    QTest::newRow("no final line ending") << QByteArray("[OLPR]\nCOUNTRY=BR") << olpr << country << "BR";
    QTest::newRow("UTF-8") << QByteArray("[OLPR]\nCOUNTRY=\xC3\x91"
                                         "and\xC3\xBA\n")
                           << olpr << country << fromUtf8("Ñandú");
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF[OLPR]\nCOUNTRY=\xE2\x82\xAC\n") << olpr << country << fromUtf8("€");
    QTest::newRow("Windows-1252") << QByteArray("[OLPR]\nCOUNTRY=\xD1"
                                                "and\xFA \x80\n")
                                  << olpr << country << fromUtf8("Ñandú €");
    QTest::newRow("UTF-16 with byte-order mark")
        << utf16le("[OLPR]\nCOUNTRY=Ñ\n") << olpr << country << fromUtf8("Ñ");
}

void TestIniFile::reading()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QCOMPARE(iniWith(content).readString(section, key, kDefault), expected);
}

void TestIniFile::numbers_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("integer");    // read with default 7
    QTest::addColumn<bool>("fromFalse"); // read with default false
    QTest::addColumn<bool>("fromTrue");  // read with default true

    QTest::newRow("1") << QByteArray("V=1") << 1 << true << true;
    QTest::newRow("0") << QByteArray("V=0") << 0 << false << false;
    QTest::newRow("2") << QByteArray("V=2") << 2 << true << true;
    QTest::newRow("negative") << QByteArray("V=-1") << -1 << true << true;
    QTest::newRow("plus sign and blanks") << QByteArray("V= +3 ") << 3 << true << true;
    QTest::newRow("quoted") << QByteArray("V=\"0\"") << 0 << false << false;
    QTest::newRow("yes") << QByteArray("V=yes") << 7 << false << true;
    QTest::newRow("empty") << QByteArray("V=") << 7 << false << true;
    QTest::newRow("missing") << QByteArray("W=1") << 7 << false << true;
    QTest::newRow("digits then letters") << QByteArray("V=12abc") << 7 << false << true;
    QTest::newRow("decimal fraction") << QByteArray("V=1.0") << 7 << false << true;
    QTest::newRow("hexadecimal") << QByteArray("V=0x10") << 7 << false << true;
    QTest::newRow("beyond 32 bits") << QByteArray("V=4294967296") << 7 << false << true;
}

void TestIniFile::numbers()
{
    QFETCH(QByteArray, line);
    QFETCH(int, integer);
    QFETCH(bool, fromFalse);
    QFETCH(bool, fromTrue);

    const IniFile ini = iniWith("[S]\n" + line + "\n");
    const QString s = QStringLiteral("S");
    const QString v = QStringLiteral("V");
    QCOMPARE(ini.readInteger(s, v, 7), integer);
    QCOMPARE(ini.readBool(s, v, false), fromFalse);
    QCOMPARE(ini.readBool(s, v, true), fromTrue);
}

void TestIniFile::writing_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<Write>>("writes");
    QTest::addColumn<QByteArray>("after");

    const QString h = QStringLiteral("10.0.0.9");
    QTest::newRow("value replaced where it stands, spelling and spacing kept")
        << QByteArray("; cameras\n[camera]\n  host =  10.0.0.1  \nPORT=80\n")
        << QList<Write>{{"CAMERA", "HOST", h}}
        << QByteArray("; cameras\n[camera]\n  host =  10.0.0.9\nPORT=80\n");
    QTest::newRow("value replaced where it was empty")
        << QByteArray("[CAMERA]\nHOST=\nPORT=80\n") << QList<Write>{{"CAMERA", "HOST", h}}
        << QByteArray("[CAMERA]\nHOST=10.0.0.9\nPORT=80\n");
    QTest::newRow("only the first of duplicate keys replaced")
        << QByteArray("[CAMERA]\nHOST=a\nHOST=b\n") << QList<Write>{{"CAMERA", "HOST", h}}
        << QByteArray("[CAMERA]\nHOST=10.0.0.9\nHOST=b\n");
    QTest::newRow("missing key after the section's last entry")
        << QByteArray("[OLPR]\nCOUNTRY=PY\n\n; the camera\n[CAMERA]\nHOST=a\n")
        << QList<Write>{{"OLPR", "CONFIG_FILE", QStringLiteral("c")},
                        {"OLPR", "RUNTIME_DIR", QStringLiteral("r")}}
        << QByteArray("[OLPR]\nCOUNTRY=PY\nCONFIG_FILE=c\nRUNTIME_DIR=r\n\n; the camera\n[CAMERA]\nHOST=a\n");
    QTest::newRow("missing key in a section without entries")
        << QByteArray("[OLPR]\n[CAMERA]\n") << QList<Write>{{"OLPR", "COUNTRY", QStringLiteral("PY")}}
        << QByteArray("[OLPR]\nCOUNTRY=PY\n[CAMERA]\n");
    QTest::newRow("missing sections at the end, in order of writing")
        << QByteArray("[OTHER]\nA=1\n")
        << QList<Write>{{"OLPR", "COUNTRY", QStringLiteral("PY")},
                        {"CAMERA", "HOST", h},
                        {"OLPR", "PORCENTAGEM_ACERTO", QStringLiteral("86")}}
        << QByteArray(
               "[OTHER]\nA=1\n\n[OLPR]\nCOUNTRY=PY\nPORCENTAGEM_ACERTO=86\n\n[CAMERA]\nHOST=10.0.0.9\n");
    QTest::newRow("missing section after a final blank line")
        << QByteArray("[OTHER]\nA=1\n\n") << QList<Write>{{"OLPR", "COUNTRY", QStringLiteral("PY")}}
        << QByteArray("[OTHER]\nA=1\n\n[OLPR]\nCOUNTRY=PY\n");
    QTest::newRow("last line without line ending")
        << QByteArray("[OLPR]\nCOUNTRY=PY") << QList<Write>{{"OLPR", "CONFIG_FILE", QStringLiteral("c")}}
        << QByteArray("[OLPR]\nCOUNTRY=PY\nCONFIG_FILE=c\n");
    QTest::newRow("CRLF kept and given to new lines")
        << QByteArray("[OLPR]\r\nCOUNTRY=PY\r\n")
        << QList<Write>{{"OLPR", "COUNTRY", QStringLiteral("BR")}, {"CAMERA", "HOST", h}}
        << QByteArray("[OLPR]\r\nCOUNTRY=BR\r\n\r\n[CAMERA]\r\nHOST=10.0.0.9\r\n");
    QTest::newRow("values quoted where reading would change them")
        << QByteArray("[CAMERA]\n")
        << QList<Write>{{"CAMERA", "USER", QStringLiteral(" a")},
                        {"CAMERA", "PASS", QStringLiteral("'b'")},
                        {"CAMERA", "METHOD", QStringLiteral("G\"E\"T")}}
        << QByteArray("[CAMERA]\nUSER=\" a\"\nPASS=\"'b'\"\nMETHOD=G\"E\"T\n");
    QTest::newRow("UTF-8 byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF[OLPR]\nCOUNTRY=PY\n") << QList<Write>{{"OLPR", "COUNTRY", fromUtf8("Ñ")}}
        << QByteArray("\xEF\xBB\xBF[OLPR]\nCOUNTRY=\xC3\x91\n");
    QTest::newRow("Windows-1252 kept, unknown lines byte for byte")
        << QByteArray("; Configuraci\xF3n\n[OLPR]\nCOUNTRY=PY\n")
        << QList<Write>{{"OLPR", "COUNTRY", fromUtf8("Ñ€")}}
        << QByteArray("; Configuraci\xF3n\n[OLPR]\nCOUNTRY=\xD1\x80\n");
    QTest::newRow("Windows-1252 file turned into UTF-8 for text it cannot hold")
        << QByteArray("; Configuraci\xF3n\n[OLPR]\nCOUNTRY=PY\n")
        << QList<Write>{{"OLPR", "COUNTRY", fromUtf8("Łódź")}}
        << QByteArray("; Configuraci\xC3\xB3n\n[OLPR]\nCOUNTRY=\xC5\x81\xC3\xB3"
                      "d\xC5\xBA\n");
    QTest::newRow("UTF-8 byte-order mark kept over a Windows-1252 body")
        << QByteArray("\xEF\xBB\xBF; Configuraci\xF3n\n[OLPR]\nCOUNTRY=PY\n")
        << QList<Write>{{"OLPR", "COUNTRY", fromUtf8("Ñ")}}
        << QByteArray("\xEF\xBB\xBF; Configuraci\xF3n\n[OLPR]\nCOUNTRY=\xD1\n");
    QTest::newRow("bare CR ending the last line kept apart from a new line")
        << QByteArray("[S]\nA=\"x\"\r") << QList<Write>{{"S", "B", QStringLiteral("v")}}
        << QByteArray("[S]\nA=\"x\"\r\r\nB=v\n");
    // A plain ASCII file is the platform's: Windows-1252 on Windows, where
    // the hosts read their ini files in the code page.
    QTest::newRow("plain ASCII file given text beyond ASCII")
        << QByteArray("[OLPR]\nCOUNTRY=PY\n") << QList<Write>{{"OLPR", "COUNTRY", fromUtf8("Ñ")}}
#ifdef Q_OS_WIN
        << QByteArray("[OLPR]\nCOUNTRY=\xD1\n");
#else
        << QByteArray("[OLPR]\nCOUNTRY=\xC3\x91\n");
#endif
    QTest::newRow("UTF-16 stays UTF-16")
        << utf16le("[S]\r\nA=©\r\n") << QList<Write>{{"S", "K", QStringLiteral("v")}}
        << utf16le("[S]\r\nA=©\r\nK=v\r\n");
}

void TestIniFile::writing()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<Write>, writes);
    QFETCH(QByteArray, after);

    IniFile ini = iniWith(before);
    for (const Write &w : writes)
        ini.writeString(QString::fromLatin1(w.section), QString::fromLatin1(w.key), w.value);
    QCOMPARE(ini.content(), after);
}

void TestIniFile::newFile()
{
    IniFile ini(QStringLiteral("unused.ini"));
    ini.writeString(QStringLiteral("OLPR"), QStringLiteral("COUNTRY"), QStringLiteral("PY"));
    ini.writeBool(QStringLiteral("OLPR"), QStringLiteral("PROC_AUTOMATICO"), false);
    ini.writeInteger(QStringLiteral("CAMERA"), QStringLiteral("AUTHTYPE"), 1);
    ini.writeString(QStringLiteral("ARQUIVOS"), QStringLiteral("LOCAL_IMAGEM"), fromUtf8("C:\\Imágenes"));
    // The platform's line endings and, on Windows, its code page.
#ifdef Q_OS_WIN
    QCOMPARE(ini.content(),
             QByteArray("[OLPR]\r\nCOUNTRY=PY\r\nPROC_AUTOMATICO=0\r\n\r\n[CAMERA]\r\nAUTHTYPE=1\r\n"
                        "\r\n[ARQUIVOS]\r\nLOCAL_IMAGEM=C:\\Im\xE1genes\r\n"));
#else
    QCOMPARE(ini.content(), QByteArray("[OLPR]\nCOUNTRY=PY\nPROC_AUTOMATICO=0\n\n[CAMERA]\nAUTHTYPE=1\n"
                                       "\n[ARQUIVOS]\nLOCAL_IMAGEM=C:\\Im\xC3\xA1genes\n"));
#endif
}

void TestIniFile::valuesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");
    for (const char *value : {"", " ", " a", "a ", "\ta\t", "\"", "'", "\"a\"", "'a'", "\"a'", "a\"b\"",
                              "==", "[x]", ";x", "#x", "ñ€", "{host}:{port}"})
        QTest::addRow("<%s>", value) << fromUtf8(value);
}

void TestIniFile::valuesReadBackAsWritten()
{
    QFETCH(QString, value);
    const QString s = QStringLiteral("S");
    const QString k = QStringLiteral("K");

    IniFile ini = iniWith("[S]\nK=old\n");
    ini.writeString(s, k, value);
    QCOMPARE(iniWith(ini.content()).readString(s, k, kDefault), value);
    ini = iniWith(QByteArray());
    ini.writeString(s, k, value);
    QCOMPARE(iniWith(ini.content()).readString(s, k, kDefault), value);
}

// Every key reads back after a save as it read before, or as it was
// written: the encoding, the byte-order mark and the lines' ends keep their
// meaning.
void TestIniFile::roundTrip_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<Write>>("writes");
    QTest::addColumn<QStringList>("keys"); // "section/key" read before and after

    QTest::newRow("UTF-8 mark over a Windows-1252 body opening like UTF-16's mark")
        << QByteArray("\xEF\xBB\xBF\xFF\xFE=x\n[S]\nA=caf\xE9\n")
        << QList<Write>{{"S", "B", QStringLiteral("v")}} << QStringList{QStringLiteral("S/A")};
    QTest::newRow("UTF-8 mark over a Windows-1252 body, then text it cannot hold")
        << QByteArray("\xEF\xBB\xBF\xFF\xFE=x\n[S]\nA=caf\xE9\n")
        << QList<Write>{{"S", "B", fromUtf8("Łódź")}} << QStringList{QStringLiteral("S/A")};
    QTest::newRow("bare CR ending a quoted last value")
        << QByteArray("[S]\nA=\"x\"\r") << QList<Write>{{"S", "B", QStringLiteral("v")}}
        << QStringList{QStringLiteral("S/A")};
    QTest::newRow("bare CR ending the last line, new section")
        << QByteArray("[S]\nA='y'\r") << QList<Write>{{"T", "B", QStringLiteral("v")}}
        << QStringList{QStringLiteral("S/A")};
    QTest::newRow("Windows-1252 body that becomes UTF-8 once its only other byte is replaced")
        << QByteArray("[S]\nA=\xC3\xA9\nB=\xFF\n") << QList<Write>{{"S", "B", QStringLiteral("v")}}
        << QStringList{QStringLiteral("S/A")};
}

void TestIniFile::roundTrip()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<Write>, writes);
    QFETCH(QStringList, keys);

    IniFile ini = iniWith(before);
    QHash<QString, QString> expected;
    for (const QString &name : keys)
        expected[name] = ini.readString(name.section(u'/', 0, 0), name.section(u'/', 1), kDefault);
    for (const Write &w : writes) {
        const QString section = QString::fromLatin1(w.section);
        const QString key = QString::fromLatin1(w.key);
        ini.writeString(section, key, w.value);
        expected[section + u'/' + key] = w.value;
    }
    const IniFile reread = iniWith(ini.content());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(reread.readString(it.key().section(u'/', 0, 0), it.key().section(u'/', 1), kDefault),
                 it.value());
}

void TestIniFile::lineBreakRefused()
{
    for (const QString &value : {QStringLiteral("a\nb"), QStringLiteral("a\r")}) {
        IniFile ini = iniWith("[CAMERA]\nPASS=old\n");
        try {
            ini.writeString(QStringLiteral("CAMERA"), QStringLiteral("PASS"), value);
            QFAIL("a line break was accepted");
        } catch (const rtl::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("PASS")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("salto de línea")), qPrintable(e.message()));
        }
        QCOMPARE(ini.content(), QByteArray("[CAMERA]\nPASS=old\n"));
    }
}

void TestIniFile::loadMissingFile()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("none.ini")));
    ini.load();
    QCOMPARE(ini.readString(QStringLiteral("OLPR"), QStringLiteral("COUNTRY"), kDefault), kDefault);
    QVERIFY(!QFileInfo::exists(ini.fileName()));
}

void TestIniFile::loadFailure()
{
    QTemporaryDir dir;
    const QString oddUtf16 = dir.filePath(QStringLiteral("odd.ini"));
    QFile file(oddUtf16);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xFF\xFE[\0S\0]", 7));
    file.close();

    for (const QString &path : {dir.path(), oddUtf16}) {
        IniFile ini(path);
        try {
            ini.load();
            QFAIL(qPrintable(QStringLiteral("%1 was read").arg(path)));
        } catch (const rtl::Error &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
    }
}

void TestIniFile::saveReplacesFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("; kept\n[OLPR]\nCOUNTRY=PY\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();

    IniFile ini(path);
    ini.load();
    ini.writeString(QStringLiteral("OLPR"), QStringLiteral("COUNTRY"), QStringLiteral("BR"));
    ini.save();

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("; kept\n[OLPR]\nCOUNTRY=BR\n"));
    QCOMPARE(QFileInfo(path).permissions(), permissions);
    // No temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("settings.ini")});
}

void TestIniFile::saveFailure_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason"); // our own wording, or the system's where it is fixed
    QTest::newRow("missing folder") << "missing folder" << QString();
    QTest::newRow("a folder where the file should be") << "folder"
                                                       << "es una carpeta, no un archivo";
    // The system's reason for a file it will not replace; Windows words it
    // in the user's language.
#ifdef Q_OS_WIN
    const QString denied;
#else
    const QString denied = QStringLiteral("Permission denied");
#endif
    QTest::newRow("read-only file") << "read-only" << denied;
}

void TestIniFile::saveFailure()
{
    QFETCH(QString, situation);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray original("[OLPR]\nCOUNTRY=PY\n");
    if (situation == QLatin1String("missing folder")) {
        path = dir.filePath(QStringLiteral("missing/settings.ini"));
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.ini")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original);
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        if (QFileInfo(path).isWritable())
            QSKIP("file permissions do not bind this user (root)");
    }

    IniFile ini(path);
    ini.writeString(QStringLiteral("OLPR"), QStringLiteral("COUNTRY"), QStringLiteral("BR"));
    try {
        ini.save();
        QFAIL("the save succeeded");
    } catch (const rtl::Error &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }

    const QFileInfo info(path);
    if (situation == QLatin1String("missing folder")) {
        QVERIFY(!info.exists());
        QVERIFY(!QFileInfo::exists(info.path()));
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(info.isDir());
        QVERIFY(QDir(path).isEmpty());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), original);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             situation == QLatin1String("missing folder") ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
