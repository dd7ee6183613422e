// What the operator confirms is what the host gets: a corrected reading, a
// plate typed where none was found, the field refusing anything that is no
// plate, and the mask that would hide every plate.

#include "capture/ImageView.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QTest>

#include <memory>

namespace
{

int pictureNumber(const QString &path)
{
    return QFileInfo(path).completeBaseName().section(u'_', -1).toInt();
}

} // namespace

class TestCaptureCorrection : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void correctedReading_data();
    void correctedReading();
    void correctedNameTaken();
    void correctedPictureGone();
    void typedWhereNoPlateFound();
    void fieldRefusesWhatIsNoPlate_data();
    void fieldRefusesWhatIsNoPlate();
    void editingTakesTheVerdictAway();
    void maskHidingEverythingRefused();
    void clearMask();

private:
    // A window that has read "ABC123" (green) from picture A.
    std::unique_ptr<TOpenALPRImageForm> readWindow()
    {
        auto window = std::make_unique<TOpenALPRImageForm>(nullptr);
        m_s->load(*window, m_s->pictureA);
        scriptPlates({plate(QStringLiteral("ABC123"), 95)});
        window->actDetectPlate->trigger();
        return window;
    }

    static void retype(TOpenALPRImageForm &window, const QString &typed)
    {
        window.maskPlaca->selectAll();
        QTest::keyClick(window.maskPlaca, Qt::Key_Delete);
        QTest::keyClicks(window.maskPlaca, typed);
    }
};

void TestCaptureCorrection::correctedReading_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a digit added") << "abc1234"
                                   << "ABC1234";
    QTest::newRow("another format") << "P3KWK"
                                    << "P3KWK";
    QTest::newRow("hyphens kept where typed") << "A-BC1-23"
                                              << "A-BC1-23";
    QTest::newRow("a US plate") << "BRKWT7"
                                << "BRKWT7";
}

// Confirm hands over the corrected plate as typed, upper-cased, and the
// picture is drawn again with it (the reading beside it) under its name,
// keeping its number; typing the reading again renames nothing.
void TestCaptureCorrection::correctedReading()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    auto window = readWindow();
    const QString read = window->processedFileName();
    const QByteArray bytes = [&] {
        QFile f(read);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    retype(*window, typed);
    QVERIFY(window->actConfirmar->isEnabled());
    window->actConfirmar->trigger();

    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    QCOMPARE(window->result(), TOpenALPRImageForm::ResultConfirmed);
    QCOMPARE(window->processedPlate(), expected);
    QCOMPARE(window->processedConfidence(), 95.0);
    const QString renamed = window->processedFileName();
    QVERIFY2(isPictureName(QFileInfo(renamed).fileName(), expected), qPrintable(renamed));
    QCOMPARE(pictureNumber(renamed), pictureNumber(read));
    QCOMPARE(m_s->scratch.savedPictures(), QStringList{QFileInfo(renamed).fileName()});
    // Drawn again: same picture size, other label.
    const QImage before = QImage::fromData(bytes);
    const QImage after(renamed);
    QCOMPARE(after.size(), before.size());
    QVERIFY(after != before);
}

// The corrected plate's name with the same number is taken: another number,
// and the file that was there stays as it was.
void TestCaptureCorrection::correctedNameTaken()
{
    auto window = readWindow();
    const QString read = window->processedFileName();
    const QString taken =
        m_s->scratch.pictureFolder() + QStringLiteral("/XYZ-789_%1.png").arg(pictureNumber(read));
    QFile other(taken);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("another vehicle");
    other.close();

    retype(*window, QStringLiteral("XYZ-789"));
    window->actConfirmar->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    QCOMPARE(window->processedPlate(), QStringLiteral("XYZ-789"));
    const QString renamed = window->processedFileName();
    QVERIFY(renamed != taken);
    QVERIFY(isPictureName(QFileInfo(renamed).fileName(), QStringLiteral("XYZ-789")));
    QVERIFY(!QFileInfo::exists(read));
    QVERIFY(QImage(renamed).width() > 0);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("another vehicle"));
}

// The picture cannot be renamed (here: it has gone): reported, the plate
// still goes to the host, the name stays what it was.
void TestCaptureCorrection::correctedPictureGone()
{
    auto window = readWindow();
    const QString read = window->processedFileName();
    QVERIFY(QFile::remove(read));
    retype(*window, QStringLiteral("XYZ-789"));
    window->actConfirmar->trigger();

    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY2(m_s->errors.texts.first().contains(QDir::toNativeSeparators(read)),
             qPrintable(m_s->errors.texts.first()));
    QVERIFY2(m_s->errors.details.first().contains(QStringLiteral("XYZ-789")),
             qPrintable(m_s->errors.details.first()));
    QCOMPARE(window->result(), TOpenALPRImageForm::ResultConfirmed);
    QCOMPARE(window->processedPlate(), QStringLiteral("XYZ-789"));
    QCOMPARE(window->processedFileName(), read);
    QVERIFY(m_s->scratch.savedPictures().isEmpty());
}

// No plate found: Confirm waits for a typed plate, which then names the
// saved picture and goes to the host with no confidence of the engine's.
void TestCaptureCorrection::typedWhereNoPlateFound()
{
    auto window = readWindow();
    m_s->load(*window, m_s->pictureB);
    scriptPlates({});
    window->actDetectPlate->trigger();
    QVERIFY(!window->actConfirmar->isEnabled());
    QCOMPARE(window->processedPlate(), QString());
    QCOMPARE(window->processedConfidence(), 0.0);
    QCOMPARE(window->processedFileName(), QString());

    QTest::keyClicks(window->maskPlaca, QStringLiteral("abcd123"));
    QVERIFY(window->actConfirmar->isEnabled());
    retype(*window, QString());
    QVERIFY(!window->actConfirmar->isEnabled());
    QTest::keyClicks(window->maskPlaca, QStringLiteral("abcd 123"));
    window->actConfirmar->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    QCOMPARE(window->result(), TOpenALPRImageForm::ResultConfirmed);
    // As typed, upper-cased, the blank left out.
    QCOMPARE(window->processedPlate(), QStringLiteral("ABCD123"));
    QCOMPARE(window->processedConfidence(), 0.0);
    const QString saved = window->processedFileName();
    QVERIFY2(isPictureName(QFileInfo(saved).fileName(), QStringLiteral("ABCD123")), qPrintable(saved));
    QCOMPARE(asRgb32(QImage(saved)), asRgb32(QImage(m_s->pictureB)));
    QCOMPARE(m_s->scratch.savedPictures().size(), 2);
}

void TestCaptureCorrection::fieldRefusesWhatIsNoPlate_data()
{
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("field");

    QTest::newRow("typed lower case") << false << "abc-123"
                                      << "ABC-123";
    QTest::newRow("typed path separators and dots") << false << "../a/b\\c:1"
                                                    << "ABC1";
    QTest::newRow("typed blanks and underscores") << false << "A B_C 1"
                                                  << "ABC1";
    QTest::newRow("typed: ten letters and digits at most") << false << "ABCDEFGHIJKL"
                                                           << "ABCDEFGHIJ";
    QTest::newRow("pasted plate") << true << "abc-1d23"
                                  << "ABC-1D23";
    QTest::newRow("pasted path: refused whole") << true << "AB/12"
                                                << "";
    QTest::newRow("pasted letters outside A-Z: refused whole") << true << "ÄÖßé1"
                                                               << "";
}

void TestCaptureCorrection::fieldRefusesWhatIsNoPlate()
{
    QFETCH(bool, pasted);
    QFETCH(QString, input);
    QFETCH(QString, field);

    PlateField plateField;
    if (pasted)
        plateField.insert(input);
    else
        QTest::keyClicks(&plateField, input);
    QCOMPARE(plateField.text(), field);
}

// Green or red is the engine's verdict on its reading: the operator's own
// text is white, and the reading typed back gets its colour back.
void TestCaptureCorrection::editingTakesTheVerdictAway()
{
    auto window = readWindow();
    QCOMPARE(window->maskPlaca->backgroundColor(), kGreen);
    retype(*window, QStringLiteral("ABC124"));
    QCOMPARE(window->maskPlaca->backgroundColor(), kWhite);
    retype(*window, QStringLiteral("ABC-123"));
    QCOMPARE(window->maskPlaca->backgroundColor(), kGreen);
}

// A drawn mask that hides everything: refused, and the engine keeps
// searching the whole picture.
void TestCaptureCorrection::maskHidingEverythingRefused()
{
    auto window = std::make_unique<TOpenALPRImageForm>(nullptr);
    const QPoint middle = window->imgOutput->rect().center();
    window->DrawMaskBrush(middle.x(), middle.y(), Qt::black, 15);
    window->actSetMask->trigger();
    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY2(m_s->errors.texts.first().contains(QStringLiteral("oculta toda la imagen")),
             qPrintable(m_s->errors.texts.first()));
    QVERIFY(EngineDouble::state().callsTo(QStringLiteral("openalpr_set_mask")).isEmpty());
    QVERIFY(!window->maskInForce());
}

// With a mask in force a reading that finds nothing says so; "Quitar
// máscara" hands the engine a mask that hides nothing.
void TestCaptureCorrection::clearMask()
{
    auto window = std::make_unique<TOpenALPRImageForm>(nullptr);
    const QPoint middle = window->imgOutput->rect().center();
    window->DrawMaskBrush(middle.x(), middle.y(), Qt::white, 15);
    window->actSetMask->trigger();
    QVERIFY(window->maskInForce());
    m_s->load(*window, m_s->pictureA);
    scriptPlates({});
    window->actDetectPlate->trigger();
    QVERIFY2(window->statusText().contains(QStringLiteral("máscara")), qPrintable(window->statusText()));

    window->actClearMask->trigger();
    QVERIFY(!window->maskInForce());
    const auto &engine = EngineDouble::state();
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_set_mask")).size(), 2);
    QVERIFY(!engine.lastMask.isEmpty());
    QCOMPARE(engine.lastMask.count(char(255)), engine.lastMask.size());
    scriptPlates({});
    window->actDetectPlate->trigger();
    QVERIFY2(!window->statusText().contains(QStringLiteral("máscara")), qPrintable(window->statusText()));
    QVERIFY(m_s->errors.texts.isEmpty());
}

QTEST_MAIN(TestCaptureCorrection)
#include "tst_capture_correction.moc"
