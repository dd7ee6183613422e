// Modal runs of the capture window: how a run ends, what the contract reads
// afterwards, the state carried from run to run, and the help window on F1.

#include "capture/FormHelp.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

// Runs the capture window modally through runModal, driving it from a lambda that runs during the
// run, then checks the code the run returns and what the window still reports afterwards: the
// confirmation flag, plate, confidence and file name. Each test builds its own window, and
// scriptPlates sets what the next plate detection returns. Where an action opens a nested modal
// box or help window, a zero-delay timer is queued before that action so its callback can inspect
// and close the nested window. Most tests end by checking that no error text was collected.
class TestCaptureModal : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void modalEnd_data();
    void modalEnd();
    void modalRuns();
    void helpOnF1();
    void qtTextsInSpanishWhileRunning();
    void errorBoxTitledAfterTheWindow();

private:
    // The window has no parent and is owned by the returned pointer, so it is destroyed when the
    // test's scope ends.
    std::unique_ptr<TOpenALPRImageForm> newWindow() { return std::make_unique<TOpenALPRImageForm>(nullptr); }
};

// Confirming paths expect code 1 and leave Confirm disabled; cancelling paths expect code 2 and
// leave it enabled.
void TestCaptureModal::modalEnd_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("confirmEnabled");

    QTest::newRow("Ctrl+S") << "Ctrl+S" << 1 << true << false;
    QTest::newRow("Confirmar button") << "btnConfirma" << 1 << true << false;
    // With the reading selected, Ctrl+C copies it without ending the run; the Cancelar click in
    // that branch is what ends it.
    QTest::newRow("Ctrl+C, the reading selected: copies, then Cancelar")
        << "Ctrl+C selected" << 2 << false << true;
    QTest::newRow("Ctrl+C, nothing selected: cancels") << "Ctrl+C in field" << 2 << false << true;
    QTest::newRow("Cancelar button") << "btnCancela" << 2 << false << true;
    QTest::newRow("close box") << "close" << 2 << false << true;
    QTest::newRow("Escape") << "Escape" << 2 << false << true;
}

void TestCaptureModal::modalEnd()
{
    QFETCH(QString, how);
    QFETCH(int, code);
    QFETCH(bool, confirmed);
    QFETCH(bool, confirmEnabled);

    auto window = newWindow();
    // Detection happens before the run, so the run opens with a reading; the file name is kept to
    // show that ending the run leaves it unchanged.
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"), 91.5)});
    window->actDetectPlate->trigger();
    const QString file = window->processedFileName();

    bool copiedAndOpen = false;
    // Every branch finishes with an action that ends the run: a confirm, a cancel, the close box
    // or Escape.
    const int result = runModal(*window, [&] {
        TOpenALPRImageForm &w = *window;
        if (how == u"Ctrl+S") {
            QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        } else if (how == u"btnConfirma") {
            QTest::mouseClick(w.btnConfirma, Qt::LeftButton);
        } else if (how == u"Ctrl+C selected") {
            // Polls the event loop until the plate field has focus and its text selected, since
            // both can arrive after the window shows.
            QTRY_VERIFY(w.maskPlaca->hasFocus() && w.maskPlaca->hasSelectedText());
            QTest::keyClick(w.maskPlaca, Qt::Key_C, Qt::ControlModifier);
            // Checked before the Cancelar click, while the window is still open; the scripted
            // "ABC123" is copied in its hyphenated form.
            copiedAndOpen = staysOpen(w) && QGuiApplication::clipboard()->text() == u"ABC-123";
            QTest::mouseClick(w.btnCancela, Qt::LeftButton);
        } else if (how == u"Ctrl+C in field") {
            w.maskPlaca->setFocus();
            QTRY_VERIFY(w.maskPlaca->hasFocus());
            // With the selection cleared Ctrl+C has nothing to copy, and the row expects code 2, a
            // cancel.
            w.maskPlaca->deselect();
            QTest::keyClick(w.maskPlaca, Qt::Key_C, Qt::ControlModifier);
        } else if (how == u"btnCancela") {
            QTest::mouseClick(w.btnCancela, Qt::LeftButton);
        } else if (how == u"close") {
            w.close();
        } else {
            QTest::keyClick(w.maskPlaca, Qt::Key_Escape);
        }
    });

    QCOMPARE(result, code);
    // Only the selected-copy row sets copiedAndOpen.
    if (how == u"Ctrl+C selected")
        QVERIFY(copiedAndOpen);
    QCOMPARE(window->isConfirmed(), confirmed);
    QCOMPARE(window->actConfirmar->isEnabled(), confirmEnabled);
    // However the run ended, the reading survives: the scripted "ABC123" at 91.5 reads back as
    // "ABC-123" and 91.5.
    QCOMPARE(window->processedPlate(), QStringLiteral("ABC-123"));
    QCOMPARE(window->processedConfidence(), 91.5);
    QCOMPARE(window->processedFileName(), file);
    QVERIFY(m_s->errors.texts.isEmpty());
}

// Four runs of one window: the state carries over from run to run.
void TestCaptureModal::modalRuns()
{
    auto window = newWindow();
    TOpenALPRImageForm &w = *window;
    m_s->load(w, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"), 88)});
    w.actDetectPlate->trigger();
    const QString firstFile = w.processedFileName();

    // 1: confirmed.
    QCOMPARE(runModal(w, [&] { QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier); }), 1);
    QVERIFY(w.isConfirmed());
    QCOMPARE(w.processedPlate(), QStringLiteral("ABC-123"));

    // 2: Confirm starts disabled and ignores its key; the close box leaves
    // the confirmation flag as it was.
    bool confirmAtStart = true;
    bool keyIgnored = false;
    QCOMPARE(runModal(w,
                      [&] {
                          // Either the action or the button being enabled counts as Confirm
                          // enabled.
                          confirmAtStart = w.actConfirmar->isEnabled() || w.btnConfirma->isEnabled();
                          QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
                          // With Confirm disabled, Ctrl+S must leave the window open.
                          keyIgnored = staysOpen(w);
                          w.close();
                      }),
             2);
    QVERIFY(!confirmAtStart);
    QVERIFY(keyIgnored);
    // Still true from run 1, since the close box did not reset it.
    QVERIFY(w.isConfirmed());
    QCOMPARE(w.processedFileName(), firstFile);

    // 3: detecting the same picture again, by key from the plate field,
    // enables Confirm; Escape there cancels.
    bool confirmAfterDetect = false;
    QCOMPARE(runModal(w,
                      [&] {
                          // Scripted before the key, so the Ctrl+D detection returns XYZ789 at 97.
                          scriptPlates({plate(QStringLiteral("XYZ789"), 97)});
                          w.maskPlaca->setFocus();
                          QTest::keyClick(w.maskPlaca, Qt::Key_D, Qt::ControlModifier);
                          confirmAfterDetect = w.actConfirmar->isEnabled();
                          QTest::keyClick(w.maskPlaca, Qt::Key_Escape);
                      }),
             2);
    QVERIFY(confirmAfterDetect);
    QVERIFY(!w.isConfirmed());
    QCOMPARE(w.processedPlate(), QStringLiteral("XYZ-789"));
    const QString thirdFile = w.processedFileName();
    // A new detection gives a new processed file name.
    QVERIFY(thirdFile != firstFile);

    // 4: after a Cancel the run opens with the reading and Confirm enabled;
    // confirming at once returns it.
    bool confirmAtFourthStart = false;
    QCOMPARE(runModal(w,
                      [&] {
                          confirmAtFourthStart = w.actConfirmar->isEnabled();
                          QTest::mouseClick(w.btnConfirma, Qt::LeftButton);
                      }),
             1);
    QVERIFY(confirmAtFourthStart);
    QVERIFY(w.isConfirmed());
    QCOMPARE(w.processedPlate(), QStringLiteral("XYZ-789"));
    QCOMPARE(w.processedConfidence(), 97.0);
    QCOMPARE(w.processedFileName(), thirdFile);
    QCOMPARE(w.maskPlaca->plateText(), QStringLiteral("XYZ-789"));
    // Two pictures were saved, one per detection, across the four runs.
    QCOMPARE(m_s->scratch.savedPictures().size(), 2);
    QVERIFY(m_s->errors.texts.isEmpty());
}

// F1 opens a new help window each time, modally over the capture window, and
// frees it when it closes.
void TestCaptureModal::helpOnF1()
{
    auto window = newWindow();
    TOpenALPRImageForm &w = *window;
    // Round 0 opens help by F1 and round 1 by the action, each expecting a fresh help window.
    for (int time = 0; time < 2; ++time) {
        QPointer<TFHelp> help;
        int helpCode = -1;
        const int code = runModal(w, [&] {
            // Queued before help is opened, so once the event loop turns with help showing it
            // checks help's parent and modality, closes it with its button and keeps its result.
            QTimer::singleShot(0, &w, [&] {
                QTRY_VERIFY(qobject_cast<TFHelp *>(QApplication::activeModalWidget()) != nullptr);
                help = qobject_cast<TFHelp *>(QApplication::activeModalWidget());
                QCOMPARE(help->parentWidget(), &w);
                QVERIFY(help->isModal());
                QTest::mouseClick(help->cxButton1, Qt::LeftButton);
                helpCode = help->result();
            });
            if (time == 0)
                QTest::keyClick(&w, Qt::Key_F1);
            else
                w.actAjuda->trigger(); // as the menu entry does
            // Closing help returns to the capture window, which must still be open.
            QVERIFY(staysOpen(w));
            w.close();
        });
        QCOMPARE(code, 2);
        QCOMPARE(helpCode, 2);
        // The QPointer is null only once the help window has been deleted, and no TFHelp child may
        // remain.
        QVERIFY(help.isNull());
        QVERIFY(w.findChildren<TFHelp *>().isEmpty());
    }
    QVERIFY(m_s->errors.texts.isEmpty());
}

// Qt's own texts (the file dialog's, the message box's) are Spanish while
// the window runs, and the host's as before once it ends.
void TestCaptureModal::qtTextsInSpanishWhileRunning()
{
    // The Spanish texts come from qtbase_es.qm, so the test is skipped without it.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_es.qm")))
        QSKIP("Qt's Spanish translation is not installed (scripts/setup installs it)");
    // Samples two QFileDialog translations and the label of the details button, the ActionRole
    // button that setDetailedText adds to the box.
    const auto texts = [] {
        QMessageBox box;
        box.setDetailedText(QStringLiteral("detalle"));
        QString details;
        for (QAbstractButton *button : box.buttons()) {
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                details = button->text();
        }
        return QStringList{QCoreApplication::translate("QFileDialog", "Open"),
                           QCoreApplication::translate("QFileDialog", "Look in:"), details};
    };
    const QStringList host = texts();
    // Outside the run the host's texts are not Spanish.
    QCOMPARE(host.first(), QStringLiteral("Open"));

    auto window = newWindow();
    QStringList during;
    runModal(*window, [&] {
        during = texts();
        // Cancelling ends the run once the texts are sampled.
        window->actCancelar->trigger();
    });

    QCOMPARE(during, (QStringList{QStringLiteral("Abrir"), QStringLiteral("Ver en:"),
                                  QStringLiteral("Mostrar detalles…")}));
    // After the run, the same lookups give the host's texts again.
    QCOMPARE(texts(), host);
}

// The error report's own message box, over the running window: titled with
// the window's caption, the operator's text, the details behind their button.
void TestCaptureModal::errorBoxTitledAfterTheWindow()
{
    // A file named .png holding plain text, so loading it fails.
    const QString broken = m_s->scratch.writeFile(QStringLiteral("broken.png"), "not a picture");

    auto window = newWindow();
    // The reporter in place is set aside for the run and put back after it, so the failure shows
    // the report's own message box.
    const rtl::ErrorReporter collecting = rtl::setErrorReporter({});
    QString title, text, details;
    runModal(*window, [&] {
        // Queued before the load, so the timer can read the message box the failed load opens over
        // the window, then accept it.
        QTimer::singleShot(0, window.get(), [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr);
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            title = box->windowTitle();
            text = box->text();
            details = box->detailedText();
            box->accept();
        });
        m_s->load(*window, broken);
        // Cancelling ends the run once the box is gone.
        window->actCancelar->trigger();
    });
    rtl::setErrorReporter(collecting);

    QCOMPARE(title, QStringLiteral("Morvask - Reconocimiento de Chapas"));
    QCOMPARE(text, QStringLiteral("No se pudo abrir la imagen. Elija otra imagen."));
    // The details must name the broken file in native separators; on failure they are printed.
    QVERIFY2(details.contains(QDir::toNativeSeparators(broken)), qPrintable(details));
}

QTEST_MAIN(TestCaptureModal)
#include "tst_capture_modal.moc"
