// The host program's window with the real plug-in file, loaded by name, and
// the engine double in place of the engine.

#include "ClassRegistry.h"
#include "Component.h"
#include "Contrato_OCR.h"
#include "engine/RenderedPlate.h"
#include "EngineDoubleControl.h"
#include "ErrorReport.h"
#include "LibraryLoader.h"
#include "SettingsLocation.h"
#include "uMain.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

namespace
{

// The class name the plug-in's RegisterClass is expected to add to the registry;
// registryAndContract checks it is absent before that call and present after it.
const QString kContractClass = QStringLiteral("TContrato_OCR_IMP");

// Returns the active modal dialog only when its meta-object class name is TOpenALPRImageForm, so a
// file dialog or any other modal gives null. pressAndThen polls this until the capture window is
// running and checks it again when it ends.
QDialog *captureWindow()
{
    auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    return modal != nullptr && QByteArray(modal->metaObject()->className()) == "TOpenALPRImageForm" ? modal
                                                                                                    : nullptr;
}

} // namespace

// Drives TForm_Main with the plug-in and the engine double. initTestCase writes the settings file
// and a picture once for the whole run. init clears the captured reports and resets the double
// before each test, so every test starts with no recorded calls from earlier tests.
class TestHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void registryAndContract();
    void outcomes_data();
    void outcomes();
    void receivesThePlateTheOperatorSees_data();
    void receivesThePlateTheOperatorSees();
    void secondPressOpensNewWindow();
    void pressesDoNotAccumulate();
    void programRunsFromItsOwnFolder();

    void builtInEngineReadsAPlate();

    void missingPlugin();
    void noRegisterExport();
    void throwingRegister();

private:
    // Presses the host's button and, once the capture window runs, acts on it.
    void pressAndThen(TForm_Main &host, std::function<void(QDialog *)> act);
    // Opens the picture through Ctrl+O. The file dialog this raises is modal, so the answer to it
    // has to be queued on a timer before the key press.
    void loadPicture(QDialog *window);

    // Scratch folder for the whole run: the settings file, the pictures folder the plug-in saves
    // into, and the test pictures.
    QTemporaryDir m_dir;
    QString m_picture;
    // Every text passed to the error reporter since the last init. Tests expect it to be empty
    // after a clean press.
    QStringList m_reports;
};

void TestHost::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).mkdir(QStringLiteral("pictures"));
    // builtInEngineReadsAPlate later appends an [OLPR] section to this same file.
    const QString settings = m_dir.filePath(QStringLiteral("MORVASK_OCR.ini"));
    QFile ini(settings);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // LOCAL_IMAGEM points at the pictures folder. receivesThePlateTheOperatorSees counts the PNG
    // files saved there.
    ini.write(QStringLiteral("[CAMERA]\nHOST=127.0.0.1\n[ARQUIVOS]\nLOCAL_IMAGEM=%1\n")
                  .arg(m_dir.filePath(QStringLiteral("pictures")))
                  .toUtf8());
    ini.close();
    // Every settings holder of the process, the plug-in's too, reads this file.
    rtl::setSettingsFileOverride(settings);
    // Reports are collected into m_reports, so each test can assert on what was reported and see
    // the texts in its failure message.
    rtl::setErrorReporter([this](const QString &text) { m_reports << text; });

    m_picture = m_dir.filePath(QStringLiteral("car.png"));
    // A plain grey 320x240 picture. The tests that use it set the double's answer themselves
    // through defaultResponse.
    QImage car(320, 240, QImage::Format_RGB32);
    car.fill(Qt::darkGray);
    QVERIFY(car.save(m_picture));
}

void TestHost::init()
{
    m_reports.clear();
    EngineDouble::reset();
}

void TestHost::cleanupTestCase()
{
    // Clears the reporter, because its lambda captures this and must not outlive the test object.
    rtl::setErrorReporter({});
}

void TestHost::pressAndThen(TForm_Main &host, std::function<void(QDialog *)> act)
{
    // The zero timer fires only once the click below has entered the capture window's modal loop,
    // so this lambda runs inside that loop. Queued after the click instead, it would never run,
    // because click() blocks until the window ends.
    QTimer::singleShot(0, this, [act] {
        // A failing check inside must not leave the modal run waiting.
        struct EndRun {
            // Runs on every exit from the lambda, including the early return a failing QVERIFY
            // makes. It ends any capture window still running with result 2, so click() returns
            // and the failure is reported instead of hanging.
            ~EndRun()
            {
                if (QDialog *left = captureWindow())
                    left->done(2);
            }
        } endRun;
        QDialog *window = nullptr;
        // Processes events and retries until the modal capture window shows up. The assignment
        // inside the condition keeps the pointer it found.
        QTRY_VERIFY((window = captureWindow()) != nullptr);
        window->activateWindow();
        // Window shortcuts such as Ctrl+O only fire in the active window, so act waits until the
        // capture window has focus.
        QVERIFY(QTest::qWaitForWindowActive(window));
        act(window);
    });
    // Returns only after the capture window's modal run has ended, either through act or through
    // EndRun.
    host.btn1->click();
}

void TestHost::loadPicture(QDialog *window)
{
    // The same pattern one level deeper: the file dialog opened by Ctrl+O is modal, so selecting
    // the picture is queued before the key press that opens it.
    QTimer::singleShot(0, this, [this] {
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) != nullptr);
        dialog->selectFile(m_picture);
        // accept is invoked by name as a slot, so the dialog closes as if the operator had
        // confirmed it.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    // After the file dialog closes, focus goes back to the capture window so that the caller's
    // next shortcut reaches it.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void TestHost::registryAndContract()
{
    // If the contract class were already registered before the package loads, the checks that
    // follow would prove nothing.
    QVERIFY(rtl::ClassRegistry::getClass(kContractClass) == nullptr);
    // Loading the plug-in registers nothing; RegisterClass does, once.
    void *package = rtl::loader::loadLibrary(TForm_Main::DefaultPackage());
    QVERIFY(package != nullptr);
    QVERIFY(rtl::ClassRegistry::getClass(kContractClass) == nullptr);
    // RegisterClass is looked up as a plain exported function with no arguments. It is called
    // twice, and the check after it shows that the second call keeps the same class pointer.
    auto registerClass = reinterpret_cast<void (*)()>(rtl::loader::findSymbol(package, "RegisterClass"));
    QVERIFY(registerClass != nullptr);
    registerClass();
    const rtl::TComponentClass first = rtl::ClassRegistry::getClass(kContractClass);
    registerClass();
    QVERIFY(first != nullptr);
    QVERIFY(rtl::ClassRegistry::getClass(kContractClass) == first);

    // Calling the class pointer creates the contract object with no owner, and the unique_ptr
    // deletes it at reset below. Creating it starts exactly one engine instance and reports
    // nothing.
    std::unique_ptr<QObject> contract(first(nullptr));
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join(u'\n')));
    QCOMPARE(EngineDouble::state().instances.size(), std::size_t(1));
    auto *component = qobject_cast<rtl::TComponent *>(contract.get());
    QVERIFY(component != nullptr);
    IMorvaskOCR *ocr = rtl::Supports<IMorvaskOCR>(contract.get());
    QVERIFY(ocr != nullptr);
    QVERIFY(rtl::Supports<rtl::IInterface>(contract.get()) != nullptr);
    // A non-null sentinel, so the check below proves that QueryInterface writes null when the
    // interface is unknown.
    void *other = reinterpret_cast<void *>(1);
    const rtl::TGUID unknown{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    QCOMPARE(component->QueryInterface(unknown, &other), rtl::kNoInterface);
    QVERIFY(other == nullptr);

    // Reference counting counts nothing and frees nothing.
    QCOMPARE(ocr->_AddRef(), -1);
    QCOMPARE(ocr->_Release(), -1);
    QCOMPARE(ocr->_Release(), -1);
    // The getters still answer after two _Release calls, so the object was not freed by them.
    // Before any press they return empty text and zero.
    QCOMPARE(ocr->getplacaProcessada(), QString());
    QCOMPARE(ocr->getLocalImagemProcessada(), QString());
    QCOMPARE(ocr->getConfiabilidade(), 0.0);

    // Freeing the object ends its window and, with it, the engine.
    contract.reset();
    QVERIFY(EngineDouble::state().instances.empty());
    QVERIFY(EngineDouble::state().calls.contains(QStringLiteral("openalpr_cleanup()")));
    // The package stays loaded, as a host keeps it: the registry points into it.
}

void TestHost::outcomes_data()
{
    // ending chooses how act ends the capture window, and label is what the host's label must show
    // afterwards.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("label");
    // The double reads ABC123 (set at 310) and the label shows ABC-123, so a hyphen is added on
    // the way to the host. Closing the window and both cancel paths give the same cancel text.
    QTest::newRow("confirmed") << "confirm"
                               << "ABC-123";
    QTest::newRow("cancelled") << "cancel"
                               << "Usuario cancelou o processo";
    QTest::newRow("cancelled from the plate field") << "cancel-in-field"
                                                    << "Usuario cancelou o processo";
    QTest::newRow("closed") << "close"
                            << "Usuario cancelou o processo";
}

void TestHost::outcomes()
{
    QFETCH(QString, ending);
    QFETCH(QString, label);
    // One plate at 91.5 with true in its third field. Every row uses the same answer and differs
    // only in its ending.
    EngineDouble::state().defaultResponse = EngineDouble::answer({{"ABC123", 91.5, true}});
    TForm_Main host;
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join(u'\n')));
    pressAndThen(host, [&](QDialog *window) {
        loadPicture(window);
        // After Ctrl+D the plate field holds the read plate; builtInEngineReadsAPlate reads it
        // there at this point.
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        // Ctrl+S confirms and Ctrl+C cancels. In the cancel-in-field row, Ctrl+C goes to the plate
        // line edit, where a line edit normally binds it to copy, yet it must still cancel.
        if (ending == QLatin1String("confirm"))
            QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        else if (ending == QLatin1String("cancel"))
            QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        else if (ending == QLatin1String("cancel-in-field"))
            QTest::keyClick(window->findChild<QLineEdit *>(QStringLiteral("maskPlaca")), Qt::Key_C,
                            Qt::ControlModifier);
        else
            window->close();
    });
    // Cancel and close endings raise no report either.
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join(u'\n')));
    QCOMPARE(host.lbl1->text(), label);
    // The press ends with the contract object freed, and the engine with it.
    QVERIFY(EngineDouble::state().instances.empty());
}

// The host gets the best plate of the answer whole, or what the operator
// typed over it, never a later junk row or a plate cut to a field mask.
void TestHost::receivesThePlateTheOperatorSees_data()
{
    QTest::addColumn<QString>("answer"); // the engine's plates as JSON
    QTest::addColumn<QString>("typed");  // empty: confirmed as read
    QTest::addColumn<QString>("label");

    // Wraps EngineDouble::answer so that each row holds the JSON as a QString column.
    const auto answer = [](const std::vector<EngineDouble::Plate> &plates) {
        return QString::fromStdString(EngineDouble::answer(plates));
    };
    // The junk row has the higher confidence (93 against 88), yet the label keeps ABC1D23. In both
    // rows the plate with true in its third field wins, whatever the confidences.
    QTest::newRow("Mercosur plate, junk after it")
        << answer({{"ABC1D23", 88, true}, {"IIIII", 93, false, 10, 10, 60, 20}}) << ""
        << "ABC1D23";
    // Here the junk row comes first. The kept plate has seven characters and a region code, and
    // the label keeps it whole as ABCD123, with no hyphen added.
    QTest::newRow("junk first, a Paraguayan Mercosur plate")
        << answer(
               {{"IJI5", 95, false, 10, 10, 60, 20}, {"ABCD123", 80, true, 10, 50, 100, 30, "py-mercosur"}})
        << ""
        << "ABCD123";
    // abc1234 is typed over ABC123 and the label shows ABC1234, so the typed text replaces the
    // read plate and is upper-cased.
    QTest::newRow("corrected by the operator: as typed") << answer({{"ABC123", 90, true}}) << "abc1234"
                                                         << "ABC1234";
}

void TestHost::receivesThePlateTheOperatorSees()
{
    QFETCH(QString, answer);
    QFETCH(QString, typed);
    QFETCH(QString, label);
    EngineDouble::state().defaultResponse = answer.toStdString();
    TForm_Main host;
    pressAndThen(host, [&](QDialog *window) {
        loadPicture(window);
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        if (!typed.isEmpty()) {
            auto *field = window->findChild<QLineEdit *>(QStringLiteral("maskPlaca"));
            // selectAll makes the typed text replace the field's contents instead of being
            // inserted into them.
            field->selectAll();
            QTest::keyClicks(field, typed);
        }
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    });
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join(u'\n')));
    QCOMPARE(host.lbl1->text(), label);
    // Exactly one picture is saved, and its name starts with the label followed by an underscore,
    // so the file name uses the same plate as the label.
    const QStringList saved = QDir(m_dir.filePath(QStringLiteral("pictures"))).entryList({label + u"_*.png"});
    QCOMPARE(saved.size(), 1);
}

void TestHost::secondPressOpensNewWindow()
{
    EngineDouble::state().defaultResponse = EngineDouble::answer({{"XYZ789", 95, true}});
    TForm_Main host;
    pressAndThen(host, [&](QDialog *window) {
        loadPicture(window);
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    });
    QCOMPARE(host.lbl1->text(), QStringLiteral("XYZ-789"));
    QString fieldAtStart;
    // A second press must open a fresh window: its plate field starts empty, not holding the
    // XYZ-789 from the first press.
    pressAndThen(host, [&](QDialog *window) {
        fieldAtStart = window->findChild<QLineEdit *>(QStringLiteral("maskPlaca"))->displayText();
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    });
    QCOMPARE(fieldAtStart, QString());
    // The cancel on the second press overwrites the label the first press set.
    QCOMPARE(host.lbl1->text(), QStringLiteral("Usuario cancelou o processo"));
}

void TestHost::pressesDoNotAccumulate()
{
    // No answer is set and no picture is loaded; each press only closes the window.
    TForm_Main host;
    for (int press = 0; press < 10; ++press) {
        pressAndThen(host, [](QDialog *window) { window->close(); });
        // The instance is gone after every press, so engine start and cleanup pair up: ten presses
        // give ten openalpr_init and ten openalpr_cleanup calls.
        QCOMPARE(EngineDouble::state().instances.size(), std::size_t(0));
    }
    QCOMPARE(EngineDouble::state().callsTo(QStringLiteral("openalpr_init")).size(), 10);
    QCOMPARE(EngineDouble::state().callsTo(QStringLiteral("openalpr_cleanup")).size(), 10);
    QVERIFY(QApplication::topLevelWidgets().size() <= 2); // the host and nothing left behind of the presses
}

void TestHost::programRunsFromItsOwnFolder()
{
#if defined(Q_OS_WIN)
    QSKIP("Windows' loader looks beside the program by itself; this proves RUNPATH $ORIGIN");
#else
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer intercepts dlopen, so the loader searches the interceptor's paths instead of the "
          "program's RUNPATH; the ordinary build proves the search");
#endif
    // The program, moved with the plug-in and the runtime into a folder of
    // their own, finds the plug-in beside itself.
    QTemporaryDir moved;
    QVERIFY(moved.isValid());
    const QString program = moved.filePath(QStringLiteral("plate_host"));
    // Only the program, the plug-in and libmorvask_rtl.so are copied. PLATE_HOST_PATH and
    // MORVASK_OUTPUT_DIR are given to the compiler by the build.
    QVERIFY(QFile::copy(QStringLiteral(PLATE_HOST_PATH), program));
    for (const QString &file : {TForm_Main::DefaultPackage(), QStringLiteral("libmorvask_rtl.so")})
        QVERIFY(QFile::copy(QStringLiteral(MORVASK_OUTPUT_DIR "/") + file, moved.filePath(file)));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With LD_LIBRARY_PATH removed, the program's own search path is the only way to find the
    // libraries beside it.
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // LD_DEBUG=files makes the dynamic loader write each library's init call, with its path, to
    // stderr. Seeing the moved copy's path proves which plug-in was loaded.
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    process.setProcessEnvironment(environment);
    // The working directory is the scratch folder, not the moved one, so the plug-in cannot be
    // found through the current folder.
    process.setWorkingDirectory(m_dir.path());
    process.start(program, {});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    const QByteArray initPlugin = "calling init: " + moved.filePath(TForm_Main::DefaultPackage()).toUtf8();
    QByteArray log;
    // Stderr is accumulated across polls, because each read returns only what arrived since the
    // last one. The wait is up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((log += process.readAllStandardError()).contains(initPlugin), 20000);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
#endif
}

void TestHost::builtInEngineReadsAPlate()
{
    // The product as delivered: plug-in and built-in engine side by side,
    // the engine's configuration and data found through the default settings.
    QFile ini(m_dir.filePath(QStringLiteral("MORVASK_OCR.ini")));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("[OLPR]\nPORCENTAGEM_ACERTO=50\n");
    ini.close();
    m_picture = m_dir.filePath(QStringLiteral("plate.png"));
    // renderPlate draws ABC 123. The field, the label and a green field background are then
    // expected from the built-in engine's own read.
    QVERIFY(renderPlate(QStringLiteral("ABC 123")).picture.save(m_picture));

    TForm_Main host;
    QString field;
    QColor colour;
    pressAndThen(host, [&](QDialog *window) {
        loadPicture(window);
        QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        auto *plateField = window->findChild<QLineEdit *>(QStringLiteral("maskPlaca"));
        field = plateField->displayText();
        // The background colour is read before Ctrl+S ends the window.
        colour = plateField->palette().color(QPalette::Base);
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    });
    QVERIFY2(m_reports.isEmpty(), qPrintable(m_reports.join(u'\n')));
    QCOMPARE(field, QStringLiteral("ABC-123"));
    QCOMPARE(colour, QColor(0, 128, 0));
    QCOMPARE(host.lbl1->text(), QStringLiteral("ABC-123"));
}

void TestHost::missingPlugin()
{
    // The second argument names the package file to load, and none by this name exists.
    TForm_Main host(nullptr, QStringLiteral("Missing_OCR.morvaskx"));
    // Exactly one report, raised at construction. The two presses afterwards leave the label
    // empty.
    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports.first().startsWith(QStringLiteral("Can't load package Missing_OCR.morvaskx")),
             qPrintable(m_reports.first()));
    for (int press = 0; press < 2; ++press) {
        host.btn1->click();
        QCOMPARE(host.lbl1->text(), QString());
    }
}

void TestHost::noRegisterExport()
{
    // The package loads but has no RegisterClass export. Nothing is reported, and a press leaves
    // the label empty.
    TForm_Main host(nullptr, QStringLiteral("NoRegister_OCR.morvaskx"));
    QVERIFY(m_reports.isEmpty());
    host.btn1->click();
    QCOMPARE(host.lbl1->text(), QString());
}

void TestHost::throwingRegister()
{
    TForm_Main host(nullptr, QStringLiteral("ThrowingRegister_OCR.morvaskx"));
    QVERIFY(m_reports.isEmpty());
    // Unloaded again, with what it registered before it failed.
    QVERIFY(rtl::ClassRegistry::getClass(QStringLiteral("TThrowingProbe")) == nullptr);
    // With the failed registration undone, a press leaves the label empty.
    host.btn1->click();
    QCOMPARE(host.lbl1->text(), QString());
}

// QTEST_MAIN creates a QApplication, which the widgets and modal windows need.
QTEST_MAIN(TestHost)
#include "tst_host.moc"
