// The annotated picture files of the capture window: the plate field's text
// in their names, the picture folder as set, names never reused, failures.

#include "CaptureFixture.h"
#include "ImageView.h"
#include "PlateField.h"

#include <QTest>

#include <memory>

namespace
{

bool onlyPlateCharacters(const QString &text)
{
    for (QChar c : text) {
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u' '))
            return false;
    }
    return true;
}

} // namespace

class TestCaptureFiles : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void saveFailure_data();
    void saveFailure();
    void folderEndingInSeparator();
    void secondReadingKeepsFirstFile();
    void takenNamesDrawAgain();
    void plateFieldFormatting_data();
    void plateFieldFormatting();

private:
    std::unique_ptr<TOpenALPRImageForm> newWindow() { return std::make_unique<TOpenALPRImageForm>(nullptr); }
};

void TestCaptureFiles::saveFailure_data()
{
    QTest::addColumn<bool>("earlierReading");
    QTest::newRow("Confirm enabled by an earlier reading") << true;
    QTest::newRow("Confirm disabled by a load") << false;
}

void TestCaptureFiles::saveFailure()
{
    QFETCH(bool, earlierReading);

    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    if (earlierReading) {
        scriptPlates({plate(QStringLiteral("ABC123"))});
        window->actDetectPlate->trigger();
    }
    const QString missing = m_s->scratch.path() + QStringLiteral("/missing");
    FormConfigura->setLOCAL_IMAGEM(missing);
    scriptPlates({plate(QStringLiteral("XYZ789"))});
    window->actDetectPlate->trigger();

    QCOMPARE(m_s->errors.texts.size(), 1);
    const QString failed = window->processedFileName();
    QVERIFY2(failed.startsWith(missing + QDir::separator()), qPrintable(failed));
    QVERIFY(isPictureName(QFileInfo(failed).fileName(), QStringLiteral("XYZ-789")));
    QVERIFY2(m_s->errors.texts.first().contains(failed), qPrintable(m_s->errors.texts.first()));
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(window->actConfirmar->isEnabled(), earlierReading);
    // The reading is shown all the same.
    QCOMPARE(window->maskPlaca->maskText(), QStringLiteral("XYZ-789"));
    QVERIFY(isYellow(window->imgOutput->picture(), 100, 220));
    QCOMPARE(m_s->scratch.savedPictures().size(), earlierReading ? 1 : 0);
}

void TestCaptureFiles::folderEndingInSeparator()
{
    auto window = newWindow();
    const QString folder = m_s->scratch.pictureFolder() + QDir::separator();
    FormConfigura->setLOCAL_IMAGEM(folder);
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    const QString file = window->processedFileName();
    QVERIFY2(file.startsWith(folder + QDir::separator() + QStringLiteral("ABC-123_")), qPrintable(file));
    QVERIFY(QFile::exists(file));
    QCOMPARE(m_s->scratch.savedPictures().size(), 1);
}

void TestCaptureFiles::secondReadingKeepsFirstFile()
{
    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    const QString first = window->processedFileName();
    QFile firstFile(first);
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = firstFile.readAll();
    firstFile.close();

    m_s->load(*window, m_s->pictureB);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    const QString second = window->processedFileName();

    QVERIFY(m_s->errors.texts.isEmpty());
    QVERIFY(first != second);
    QCOMPARE(m_s->scratch.savedPictures().size(), 2);
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    QCOMPARE(firstFile.readAll(), firstBytes);
    QCOMPARE(QImage(second).size(), QSize(480, 360));
}

// With every name but one taken, the reading gets that one; with all taken,
// it fails and replaces nothing.
void TestCaptureFiles::takenNamesDrawAgain()
{
    const int freeNumber = 4321;
    for (int n = 0; n < 5000; ++n) {
        if (n == freeNumber)
            continue;
        QFile taken(m_s->scratch.pictureFolder() + QStringLiteral("/ABC-123_%1.png").arg(n));
        QVERIFY(taken.open(QIODevice::WriteOnly));
    }
    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    QVERIFY(m_s->errors.texts.isEmpty());
    QCOMPARE(QFileInfo(window->processedFileName()).fileName(), QStringLiteral("ABC-123_4321.png"));
    QVERIFY(QFileInfo(window->processedFileName()).size() > 0);

    m_s->load(*window, m_s->pictureB);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY(!window->actConfirmar->isEnabled());

    const QStringList saved = m_s->scratch.savedPictures();
    QCOMPARE(saved.size(), 5000);
    for (const QString &name : saved) {
        const qint64 size = QFileInfo(m_s->scratch.pictureFolder() + u'/' + name).size();
        QCOMPARE(size > 0, name == u"ABC-123_4321.png");
    }
}

// Whatever the engine sends, the field and the file name hold only capital
// letters, digits, the hyphen and blanks.
void TestCaptureFiles::plateFieldFormatting_data()
{
    QTest::addColumn<QString>("engineText"); // as the engine's JSON writes it
    QTest::addColumn<QString>("expected");

    QTest::newRow("fits") << "ABC123"
                          << "ABC-123";
    QTest::newRow("lower case") << "abc123"
                                << "ABC-123";
    QTest::newRow("a digit too many") << "ABC1234"
                                      << "ABC-123";
    QTest::newRow("a letter too many") << "ABCD123"
                                       << "ABC- 12";
    QTest::newRow("letters and digits alternating") << "A1B2C3"
                                                    << "A B-2 3";
    QTest::newRow("digits only") << "123456"
                                 << "   -456";
    QTest::newRow("relative path") << "../../x"
                                   << "X  -   ";
    QTest::newRow("backslash path") << "..\\\\..\\\\x"
                                    << "X  -   ";
    QTest::newRow("drive path") << "C:\\\\x\\\\ab1"
                                << "CXA- 1 ";
    QTest::newRow("blanks and hyphen") << "AB- C 1/2"
                                       << "ABC-12 ";
    QTest::newRow("umlauts") << "ÄÖÜ123" << kBlankPlate;
    QTest::newRow("full-width") << "ＡＢＣ１２３" << kBlankPlate;
    QTest::newRow("empty") << "" << kBlankPlate;
    QTest::newRow("long") << QStringLiteral("Z9").repeated(500) << "Z Z-9 9";
}

void TestCaptureFiles::plateFieldFormatting()
{
    QFETCH(QString, engineText);
    QFETCH(QString, expected);

    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(engineText)});
    window->actDetectPlate->trigger();

    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    QCOMPARE(window->maskPlaca->maskText(), expected);
    QVERIFY(onlyPlateCharacters(window->maskPlaca->maskText()));
    QCOMPARE(window->processedPlate(), expected);
    const QFileInfo file(window->processedFileName());
    QVERIFY(file.exists());
    QCOMPARE(file.absolutePath(), QFileInfo(m_s->scratch.pictureFolder()).absoluteFilePath());
    QVERIFY2(isPictureName(file.fileName(), expected), qPrintable(file.fileName()));
    QCOMPARE(m_s->scratch.savedPictures().size(), 1);
}

QTEST_MAIN(TestCaptureFiles)
#include "tst_capture_files.moc"
