// The capture window driven through its commands, with the engine double
// answering and the picture dialog answered in advance.

#include "capture/FormHelp.h"
#include "capture/FormOpenALPRImage.h"
#include "capture/ImageView.h"
#include "capture/OpenPictureDialog.h"
#include "capture/PaintBox.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QAction>
#include <QApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// The colour a plate field has before any verdict.
QColor defaultFieldColour()
{
    // A fresh QLineEdit's Base palette colour is the reference, so the comparison follows the
    // style and palette of the test run rather than a fixed colour.
    QLineEdit probe;
    return probe.palette().color(QPalette::Base);
}

// Turns the colour words of the event table into colours; any word other than the three named
// ones, "default" included, gives the untouched field colour.
QColor namedColour(const QString &name)
{
    if (name == u"white")
        return kWhite;
    if (name == u"green")
        return kGreen;
    if (name == u"red")
        return kRed;
    return defaultFieldColour();
}

// The status line's reading part, before the saved picture's name.
QString readingPart(const QString &status)
{
    // The status line is split at its first run of three spaces and only the part before it is
    // kept. For example, "Confiabilidad: 90,0 %   Imagen guardada: X" gives "Confiabilidad: 90,0
    // %", and a status without three spaces comes back whole.
    return status.section(QStringLiteral("   "), 0, 0);
}

} // namespace

// Each test function, and each data row, works on its own window and a fresh fixture. The engine
// double, the recorded error boxes and the scratch folder come from that fixture.
class TestCaptureWindow : public QObject
{
    Q_OBJECT

private slots:
    // The operator's number format: a decimal comma.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    // QtTest calls init before every test function and every data row. Scripted answers, recorded
    // errors and saved pictures from one row therefore never reach the next.
    void init() { m_s = std::make_unique<CaptureFixture>(); }
    void cleanup();

    // Each *_data function feeds the test of the same name one row at a time, and the test reads
    // the row back through QFETCH.
    void creation();
    void commands_data();
    void commands();
    void events_data();
    void events();
    void loadUndecodableFile();
    void bestPlate_data();
    void bestPlate();
    void colourRule_data();
    void colourRule();
    void thresholdNotANumber_data();
    void thresholdNotANumber();
    void engineNotLoaded();
    void libraryMissing();
    void engineSettingsRestartTheEngine_data();
    void engineSettingsRestartTheEngine();

private:
    // The window has no parent and is owned by the unique_ptr, so it is destroyed at the end of
    // the caller's scope. creation() checks the engine shutdown against that moment.
    std::unique_ptr<TOpenALPRImageForm> newWindow() { return std::make_unique<TOpenALPRImageForm>(nullptr); }
    void runStep(TOpenALPRImageForm &window, const QString &step);

    // Replaced in init and released in cleanup; every helper and test reaches the engine double's
    // files and errors through it.
    std::unique_ptr<CaptureFixture> m_s;
};

// The busy-cursor check runs before the fixture is dropped, because resetting it ends what the
// check reads. If the QVERIFY fails, it returns before the reset, and the next init replaces the
// fixture anyway.
void TestCaptureWindow::cleanup()
{
    QVERIFY(m_s->busyCursorsTakenBack());
    m_s.reset();
}

// Steps of the event table: "load:a", "load:b", "cancelLoad", "detect:<plate>"
// ("detect:" answers without plates), "confirm", "cancel", "closeBox".
void TestCaptureWindow::runStep(TOpenALPRImageForm &window, const QString &step)
{
    // The verb is everything before the first colon and the argument everything after it. So
    // "detect:" yields an empty argument, "load:a" yields "a", and a step with no colon yields an
    // empty argument.
    const QString verb = step.section(u':', 0, 0);
    const QString argument = step.section(u':', 1);
    if (verb == u"load") {
        // Any argument other than "a" loads picture B.
        m_s->load(window, argument == u"a" ? m_s->pictureA : m_s->pictureB);
    } else if (verb == u"cancelLoad") {
        // An empty next file name answers the picture dialog in advance as cancelled, which the
        // cancelLoad rows rely on.
        TOpenPictureDialog::setNextFileName(QString());
        window.actLoadImages->trigger();
    } else if (verb == u"detect") {
        // An empty argument scripts an engine answer that holds no plates, for the "no plates"
        // rows.
        if (argument.isEmpty())
            scriptPlates({});
        else
            scriptPlates({plate(argument)});
        // The action is triggered directly, not through its key. The "Confirm while disabled" row
        // expects the window to stay open, so a trigger on a disabled action must have no effect.
        window.actDetectPlate->trigger();
    } else if (verb == u"confirm") {
        window.actConfirmar->trigger();
    } else if (verb == u"cancel") {
        window.actCancelar->trigger();
    } else if (verb == u"closeBox") {
        // close() stands for the window's close box; the table expects it to end the run with the
        // same result code as Cancel.
        window.close();
    } else {
        // QFAIL leaves only runStep, so the calling test goes on with the failure already
        // recorded.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

void TestCaptureWindow::creation()
{
    {
        // A window made with no picture and no reading; every value below is its starting state.
        auto window = newWindow();
        QVERIFY(m_s->errors.texts.isEmpty());
        QVERIFY(window->imgOutput->picture().isNull());
        QCOMPARE(window->maskPlaca->plateText(), kBlankPlate);
        QCOMPARE(window->maskPlaca->backgroundColor(), defaultFieldColour());
        QCOMPARE(window->statusText(), QString());
        QVERIFY(!window->actConfirmar->isEnabled());
        QVERIFY(!window->btnConfirma->isEnabled());
        QCOMPARE(window->processedPlate(), QString());
        QCOMPARE(window->processedConfidence(), 0.0);
        QCOMPARE(window->processedFileName(), QString());
        QVERIFY(window->inputImage().isNull());
        // The mask bitmap already has a 1280x720 size before any picture is loaded, the same size
        // engineNotLoaded expects after a failed start.
        QCOMPARE(window->maskBitmap().size(), QSize(1280, 720));
        // Neither the mask nor the region paint box shows until its editor is turned on.
        QVERIFY(window->pbMask->isHidden());
        QVERIFY(window->pbROI->isHidden());

        // Started with the settings: country, configuration file, runtime folder.
        const QStringList init = EngineDouble::state().callsTo(QStringLiteral("openalpr_init"));
        // Exactly one init call is expected. Its arguments, joined by "|", are the country and the
        // two paths under the scratch folder; a second start would lengthen the list and fail
        // here.
        QCOMPARE(init, QStringList{QStringLiteral("openalpr_init(py|%1/openalpr.conf|%1/runtime_data)")
                                       .arg(m_s->scratch.path())});
        // FormConfigura is a global settings form that exists while a window does; the host it
        // reports is the loopback address.
        QVERIFY(FormConfigura != nullptr);
        QCOMPARE(FormConfigura->getHOST(), QStringLiteral("127.0.0.1"));
    }
    // Destroying the window ends the engine and frees its settings holder.
    QVERIFY(EngineDouble::state().instances.empty());
    // Once the inner block ends the window, the global pointer is null again. Any code that reads
    // FormConfigura after the window is gone meets a null pointer.
    QCOMPARE(FormConfigura, nullptr);
}

// Each row names an action member, its caption, its first shortcut and whether it starts enabled.
// Confirm is the only one disabled at start.
void TestCaptureWindow::commands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("load") << "actLoadImages"
                          << "Buscar Img." << QKeySequence(Qt::CTRL | Qt::Key_O) << true;
    QTest::newRow("detect") << "actDetectPlate"
                            << "Detectar Img." << QKeySequence(Qt::CTRL | Qt::Key_D) << true;
    QTest::newRow("take picture") << "actTakeAPicture"
                                  << "Fotografiar" << QKeySequence(Qt::CTRL | Qt::Key_P) << true;
    QTest::newRow("settings") << "actConfiguration"
                              << "Configuración" << QKeySequence(Qt::Key_F12) << true;
    QTest::newRow("confirm") << "actConfirmar"
                             << "Confirmar" << QKeySequence(Qt::CTRL | Qt::Key_S) << false;
    QTest::newRow("cancel") << "actCancelar"
                            << "Cancelar" << QKeySequence(Qt::Key_Escape) << true;
    // The caption is compared with its ampersand, because text() returns the text as it was set,
    // mnemonic marker included.
    QTest::newRow("help") << "actAjuda"
                          << "&Ayuda" << QKeySequence(Qt::Key_F1) << true;
}

void TestCaptureWindow::commands()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QKeySequence, key);
    QFETCH(bool, enabled);

    auto window = newWindow();
    // Turns the row's name into the member. at() throws for a name missing from the map instead of
    // handing back a null action.
    const std::map<QString, QAction *> byName = {
        {QStringLiteral("actLoadImages"), window->actLoadImages},
        {QStringLiteral("actDetectPlate"), window->actDetectPlate},
        {QStringLiteral("actTakeAPicture"), window->actTakeAPicture},
        {QStringLiteral("actConfiguration"), window->actConfiguration},
        {QStringLiteral("actConfirmar"), window->actConfirmar},
        {QStringLiteral("actCancelar"), window->actCancelar},
        {QStringLiteral("actAjuda"), window->actAjuda},
    };
    QAction *action = byName.at(name);
    QCOMPARE(action->text(), caption);
    // shortcut() is only the first of an action's shortcuts, so Cancel's extra Ctrl+C is checked
    // through shortcuts().
    QCOMPARE(action->shortcut(), key);
    // Cancel also answers to Ctrl+C (which copies in the plate field while
    // text is selected there).
    if (action == window->actCancelar)
        QVERIFY(action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_C)));
    QCOMPARE(action->isEnabled(), enabled);
    // The action must also belong to the window itself, so that its key works anywhere in the
    // window and not only through the menu.
    QVERIFY(window->actions().contains(action));
    // The menu bar opens with these two; the mask menu follows (capture_mask).
    QCOMPARE(window->mm1->actions().mid(0, 2),
             (QList<QAction *>{window->actConfiguration, window->actAjuda}));
}

// Each row runs some steps, then one event, and compares what the operator
// sees and what the contract reads with the state before the event. "=" means
// unchanged; "path" is the last chosen file; "new:<plate>" a new picture
// file named after that plate text.
void TestCaptureWindow::events_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("event");
    // "empty" is a null view, "=" the same image as before the event, "input" the last loaded file
    // unchanged, and "drawn" the evidence picture with the reading drawn on it.
    QTest::addColumn<QString>("picture"); // empty, =, input, drawn
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("colour");  // default, white, green, red, =
    QTest::addColumn<QString>("status");  // text, =, path, noplate
    QTest::addColumn<QString>("confirm"); // on, off, =
    QTest::addColumn<QString>("plateText");
    // A negative value keeps the confidence captured before the event; any other value is compared
    // exactly.
    QTest::addColumn<double>("confidence"); // -1: unchanged
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("files");      // pictures in the folder afterwards
    // Rows use 1 where Confirm ends the run and 2 where Cancel or the close box ends it. A
    // positive code also requires the window to be hidden.
    QTest::addColumn<int>("resultCode"); // -1: not checked; 0: the run goes on

    // The usual set-up is a load of picture A and then a detection of ABC123. That detection saves
    // one evidence picture, so rows built on it expect at least one file.
    const QStringList reading{QStringLiteral("load:a"), QStringLiteral("detect:ABC123")};
    const QString blank = kBlankPlate;

    // With an empty event, events() skips runStep. The expected values then describe the window
    // just as it was created.
    QTest::newRow("creation") << QStringList() << ""
                              << "empty" << blank << "default"
                              << ""
                              << "off"
                              << "" << 0.0 << "" << 0 << -1;
    // A cancelled dialog still turns the field white, where creation leaves it in the default
    // colour.
    QTest::newRow("load, dialog cancelled, at start") << QStringList() << "cancelLoad"
                                                      << "empty" << blank << "white"
                                                      << ""
                                                      << "off"
                                                      << "" << 0.0 << "" << 0 << -1;
    // After a reading, a cancelled dialog keeps the picture, the status, Confirm and the host
    // values, but it blanks the field.
    QTest::newRow("load, dialog cancelled, after a reading") << reading << "cancelLoad"
                                                             << "=" << blank << "white"
                                                             << "="
                                                             << "="
                                                             << "=" << -1.0 << "=" << 1 << -1;
    QTest::newRow("load, file chosen, at start") << QStringList() << "load:a"
                                                 << "input" << blank << "white"
                                                 << "path"
                                                 << "off"
                                                 << "" << 0.0 << "" << 0 << -1;
    // A new picture disables Confirm and blanks the field. The host values stay the last reading's
    // until the next detection, so they are marked unchanged.
    QTest::newRow("load, file chosen, after a reading") << reading << "load:b"
                                                        << "input" << blank << "white"
                                                        << "path"
                                                        << "off"
                                                        << "=" << -1.0 << "=" << 1 << -1;
    // Detect without a picture changes nothing from creation; events() also checks that no
    // recognition call reached the engine.
    QTest::newRow("detect, no picture yet") << QStringList() << "detect:ABC123"
                                            << "empty" << blank << "default"
                                            << ""
                                            << "off"
                                            << "" << 0.0 << "" << 0 << -1;
    // The engine's ABC123 shows in the field as ABC-123. With the Spain locale set in
    // initTestCase, 90 % is written with a decimal comma.
    QTest::newRow("detect, plates") << QStringList{QStringLiteral("load:a")} << "detect:ABC123"
                                    << "drawn"
                                    << "ABC-123"
                                    << "green"
                                    << "Confiabilidad: 90,0 %"
                                    << "on"
                                    << "ABC-123" << 90.0 << "new:ABC-123" << 1 << -1;
    // The second detection saves a second evidence file, under the new plate's name.
    QTest::newRow("detect, plates, after a reading") << reading << "detect:XYZ789"
                                                     << "drawn"
                                                     << "XYZ-789"
                                                     << "green"
                                                     << "Confiabilidad: 90,0 %"
                                                     << "on"
                                                     << "XYZ-789" << 90.0 << "new:XYZ-789" << 2 << -1;
    // Nothing found: said so, no earlier values offered, nothing saved.
    QTest::newRow("detect, no plates, after a load") << QStringList{QStringLiteral("load:a")} << "detect:"
                                                     << "input" << blank << "white"
                                                     << "noplate"
                                                     << "off"
                                                     << "" << 0.0 << "" << 0 << -1;
    // Nothing found after a new picture clears the host values to empty and zero. The earlier
    // evidence file stays in the folder.
    QTest::newRow("detect, no plates, after a reading and a load")
        << (reading + QStringList{QStringLiteral("load:b")}) << "detect:"
        << "input" << blank << "white"
        << "noplate"
        << "off"
        << "" << 0.0 << "" << 1 << -1;
    // Even on the picture already read, an empty answer withdraws the earlier reading from the
    // host; only its saved file remains.
    QTest::newRow("detect, no plates, on the read picture") << reading << "detect:"
                                                            << "input" << blank << "white"
                                                            << "noplate"
                                                            << "off"
                                                            << "" << 0.0 << "" << 1 << -1;
    // Confirm ends the run with code 1, hides the window and leaves Confirm disabled; everything
    // else stays as it was.
    QTest::newRow("Confirm") << reading << "confirm"
                             << "="
                             << "="
                             << "="
                             << "="
                             << "off"
                             << "=" << -1.0 << "=" << 1 << 1;
    // Code 0 means the run must go on: a trigger on the disabled Confirm neither closes the window
    // nor saves a picture.
    QTest::newRow("Confirm while disabled") << QStringList{QStringLiteral("load:a")} << "confirm"
                                            << "="
                                            << "="
                                            << "="
                                            << "="
                                            << "off"
                                            << "=" << -1.0 << "=" << 0 << 0;
    QTest::newRow("Cancel") << reading << "cancel"
                            << "="
                            << "="
                            << "="
                            << "="
                            << "="
                            << "=" << -1.0 << "=" << 1 << 2;
    // With nothing read, Cancel still ends the run with code 2.
    QTest::newRow("Cancel, nothing read") << QStringList() << "cancel"
                                          << "="
                                          << "="
                                          << "="
                                          << "="
                                          << "off"
                                          << "=" << -1.0 << "=" << 0 << 2;
    QTest::newRow("close box") << reading << "closeBox"
                               << "="
                               << "="
                               << "="
                               << "="
                               << "="
                               << "=" << -1.0 << "=" << 1 << 2;
}

void TestCaptureWindow::events()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, event);
    QFETCH(QString, picture);
    QFETCH(QString, field);
    QFETCH(QString, colour);
    QFETCH(QString, status);
    QFETCH(QString, confirm);
    QFETCH(QString, plateText);
    QFETCH(double, confidence);
    QFETCH(QString, fileName);
    QFETCH(int, files);
    QFETCH(int, resultCode);

    // The window is shown and the test waits for it to be exposed, so the visibility checked after
    // the event reflects a real change.
    auto window = newWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const QString &step : steps)
        runStep(*window, step);
    // Errors raised by the set-up steps fail here, before the event, so they are not blamed on the
    // event.
    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));

    // A snapshot of everything a "=" in the row can refer to, taken just before the event.
    const QImage pictureBefore = window->imgOutput->picture();
    const QString fieldBefore = window->maskPlaca->plateText();
    const QColor colourBefore = window->maskPlaca->backgroundColor();
    const QString statusBefore = window->statusText();
    const bool confirmBefore = window->actConfirmar->isEnabled();
    const QString plateBefore = window->processedPlate();
    const double confidenceBefore = window->processedConfidence();
    const QString fileBefore = window->processedFileName();
    // The number of recognition calls so far, used below to prove that a detection without a
    // picture reaches no engine.
    const int recognitionsBefore =
        int(EngineDouble::state().callsTo(QStringLiteral("openalpr_recognize")).size());

    if (!event.isEmpty())
        runStep(*window, event);
    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));

    // The view shows the input, with the reading's drawings over it; the
    // evidence picture carries them.
    const QImage shown = picture == u"drawn" ? window->outputImage() : window->imgOutput->picture();
    if (picture == u"drawn") {
        QCOMPARE(window->imgOutput->picture(), window->inputImage());
        QVERIFY(!window->imgOutput->marks().isEmpty());
        // The last mark is the chosen plate.
        QVERIFY(window->imgOutput->marks().last().chosen);
    }
    if (picture == u"empty") {
        QVERIFY(shown.isNull());
    } else if (picture == u"=") {
        QCOMPARE(shown, pictureBefore);
    } else {
        // The last file the fixture loaded is the reference for both the input and the shown
        // picture.
        const QImage input(m_s->lastLoaded);
        QCOMPARE(window->inputImage().size(), input.size());
        // Both sides are converted to one pixel format, so a decoded PNG and the window's image
        // compare by their pixels alone.
        QCOMPARE(asRgb32(window->inputImage()), asRgb32(input));
        QCOMPARE(shown.size(), input.size());
        if (picture == u"input") {
            QCOMPARE(asRgb32(shown), asRgb32(input));
        } else {
            QVERIFY(isYellow(shown, 100, 220));                         // the outline's left edge
            QVERIFY(yellowPixels(shown, QRect(100, 165, 150, 35)) > 0); // the text
            QVERIFY(!isYellow(shown, 175, 220));                        // inside the box
            // The input picture never receives drawings.
            QCOMPARE(asRgb32(window->inputImage()), asRgb32(input));
        }
    }

    QCOMPARE(window->maskPlaca->plateText(), field == u"=" ? fieldBefore : field);
    QCOMPARE(window->maskPlaca->backgroundColor(), colour == u"=" ? colourBefore : namedColour(colour));
    if (status == u"noplate") {
        QVERIFY2(window->statusText().startsWith(QStringLiteral("No se encontró ninguna chapa.")),
                 qPrintable(window->statusText()));
    } else {
        // "=" compares only the reading part of the status before the event, and "path" expects
        // the last loaded file's path. Any other word is the expected reading text itself.
        const QString expectedStatus = status == u"="      ? readingPart(statusBefore)
                                       : status == u"path" ? m_s->lastLoaded
                                                           : status;
        QCOMPARE(readingPart(window->statusText()), expectedStatus);
    }
    const bool expectedConfirm = confirm == u"=" ? confirmBefore : confirm == u"on";
    QCOMPARE(window->actConfirmar->isEnabled(), expectedConfirm);
    QCOMPARE(window->btnConfirma->isEnabled(), expectedConfirm);
    QCOMPARE(window->processedPlate(), plateText == u"=" ? plateBefore : plateText);
    QCOMPARE(window->processedConfidence(), confidence < 0 ? confidenceBefore : confidence);

    // A "new:" file must differ from the one before, lie in the picture folder, carry the plate's
    // name, be a PNG and hold exactly the shown evidence.
    if (fileName.startsWith(u"new:")) {
        const QString file = window->processedFileName();
        QVERIFY(file != fileBefore);
        // The expected path is rebuilt from the native-separator folder and the file's own name,
        // so this check pins down the folder part.
        QCOMPARE(file, QDir::toNativeSeparators(m_s->scratch.pictureFolder()) + QDir::separator() +
                           QFileInfo(file).fileName());
        // mid(4) drops the "new:" prefix, leaving the plate text the name must carry.
        QVERIFY2(isPictureName(QFileInfo(file).fileName(), fileName.mid(4)), qPrintable(file));
        QVERIFY(QFile::exists(file));
        QCOMPARE(QImageReader(file).format(), QByteArray("png"));
        QCOMPARE(asRgb32(QImage(file)), asRgb32(shown));
    } else {
        QCOMPARE(window->processedFileName(), fileName == u"=" ? fileBefore : fileName);
    }
    // Counts every picture in the folder, so a row built on the usual reading expects that
    // reading's file too.
    QCOMPARE(m_s->scratch.savedPictures().size(), files);

    // Only a detection on an empty view has to leave the recognition count where it was.
    if (event.startsWith(u"detect") && picture == u"empty") {
        const int recognitions =
            int(EngineDouble::state().callsTo(QStringLiteral("openalpr_recognize")).size());
        QCOMPARE(recognitions, recognitionsBefore);
    }
    // Code 0 asks the fixture whether the window stays open; a negative code skips the check.
    if (resultCode == 0) {
        QVERIFY(staysOpen(*window));
    } else if (resultCode > 0) {
        QCOMPARE(window->result(), resultCode);
        QVERIFY(!window->isVisible());
    }
}

// A file that does not decode: reported; the field is cleared and the path
// shown, while the previous picture stays the input and Confirm its state.
void TestCaptureWindow::loadUndecodableFile()
{
    // The content starts like a PNG but cannot be decoded as a picture.
    const QString broken =
        m_s->scratch.writeFile(QStringLiteral("broken.png"), "\x89PNG not really a picture");

    auto window = newWindow();
    runStep(*window, QStringLiteral("load:a"));
    runStep(*window, QStringLiteral("detect:ABC123"));
    const QImage shown = window->imgOutput->picture();
    m_s->load(*window, broken);

    // Exactly one error box reports the broken file.
    QCOMPARE(m_s->errors.texts.size(), 1);
    QCOMPARE(window->statusText(), broken);
    QCOMPARE(window->maskPlaca->plateText(), kBlankPlate);
    QCOMPARE(window->maskPlaca->backgroundColor(), kWhite);
    QCOMPARE(asRgb32(window->inputImage()), asRgb32(QImage(m_s->pictureA)));
    QCOMPARE(window->imgOutput->picture(), shown);
    // Confirm keeps the state left by the earlier reading of picture A.
    QVERIFY(window->actConfirmar->isEnabled());

    // Detection goes on with the picture that stayed.
    runStep(*window, QStringLiteral("detect:XYZ789"));
    // The second detection raises no new error, so the count stays at the one from the broken
    // file.
    QCOMPARE(m_s->errors.texts.size(), 1);
    QCOMPARE(window->processedPlate(), QStringLiteral("XYZ-789"));
    // The view again shows a picture of picture A's size, not the broken file and not an empty
    // view.
    QCOMPARE(window->imgOutput->picture().size(), QSize(640, 480));
}

// The field, status line, colour and values come from the best plate: one
// matching a plate format first, then the highest confidence, the engine's
// order settling a tie; a reading without letters or digits is never chosen.
void TestCaptureWindow::bestPlate_data()
{
    // The three lists run in parallel: entry i of each, together with boxes[i], describes the
    // engine's plate i.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<double>>("confidences");
    QTest::addColumn<QList<bool>>("matches");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("field");

    QTest::newRow("format match beats a higher confidence")
        << QStringList{u"AAA111"_s, u"BBB222"_s} << QList<double>{90, 95} << QList<bool>{true, false} << 0
        << "AAA-111";
    // ABC1D23 shows as read, with no hyphen added; in these rows only a text of three letters then
    // three digits gains one.
    QTest::newRow("junk after the real plate")
        << QStringList{u"ABC1D23"_s, u"IIIII"_s, u"IJI5"_s} << QList<double>{88, 91, 93}
        << QList<bool>{true, false, false} << 0 << "ABC1D23";
    QTest::newRow("both match: higher confidence")
        << QStringList{u"AAA111"_s, u"BBB222"_s} << QList<double>{80, 95} << QList<bool>{true, true} << 1
        << "BBB-222";
    QTest::newRow("neither matches: higher confidence")
        << QStringList{u"IIIII"_s, u"BBB2222"_s} << QList<double>{60, 70} << QList<bool>{false, false} << 1
        << "BBB2222";
    QTest::newRow("tie: the engine's first") << QStringList{u"AAA111"_s, u"BBB222"_s} << QList<double>{90, 90}
                                             << QList<bool>{true, true} << 0 << "AAA-111";
    // A matching "--" at 99 loses to ABC123 at 50, because a text without letters or digits is
    // never chosen.
    QTest::newRow("no letters or digits: never chosen")
        << QStringList{u"--"_s, u"ABC123"_s} << QList<double>{99, 50} << QList<bool>{true, true} << 1
        << "ABC-123";
}

void TestCaptureWindow::bestPlate()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<double>, confidences);
    QFETCH(QList<bool>, matches);
    QFETCH(int, chosen);
    QFETCH(QString, field);

    const QString input =
        m_s->scratch.writePicture(QStringLiteral("large.png"), QSize(1280, 720), QColor(10, 30, 60));
    auto window = newWindow();
    m_s->load(*window, input);
    // There are three boxes, enough for the longest row; plate i is placed in box i.
    const QList<QRect> boxes{QRect(100, 300, 200, 60), QRect(900, 550, 250, 70), QRect(500, 100, 150, 50)};
    std::vector<EngineDouble::Plate> plates;
    for (int i = 0; i < texts.size(); ++i)
        plates.push_back(plate(texts[i], confidences[i], matches[i], boxes[i]));
    scriptPlates(plates);
    window->actDetectPlate->trigger();
    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));

    // Green needs the chosen plate to match a format and to reach 86, the threshold this check
    // assumes the fixture sets.
    const bool green = matches[chosen] && confidences[chosen] >= 86;
    QCOMPARE(window->maskPlaca->plateText(), field);
    QCOMPARE(window->maskPlaca->backgroundColor(), green ? kGreen : kRed);
    // Every confidence in these rows has no second decimal, so the one-decimal status text is the
    // same whether it is rounded or cut.
    QCOMPARE(readingPart(window->statusText()),
             QStringLiteral("Confiabilidad: %1 %").arg(QLocale().toString(confidences[chosen], 'f', 1)));
    QCOMPARE(window->processedPlate(), field);
    // These confidences are whole numbers, exact in single precision, so the double compares
    // equal.
    QCOMPARE(window->processedConfidence(), confidences[chosen]);
    QVERIFY(window->actConfirmar->isEnabled());

    // One file named after the chosen plate: a PNG at the input's full size
    // with every plate drawn, the chosen one in yellow, the others not.
    const QStringList saved = m_s->scratch.savedPictures();
    QCOMPARE(saved.size(), 1);
    QVERIFY(isPictureName(saved.first(), field));
    QCOMPARE(QFileInfo(window->processedFileName()).fileName(), saved.first());
    QImageReader reader(window->processedFileName());
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage written = reader.read();
    QCOMPARE(written.size(), QSize(1280, 720));
    for (int i = 0; i < texts.size(); ++i) {
        const QRect box = boxes[i];
        // The middle row of the box is where its left edge is probed; the middle column is where
        // its bottom is probed.
        const int midY = box.top() + box.height() / 2;
        const int midX = box.left() + box.width() / 2;
        const QRgb background = asRgb32(QImage(input)).pixel(midX, midY);
        // Only the chosen plate's outline is yellow; the others are drawn in another colour.
        QCOMPARE(isYellow(written, box.left(), midY), i == chosen);
        QVERIFY(written.pixel(box.left(), midY) != background);
        // top() plus height() is the row just past QRect::bottom(). Every outline must therefore
        // reach one pixel below the box's last row.
        QVERIFY(written.pixel(midX, box.top() + box.height()) != background);
        // The centre of each box keeps the input's colour, so outlines are never filled.
        QCOMPARE(written.pixel(midX, midY), background);
        // The band runs from 35 rows above the box to 3 rows above its top; only the chosen
        // plate's label puts yellow there. For the box at y 300, that is rows 265 to 297.
        QCOMPARE(yellowPixels(written, QRect(box.left(), box.top() - 35, box.width(), 33)) > 0, i == chosen);
    }
    // The saved file and the window's evidence image are the same picture.
    QCOMPARE(asRgb32(written), asRgb32(window->outputImage()));
}

void TestCaptureWindow::colourRule_data()
{
    QTest::addColumn<bool>("matches");
    QTest::addColumn<double>("confidence");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("status");

    // A plate with no format match is red without the threshold being read, so "abc" raises no
    // error here.
    QTest::newRow("no template match, 99, threshold never read")
        << false << 99.0 << "abc" << kRed << "Confiabilidad: 99,0 %";
    QTest::newRow("match, 86 vs 86") << true << 86.0 << "86" << kGreen << "Confiabilidad: 86,0 %";
    // Compared in single precision, 85.9 stays below 86 and the field is red.
    QTest::newRow("match, 85.9 single vs 86") << true << 85.9 << "86" << kRed << "Confiabilidad: 85,9 %";
    QTest::newRow("match, 90 vs 89.5") << true << 90.0 << "89.5" << kGreen << "Confiabilidad: 90,0 %";
    // 91.8563 rounds to 91,9, which is still below 92, so ordinary rounding stands. The next row
    // is the case where rounding would reach the threshold.
    QTest::newRow("match, 91.8563 vs 92") << true << 91.8563 << "92" << kRed << "Confiabilidad: 91,9 %";
    // Rounded it would read 86,0 % on a red field: cut, as the reason beside it.
    QTest::newRow("match, 85.96 vs 86") << true << 85.96 << "86" << kRed << "Confiabilidad: 85,9 %";
}

void TestCaptureWindow::colourRule()
{
    QFETCH(bool, matches);
    QFETCH(double, confidence);
    QFETCH(QString, threshold);
    QFETCH(QColor, colour);
    QFETCH(QString, status);

    auto window = newWindow();
    // The threshold text is set on the global settings form after the window exists, and the
    // detection then reads it.
    FormConfigura->setPORCENTAGEM_ACERTO(threshold);
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"), confidence, matches)});
    window->actDetectPlate->trigger();

    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    QCOMPARE(window->maskPlaca->backgroundColor(), colour);
    QCOMPARE(readingPart(window->statusText()), status);
    // The single-precision confidence, widened exactly.
    QCOMPARE(window->processedConfidence(), double(float(confidence)));
    // One evidence file is saved whatever the colour.
    QCOMPARE(m_s->scratch.savedPictures().size(), 1);
    QVERIFY(window->actConfirmar->isEnabled());
}

// The threshold is read for a matching plate; text that is no number (not a
// finite one either) is reported, and the reading is shown red, saved and
// may be confirmed: the operator checks it as any doubtful reading.
void TestCaptureWindow::thresholdNotANumber_data()
{
    QTest::addColumn<QString>("threshold");
    // The four texts are all rejected, including the ones some parsers turn into NaN or infinity:
    // the threshold must be a finite number.
    QTest::newRow("a word") << QStringLiteral("abc");
    QTest::newRow("not a number") << QStringLiteral("nan");
    QTest::newRow("infinity") << QStringLiteral("inf");
    QTest::newRow("minus infinity") << QStringLiteral("-inf");
}

void TestCaptureWindow::thresholdNotANumber()
{
    QFETCH(QString, threshold);
    auto window = newWindow();
    FormConfigura->setPORCENTAGEM_ACERTO(threshold);
    m_s->load(*window, m_s->pictureA);
    // The matching plate at 90 is chosen over the non-matching one at 95. Because the chosen plate
    // matches, the threshold is read and the error is raised.
    scriptPlates({plate(QStringLiteral("ABC123"), 90, true), plate(QStringLiteral("XYZ789"), 95, false)});
    window->actDetectPlate->trigger();

    // A single error box, naming the rejected text, even though two plates were read.
    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY2(m_s->errors.texts.first().contains(threshold), qPrintable(m_s->errors.texts.first()));
    QCOMPARE(window->maskPlaca->plateText(), QStringLiteral("ABC-123"));
    QCOMPARE(window->processedPlate(), QStringLiteral("ABC-123"));
    QCOMPARE(window->processedConfidence(), 90.0);
    QCOMPARE(readingPart(window->statusText()), QStringLiteral("Confiabilidad: 90,0 %"));
    QCOMPARE(window->maskPlaca->backgroundColor(), kRed);
    QCOMPARE(m_s->scratch.savedPictures().size(), 1);
    QVERIFY(window->actConfirmar->isEnabled());
    // Every answer was released.
    QVERIFY(EngineDouble::state().answers.empty());
}

// The engine starts but reports itself not loaded: the box at creation, and
// every Detectar says so rather than "no plate" (nothing read, nothing saved).
void TestCaptureWindow::engineNotLoaded()
{
    // With loaded set to zero, the double lets the engine start but report itself not loaded.
    EngineDouble::state().loaded = 0;
    auto window = newWindow();
    // One error box at creation, with details that name the runtime folder.
    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY2(m_s->errors.texts.first().startsWith(QStringLiteral("El motor de reconocimiento no arrancó")),
             qPrintable(m_s->errors.texts.first()));
    QVERIFY2(m_s->errors.details.first().contains(QStringLiteral("runtime_data")),
             qPrintable(m_s->errors.details.first()));
    QCOMPARE(window->maskBitmap().size(), QSize(1280, 720));

    m_s->load(*window, m_s->pictureA);
    // Two attempts show that each Detectar writes the message to the status line while the error
    // box is not repeated.
    for (int attempt = 0; attempt < 2; ++attempt) {
        scriptPlates({plate(QStringLiteral("ABC123"))});
        window->actDetectPlate->trigger();
        QVERIFY2(
            window->statusText().startsWith(QStringLiteral("El motor de reconocimiento no está cargado")),
            qPrintable(window->statusText()));
        QVERIFY(window->statusText().contains(QStringLiteral("Configuración (F12)")));
    }
    // Still only the box from creation.
    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY(m_s->scratch.savedPictures().isEmpty());
    QVERIFY(!window->actConfirmar->isEnabled());
}

// Run with an engine folder that holds no engine library.
void TestCaptureWindow::libraryMissing()
{
    // Skipped unless CAPTURE_ENGINE is exactly "none".
    if (qEnvironmentVariable("CAPTURE_ENGINE") != u"none")
        QSKIP("runs without the engine library (capture_window_no_engine)");
    auto window = newWindow();
    QCOMPARE(m_s->errors.texts,
             QStringList{QStringLiteral("No se pudo cargar el motor de reconocimiento de chapas. "
                                        "Vuelva a instalar Morvask OCR.")});
    // Cleared so that the steps below can be checked to raise no box of their own.
    m_s->errors.texts.clear();

    // Usable all the same: load, detect (the engine is said to be stopped),
    // type the plate, confirm.
    m_s->load(*window, m_s->pictureA);
    window->actDetectPlate->trigger();
    QVERIFY2(window->statusText().startsWith(QStringLiteral("El motor de reconocimiento no está cargado")),
             qPrintable(window->statusText()));
    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    QCOMPARE(asRgb32(window->imgOutput->picture()), asRgb32(QImage(m_s->pictureA)));
    QVERIFY(!window->actConfirmar->isEnabled());
    QVERIFY(m_s->scratch.savedPictures().isEmpty());

    // runModal gives back the window's result code, while the lambda types the plate and presses
    // Ctrl+S.
    const int code = runModal(*window, [&] {
        QTest::keyClicks(window->maskPlaca, QStringLiteral("abc123"));
        // Typed text alone enables Confirm, even though no reading exists.
        QVERIFY(window->actConfirmar->isEnabled());
        // Ctrl+S is Confirm's shortcut, sent to the window rather than to the field.
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    });
    QCOMPARE(code, TOpenALPRImageForm::ResultConfirmed);
    QVERIFY(window->isConfirmed());
    // The typed lower-case text reaches the host in upper case, with no hyphen added.
    QCOMPARE(window->processedPlate(), QStringLiteral("ABC123"));
    // Without a reading, one picture is still saved by the confirmation, named after the typed
    // plate.
    QCOMPARE(m_s->scratch.savedPictures().size(), 1);
    QVERIFY(isPictureName(QFileInfo(window->processedFileName()).fileName(), QStringLiteral("ABC123")));
}

// A country or engine folder saved in the settings holds for the next
// reading: the engine starts again with them. Other settings, or settings
// left with "Cancelar", keep the engine as it is.
void TestCaptureWindow::engineSettingsRestartTheEngine_data()
{
    // True edits the country combo to "br"; false edits the camera's port to 8081.
    QTest::addColumn<bool>("country"); // else the camera's port
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("restarted");
    QTest::newRow("country saved") << true << true << true;
    QTest::newRow("country cancelled") << true << false << false;
    QTest::newRow("port saved") << false << true << false;
}
void TestCaptureWindow::engineSettingsRestartTheEngine()
{
    QFETCH(bool, country);
    QFETCH(bool, save);
    QFETCH(bool, restarted);
    auto window = newWindow();
    // The calls recorded at creation are dropped, so only a restart counts below.
    EngineDouble::state().calls.clear();

    if (country)
        editSettings(
            *window,
            [](TFormConfigura *form) {
                // findData selects the country by its item data rather than by its caption.
                form->lbeCOUNTRY->setCurrentIndex(form->lbeCOUNTRY->findData(QStringLiteral("br")));
            },
            save);
    else
        editSettings(*window, &TFormConfigura::lbePort, QStringLiteral("8081"), save);

    const auto &engine = EngineDouble::state();
    const QStringList init = engine.callsTo(QStringLiteral("openalpr_init"));
    // A restart starts the engine once more, with the new country and the same two paths.
    if (restarted)
        QCOMPARE(init, QStringList{QStringLiteral("openalpr_init(br|%1/openalpr.conf|%1/runtime_data)")
                                       .arg(m_s->scratch.path())});
    else
        QVERIFY(init.isEmpty());
    // A single engine instance remains, so a restart replaces the engine rather than adding one.
    QCOMPARE(engine.instances.size(), std::size_t(1));
    QVERIFY(m_s->errors.texts.isEmpty());
}

QTEST_MAIN(TestCaptureWindow)
#include "tst_capture_window.moc"
