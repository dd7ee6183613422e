// The operator checking a reading: the status line says why a reading is
// red, the reading shows over an editor's hint, and the keyboard is ready to
// correct and confirm.

#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QStatusBar>

class TestCaptureReview : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void whyRed_data();
    void whyRed();
    void readingShowsInRegionMode();
    void readyToTypeAndConfirm();
};

void TestCaptureReview::whyRed_data()
{
    QTest::addColumn<double>("confidence");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("reason"); // empty: none shown

    QTest::newRow("green: no reason") << 95.0 << true << kGreen << "";
    QTest::newRow("below the threshold")
        << 78.1 << true << kRed << "confiabilidad 78,1 % bajo el umbral 86 %";
    QTest::newRow("no format of the country") << 99.0 << false << kRed << "formato no reconocido para PY";
}

void TestCaptureReview::whyRed()
{
    QFETCH(double, confidence);
    QFETCH(bool, matches);
    QFETCH(QColor, colour);
    QFETCH(QString, reason);

    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Paraguay));
    auto window = std::make_unique<TOpenALPRImageForm>(nullptr);
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"), confidence, matches)});
    window->actDetectPlate->trigger();
    QLocale::setDefault(QLocale::c());

    QCOMPARE(window->maskPlaca->backgroundColor(), colour);
    const QString status = window->statusText();
    if (reason.isEmpty())
        QVERIFY2(!status.contains(QStringLiteral("Revise")), qPrintable(status));
    else
        QVERIFY2(status.contains(QStringLiteral("Revise: ") + reason), qPrintable(status));
    // The saved picture's name stays in the line.
    QVERIFY2(status.contains(QStringLiteral("Imagen guardada: ABC")), qPrintable(status));
}

// With the region editor on, its hint gives way to the reading.
void TestCaptureReview::readingShowsInRegionMode()
{
    auto window = shownWindow();
    m_s->load(*window, m_s->pictureA);
    window->actShowROIEditor->trigger();
    QVERIFY(!window->StatusBar->currentMessage().isEmpty());
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    QCOMPARE(window->StatusBar->currentMessage(), QString());
    QVERIFY2(window->statusText().startsWith(QStringLiteral("Confiabilidad:")),
             qPrintable(window->statusText()));
    QVERIFY(window->actShowROIEditor->isChecked());
}

// After a reading the field has the focus with the reading selected: typing
// replaces it, and Enter confirms. Enter does nothing while there is
// nothing to confirm.
void TestCaptureReview::readyToTypeAndConfirm()
{
    auto window = shownWindow();
    m_s->load(*window, m_s->pictureA);
    window->maskPlaca->setFocus();
    QTest::keyClick(window->maskPlaca, Qt::Key_Return);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isConfirmed());

    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    QTRY_VERIFY(window->maskPlaca->hasFocus());
    QCOMPARE(window->maskPlaca->selectedText(), QStringLiteral("ABC-123"));
    QTest::keyClicks(window->maskPlaca, QStringLiteral("abd124"));
    QCOMPARE(window->maskPlaca->text(), QStringLiteral("ABD124"));
    QTest::keyClick(window->maskPlaca, Qt::Key_Return);
    QVERIFY(window->isConfirmed());
    QCOMPARE(window->result(), TOpenALPRImageForm::ResultConfirmed);
    QCOMPARE(window->processedPlate(), QStringLiteral("ABD124"));
}

QTEST_MAIN(TestCaptureReview)
#include "tst_capture_review.moc"
