// The settings dialog as the operator meets it: shown modally, typed into,
// closed with "Grabar", "Cancelar", the close box or not at all.

#include "Error.h"
#include "settings/FormConfiguracao.h"
#include "SettingsSandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <utility>

namespace
{

// What runModal returns when the steps left the dialog open.
constexpr int kLeftOpen = 42;

// Shows the dialog with exec(), as the capture window does, runs the steps
// once it is up, and closes it if the steps did not. Returns exec's result.
int runModal(TFormConfigura &form, const std::function<void()> &steps)
{
    // The zero-length timer fires inside exec's event loop, after the dialog has been shown. A
    // failing check in steps returns from steps only. The dialog is then still closed with
    // kLeftOpen, so exec returns and the test can never hang on an open dialog. The references
    // captured by [&] stay valid because exec does not return before this lambda has run.
    QTimer::singleShot(0, &form, [&] {
        if (QTest::qWaitForWindowExposed(&form))
            steps();
        if (form.isVisible())
            form.done(kLeftOpen);
    });
    return form.exec();
}

// Replaces one of the dialog's replaceable questions for one test.
template <typename Hook, Hook (*install)(Hook)> class HookStub
{
public:
    // install puts in the new hook and returns the one it replaced. That one is kept and put back
    // by the destructor, so the stub lasts only for the scope of one test.
    explicit HookStub(Hook hook) : m_previous(install(std::move(hook))) {}
    ~HookStub() { install(m_previous); }
    // Copying is forbidden so that the previous hook is put back exactly once.
    HookStub(const HookStub &) = delete;
    HookStub &operator=(const HookStub &) = delete;

private:
    Hook m_previous;
};

using PickerStub = HookStub<TFormConfigura::FolderPicker, &TFormConfigura::setFolderPicker>;
using QuestionStub = HookStub<TFormConfigura::FolderQuestion, &TFormConfigura::setFolderQuestion>;

// An engine runtime folder holding the given files in its postprocess
// folder; a name ending in "/" is made a folder.
class RuntimeFolder
{
public:
    // Files are created empty; only their names matter. qFatal stops the whole test program,
    // because a row without its files would test nothing. QTemporaryDir removes the tree when the
    // object goes.
    explicit RuntimeFolder(const QStringList &files = {})
    {
        // Made even for an empty list, so "no plate formats" sees an existing but empty
        // postprocess folder.
        QDir().mkpath(postprocess());
        for (const QString &name : files) {
            // A trailing "/" makes a folder, so a folder named like a formats file can be offered
            // and must be ignored.
            if (name.endsWith(u'/')) {
                QDir().mkpath(postprocess() + u'/' + name);
                continue;
            }
            QFile file(postprocess() + u'/' + name);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(file.fileName()));
        }
    }
    QString path() const { return m_dir.path(); }
    QString postprocess() const { return m_dir.filePath(QStringLiteral("postprocess")); }

private:
    QTemporaryDir m_dir;
};

// Each literal is read as UTF-8, because the expected items hold "—" and accented letters.
QStringList utf8List(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// The items in list order, so the tests compare both the content and the sorting.
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// A settings file with the country and the engine folder.
QByteArray engineSettings(const QString &country, const QString &runtimeDir)
{
    // The dialog finds the countries through RUNTIME_DIR, in RuntimeFolder's postprocess folder.
    return QStringLiteral("[OLPR]\nCOUNTRY=%1\nRUNTIME_DIR=%2\n").arg(country, runtimeDir).toUtf8();
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensCentredWithTheCountryFocused();
    void spanishLabels_data();
    void spanishLabels();
    void keyboardOrder();
    void enterSavesEscapeCancels_data();
    void enterSavesEscapeCancels();
    void cancelKeepsTheSettings_data();
    void cancelKeepsTheSettings();
    void grabarWritesAndCloses();
    void settingsChangedWhileShown();
    void digitsOnly_data();
    void digitsOnly();
    void methodInUpperCase();
    void authenticationChoice();
    void folderPicker_data();
    void folderPicker();
    void countryList_data();
    void countryList();
    void countryKeepsItsStoredCase_data();
    void countryKeepsItsStoredCase();
    void unknownCountryRefused();
    void countriesFollowTheEngineFolder();
    void passwordHidden();
    void missingPictureFolder_data();
    void missingPictureFolder();

private:
    // Lives for the whole test program, so the path set in initTestCase stays under a folder that
    // exists.
    QTemporaryDir m_nowhere;
};

void TestSettingsDialog::initTestCase()
{
    // Points the dialog's settings file into a folder that does not exist, inside this test's
    // temporary folder. A dialog that is not redirected therefore never reaches a real settings
    // file.
    TFormConfigura::setSettingsFilePath(m_nowhere.filePath(QStringLiteral("missing/MORVASK_OCR.ini")));
}

void TestSettingsDialog::opensCentredWithTheCountryFocused()
{
    SettingsSandbox sandbox;
    QWidget owner;
    // The owner is small and near the corner. The dialog must still centre on the available
    // desktop, not on the owner.
    owner.setGeometry(10, 10, 200, 150);
    owner.show();
    TFormConfigura form(&owner);

    runModal(form, [&] {
        QCOMPARE(form.windowTitle(), QString::fromUtf8("Configuración"));
        QCOMPARE(form.width(), 529);
        // Equal minimum and maximum sizes mean a fixed size: the dialog cannot be resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.focusWidget(), form.lbeCOUNTRY);
        const QPoint desktopCentre = form.screen()->availableGeometry().center();
        // Allows 2 pixels of rounding in the Manhattan distance between the frame centre and the
        // desktop centre.
        QVERIFY2((form.frameGeometry().center() - desktopCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre at %1,%2")
                                .arg(form.frameGeometry().center().x())
                                .arg(form.frameGeometry().center().y())));
        // Every caption is shown whole.
        for (const QLabel *label : form.findChildren<QLabel *>())
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        // Buttons with no text are skipped, because only text can be cut off.
        for (const QAbstractButton *button : form.findChildren<QAbstractButton *>())
            QVERIFY2(button->text().isEmpty() || button->width() >= button->sizeHint().width(),
                     qPrintable(button->text()));
    });
}

// The operator's language, Spanish, in every caption.
void TestSettingsDialog::spanishLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // "comboAuthentication/0" names a list and the item at index 0. spanishLabels splits the name
    // at '/'.
    const std::pair<const char *, const char *> captions[] = {
        {"gbOCR", "Lectura de chapas"},
        {"lblCOUNTRY", "País"},
        {"lblConfig_File", "Archivo de configuración"},
        {"lblRuntime_Dir", "Carpeta de datos del motor"},
        {"lblPorcentagemAcerto", "Confiabilidad mínima (%)"},
        {"checkProcAuto", "Procesar automáticamente"},
        {"gbCamera", "Cámara"},
        {"lblHost", "Dirección"},
        {"lblPort", "Puerto"},
        {"lblUser", "Usuario"},
        {"lblPass", "Contraseña"},
        {"checkShowPass", "Mostrar"},
        {"lblChannel", "Canal"},
        {"lblMetodo", "Método"},
        {"cxLabel1", "Autenticación"},
        {"cxGroupBox2", "Plantilla de dirección de la cámara"},
        {"cxGroupBox1", "Carpeta de imágenes"},
        {"btnGravar", "Grabar"},
        {"btnCancelar", "Cancelar"},
        {"comboAuthentication/0", "NINGUNA"},
        {"comboAuthentication/1", "DIGEST"},
    };
    for (const auto &[name, caption] : captions)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption);
}

void TestSettingsDialog::spanishLabels()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);

    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    // Without a '/', constFirst and constLast are the same single name.
    const QStringList parts = name.split(u'/');
    const QObject *widget = form.findChild<QObject *>(parts.constFirst());
    QVERIFY(widget);
    QString shown;
    // A list shows its item at the index after '/', and a group box its title. Every other widget
    // is read through its "text" property, which labels, check boxes and buttons all have.
    if (const auto *box = qobject_cast<const QComboBox *>(widget))
        shown = box->itemText(parts.constLast().toInt());
    else if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        shown = group->title();
    else
        shown = widget->property("text").toString();
    QCOMPARE(shown, caption);
}

// From the first field, down the left column, down the right one, the
// address template, the picture folder, then the buttons.
void TestSettingsDialog::keyboardOrder()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    // The list starts at the widget after the country and ends back at the country. So the 17 Tab
    // presses below must go once round the whole cycle.
    const QList<QWidget *> expected = {
        form.lbeConfig_File, form.lbeRuntime_Dir,   form.lbePorcentagemAcerto,
        form.checkProcAuto,  form.lbeHost,          form.lbePort,
        form.lbeUser,        form.lbePass,          form.checkShowPass,
        form.lbeChannel,     form.lbeMetodo,        form.comboAuthentication,
        form.bteHostPattern, form.bteCaminhoImagem, form.btnGravar,
        form.btnCancelar,    form.lbeCOUNTRY,
    };

    runModal(form, [&] {
        // Waits for the focus to settle, because the exposed window may get it later.
        QTRY_COMPARE(QApplication::focusWidget(), form.lbeCOUNTRY);
        QList<QWidget *> order;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget());
        }
        QCOMPARE(order, expected);
    });
}

// Enter is "Grabar" from any field, Esc is "Cancelar".
void TestSettingsDialog::enterSavesEscapeCancels_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Return in a text field") << "lbeHost" << int(Qt::Key_Return) << true;
    QTest::newRow("Enter in the country list") << "lbeCOUNTRY" << int(Qt::Key_Enter) << true;
    QTest::newRow("Return on the check box") << "checkProcAuto" << int(Qt::Key_Return) << true;
    QTest::newRow("Esc in a text field") << "lbeHost" << int(Qt::Key_Escape) << false;
    QTest::newRow("Esc in the country list") << "lbeCOUNTRY" << int(Qt::Key_Escape) << false;
}

void TestSettingsDialog::enterSavesEscapeCancels()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(bool, saved);

    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);

    const int result = runModal(form, [&] {
        QVERIFY(form.btnGravar->isDefault());
        auto *target = form.findChild<QWidget *>(field);
        QVERIFY(target);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The text is set after the focus has moved, so the key goes to target and not to lbeUser.
        form.lbeUser->setText(QStringLiteral("operador"));
        QTest::keyClick(target, Qt::Key(key));
    });

    QCOMPARE(result, saved ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // The sandbox starts with no file, so the file exists only if the key saved.
    QCOMPARE(QFileInfo::exists(sandbox.path()), saved);
    // A key that did not save leaves the default user "admin" as the setting.
    QCOMPARE(form.getUSER(), saved ? QStringLiteral("operador") : QStringLiteral("admin"));
    QVERIFY(sandbox.errors.isEmpty());
}

// Closing without "Grabar" leaves the settings as they were: a password
// typed by mistake is not used by the next snapshot. Typing changes no
// setting, the file is never written, and the next opening shows the
// settings again, not what was typed.
void TestSettingsDialog::cancelKeepsTheSettings_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancelar") << false;
    QTest::newRow("close box") << true;
}

void TestSettingsDialog::cancelKeepsTheSettings()
{
    QFETCH(bool, closeBox);

    SettingsSandbox sandbox;
    const QByteArray original("[OLPR]\nPORCENTAGEM_ACERTO=86\n[CAMERA]\nHOST=127.0.0.1\nPORT=8080\n"
                              "PASS=secret\nAUTHTYPE=1\n");
    sandbox.writeFile(original);
    TFormConfigura form(nullptr);
    // Set after reading: what the dialog opens with, not the file's.
    form.setUSER(QStringLiteral("operador"));
    // Taken before the first opening; each run below must end with these same values.
    const Settings settings = form.settings();
    const QString address = form.getUrlCamera();

    // A second run shows that reopening shows the stored settings again and not what was typed in
    // the first run.
    for (int run = 0; run < 2; ++run) {
        const int result = runModal(form, [&] {
            QCOMPARE(form.lbePass->text(), QStringLiteral("secret"));
            QCOMPARE(form.lbeUser->text(), QStringLiteral("operador"));
            QVERIFY(!form.checkProcAuto->isChecked());
            // Each field's text is selected first, so the typed text replaces it rather than
            // adding to it.
            for (auto [field, typed] :
                 {std::pair{form.lbePass, "wrong"}, std::pair{form.lbeHost, "127.0.0.2"},
                  std::pair{form.lbePort, "9090"}, std::pair{form.lbeUser, "x"},
                  std::pair{form.lbePorcentagemAcerto, "50"}}) {
                field->selectAll();
                QTest::keyClicks(field, QString::fromLatin1(typed));
            }
            QTest::mouseClick(form.checkProcAuto, Qt::LeftButton);
            form.comboAuthentication->setCurrentIndex(0);
            QCOMPARE(form.lbePass->text(), QStringLiteral("wrong"));
            // The field shows what was typed, but the setting and the camera address keep the
            // stored values until "Grabar".
            QCOMPARE(form.getPASS(), QStringLiteral("secret"));
            QCOMPARE(form.getUrlCamera(), address);
            if (closeBox)
                QVERIFY(form.close());
            else
                form.btnCancelar->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(form.getPASS(), QStringLiteral("secret"));
        QCOMPARE(form.getUSER(), QStringLiteral("operador"));
        QCOMPARE(form.getHOST(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form.getPORT(), QStringLiteral("8080"));
        QCOMPARE(form.getPORCENTAGEM_ACERTO(), QStringLiteral("86"));
        QVERIFY(!form.getPROC_AUTOMATICO());
        QCOMPARE(form.getAUTHTYPE(), taDIGEST);
        QCOMPARE(form.getUrlCamera(), address);
        QCOMPARE(form.settings(), settings);
        // The file keeps its bytes, including PASS=secret and AUTHTYPE=1.
        QCOMPARE(sandbox.readFile(), original);
    }
    QVERIFY(sandbox.errors.isEmpty());
}

void TestSettingsDialog::grabarWritesAndCloses()
{
    SettingsSandbox sandbox;
    sandbox.writeFile("[CAMERA]\nHOST=127.0.0.1\n");
    TFormConfigura form(nullptr);

    const int result = runModal(form, [&] {
        form.lbePort->selectAll();
        QTest::keyClicks(form.lbePort, QStringLiteral("8081"));
        QTest::mouseClick(form.checkProcAuto, Qt::LeftButton);
        form.comboAuthentication->setFocus();
        // Two Down presses from "NINGUNA" must end on DIGEST, as the AUTHTYPE=1 check below
        // expects.
        QTest::keyClick(form.comboAuthentication, Qt::Key_Down);
        QTest::keyClick(form.comboAuthentication, Qt::Key_Down);
        QTest::mouseClick(form.btnGravar, Qt::LeftButton);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QVERIFY(sandbox.errors.isEmpty());
    // The settings are what was saved.
    QCOMPARE(form.getPORT(), QStringLiteral("8081"));
    QVERIFY(form.getPROC_AUTOMATICO());
    QCOMPARE(form.getAUTHTYPE(), taDIGEST);
    QCOMPARE(form.getHOST(), QStringLiteral("127.0.0.1"));
    const QByteArray saved = sandbox.readText();
    for (const char *line :
         {"\nHOST=127.0.0.1\n", "\nPORT=8081\n", "\nPROC_AUTOMATICO=1\n", "\nAUTHTYPE=1\n"})
        QVERIFY2(saved.contains(line), saved.constData());

    // A new dialog reads the file again, so this shows what was written and not values still held
    // in memory.
    TFormConfigura next(nullptr);
    QCOMPARE(next.getPORT(), QStringLiteral("8081"));
    QVERIFY(next.getPROC_AUTOMATICO());
    QCOMPARE(next.getAUTHTYPE(), taDIGEST);
    QCOMPARE(next.settings(), form.settings());
}

// Settings changed by code while the dialog is open show at once: a setter
// in its own field only, leaving what was typed into the others.
void TestSettingsDialog::settingsChangedWhileShown()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.lbeHost->setText(QStringLiteral("typed"));

    // Each setter writes its own field only. The host text typed above stays, while getHOST still
    // gives the stored default.
    form.setPORT(QStringLiteral("9"));
    form.setPROC_AUTOMATICO(true);
    QCOMPARE(form.lbePort->text(), QStringLiteral("9"));
    QVERIFY(form.checkProcAuto->isChecked());
    QCOMPARE(form.lbeHost->text(), QStringLiteral("typed"));
    QCOMPARE(form.getHOST(), QStringLiteral("192.168.1.108"));

    Settings settings = Settings::defaults();
    settings.host = QStringLiteral("10.0.0.9");
    settings.authentication = taDIGEST;
    // setSettings refills every field, the typed host included, and saves nothing.
    form.setSettings(settings);
    QCOMPARE(form.lbeHost->text(), QStringLiteral("10.0.0.9"));
    QCOMPARE(form.lbePort->text(), QStringLiteral("80"));
    QVERIFY(!form.checkProcAuto->isChecked());
    QCOMPARE(form.comboAuthentication->currentIndex(), 1);
    QCOMPARE(form.settings(), settings);
    QVERIFY(!QFileInfo::exists(sandbox.path()));
}

void TestSettingsDialog::digitsOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("threshold") << "lbePorcentagemAcerto";
    QTest::newRow("port") << "lbePort";
    QTest::newRow("channel") << "lbeChannel";
}

void TestSettingsDialog::digitsOnly()
{
    QFETCH(QString, field);

    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *edit = form.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->setFocus();

    edit->clear();
    // Every non-digit is dropped as it is typed: "1a2-3 b.4+" leaves "1234".
    QTest::keyClicks(edit, QStringLiteral("1a2-3 b.4+"));
    QCOMPARE(edit->text(), QStringLiteral("1234"));

    // Editing keys still work.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("23"));

    // Pasted text that holds anything but digits is refused.
    QApplication::clipboard()->setText(QStringLiteral("5x"));
    // A paste is taken whole or not at all. "5x" adds nothing, not even the 5.
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("23"));
    QApplication::clipboard()->setText(QStringLiteral("56"));
    // The cursor is still at the start after Home. end(false) moves it to the end without
    // selecting, so "56" is added after "23".
    edit->end(false);
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("2356"));

    // Text the system puts in is not restricted; typing into it still is.
    edit->setText(QStringLiteral("abc"));
    QCOMPARE(edit->text(), QStringLiteral("abc"));
    QTest::keyClicks(edit, QStringLiteral("x1"));
    QCOMPARE(edit->text(), QStringLiteral("abc1"));
}

void TestSettingsDialog::methodInUpperCase()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.lbeMetodo->setFocus();

    form.lbeMetodo->selectAll();
    QTest::keyClicks(form.lbeMetodo, QStringLiteral("post"));
    QCOMPARE(form.lbeMetodo->text(), QStringLiteral("POST"));

    // Typing over a selection replaces it, in upper case.
    form.lbeMetodo->setSelection(1, 2);
    QTest::keyClicks(form.lbeMetodo, QStringLiteral("u-"));
    // Sent as a key event with its text, because keyClicks cannot type ñ.
    QTest::sendKeyEvent(QTest::Click, form.lbeMetodo, Qt::Key_Ntilde, QString::fromUtf8("ñ"), Qt::NoModifier);
    QCOMPARE(form.lbeMetodo->text(), QString::fromUtf8("PU-ÑT"));

    // Only typing is converted.
    form.setMETHOD(QStringLiteral("get"));
    QCOMPARE(form.lbeMetodo->text(), QStringLiteral("get"));
    QCOMPARE(form.getMETHOD(), QStringLiteral("get"));
}

// The list shows the choice; it becomes the setting with "Grabar". None
// chosen, the default, shows as "NINGUNA".
void TestSettingsDialog::authenticationChoice()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // With no file the setting is -1, which the list shows as "NINGUNA".
    QCOMPARE(form.settings().authentication, -1);
    QCOMPARE(form.comboAuthentication->currentText(), QStringLiteral("NINGUNA"));
    QCOMPARE(form.getAUTHTYPE(), taNONE);

    form.comboAuthentication->setFocus();
    QTest::keyClick(form.comboAuthentication, Qt::Key_Down);
    QCOMPARE(form.comboAuthentication->currentText(), QStringLiteral("DIGEST"));
    // Choosing in the list does not change the setting or write the file until "Grabar".
    QCOMPARE(form.getAUTHTYPE(), taNONE);
    QVERIFY(!QFileInfo::exists(sandbox.path()));

    // The dialog was opened with show(), not exec; "Grabar" still saves it and hides it.
    form.btnGravar->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.getAUTHTYPE(), taDIGEST);
    QVERIFY2(sandbox.readText().contains("\nAUTHTYPE=1\n"), sandbox.readFile().constData());

    // Setting taNONE stores 0, not -1. Both show as "NINGUNA".
    form.setAUTHTYPE(taNONE);
    QCOMPARE(form.comboAuthentication->currentIndex(), 0);
    QCOMPARE(form.settings().authentication, 0);
}

void TestSettingsDialog::folderPicker_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder chosen") << "/srv/fotos/ocr" << false << "/srv/fotos/ocr";
    // An empty answer is a cancelled picker, and the field keeps "/previous".
    QTest::newRow("cancelled") << "" << false << "/previous";
    QTest::newRow("picker failed") << "" << true << "/previous";
}

void TestSettingsDialog::folderPicker()
{
    QFETCH(QString, answer);
    QFETCH(bool, fails);
    QFETCH(QString, expected);

    SettingsSandbox sandbox;
    const QByteArray original("[ARQUIVOS]\nLOCAL_IMAGEM=/previous\n");
    sandbox.writeFile(original);
    TFormConfigura form(nullptr);
    int calls = 0;
    QWidget *parent = nullptr;
    // Counts the calls and records the parent it was given. When fails is set it throws, as a
    // picker that cannot open would.
    PickerStub stub([&](QWidget *p) -> QString {
        ++calls;
        parent = p;
        if (fails)
            throw rtl::Error(QStringLiteral("no folder picker"));
        return answer;
    });

    const int result = runModal(form, [&] {
        form.bteCaminhoImagemButton->trigger();
        // A picker that fails or is cancelled must not close the dialog.
        QVERIFY(form.isVisible());
        QCOMPARE(form.bteCaminhoImagem->text(), expected);
        // The picked folder goes into the field only; the setting changes only with "Grabar".
        QCOMPARE(form.getLOCAL_IMAGEM(), QStringLiteral("/previous"));
        form.btnCancelar->click();
    });

    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(calls, 1);
    // The picker opens over the dialog itself.
    QCOMPARE(parent, &form);
    // Cancelled: the folder the settings had.
    QCOMPARE(form.getLOCAL_IMAGEM(), QStringLiteral("/previous"));
    QCOMPARE(sandbox.readFile(), original);
    // The picker's error reaches the sandbox once, with its message unchanged. A cancelled picker
    // reports nothing.
    QCOMPARE(sandbox.errors, fails ? QStringList{QStringLiteral("no folder picker")} : QStringList());
}

// The engine's countries, by code, named in Spanish where we know the name;
// a stored code the engine lacks shows as unknown, so that it is not lost
// silently.
void TestSettingsDialog::countryList_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("chosen");
    // Items are sorted by code and use the code as the file name spells it. The stored "PY"
    // matches "py", so index 2 is chosen.
    QTest::newRow("named, by code, case ignored")
        << utf8List({"py.patterns", "br.patterns", "ar.patterns"}) << "PY"
        << utf8List({"ar — Argentina", "br — Brasil", "py — Paraguay"}) << 2;
    // A code without a known name shows as the bare code.
    QTest::newRow("a code we cannot name")
        << utf8List({"py.patterns", "mx.patterns"}) << "mx" << utf8List({"mx", "py — Paraguay"}) << 0;
    // Only plain files named "<code>.patterns" with a non-empty code count. Other extensions,
    // ".bak" copies, folders and a bare ".patterns" are left out.
    QTest::newRow("other files and folders")
        << utf8List({"py.patterns", "notes.txt", "py.patterns.bak", "cl.patterns/", ".patterns"}) << "py"
        << utf8List({"py — Paraguay"}) << 0;
    // The unknown stored code is put first, in its stored case, ahead of the sorted known ones.
    QTest::newRow("stored code not in the list")
        << utf8List({"py.patterns", "br.patterns"}) << "XX"
        << utf8List({"XX — desconocido", "br — Brasil", "py — Paraguay"}) << 0;
    QTest::newRow("no plate formats") << QStringList() << "PY" << utf8List({"PY — desconocido"}) << 0;
}

void TestSettingsDialog::countryList()
{
    QFETCH(QStringList, files);
    QFETCH(QString, stored);
    QFETCH(QStringList, items);
    QFETCH(int, chosen);

    SettingsSandbox sandbox;
    RuntimeFolder runtime(files);
    sandbox.writeFile(engineSettings(stored, runtime.path()));
    TFormConfigura form(nullptr);

    QCOMPARE(itemsOf(form.lbeCOUNTRY), items);
    QCOMPARE(form.lbeCOUNTRY->currentIndex(), chosen);
    // Opening the dialog and choosing the list item must not change the stored code's case.
    QCOMPARE(form.getCOUNTRY(), stored);
    // Not editable, so only a code from the list can be chosen by typing.
    QVERIFY(!form.lbeCOUNTRY->isEditable());
}

// The code is saved as the engine's file names it, but a stored code that
// names the chosen country is kept as it was.
void TestSettingsDialog::countryKeepsItsStoredCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("unchanged") << "" << QByteArray("\nCOUNTRY=PY\n");
    QTest::newRow("chosen again") << "py" << QByteArray("\nCOUNTRY=PY\n");
    QTest::newRow("another country") << "br" << QByteArray("\nCOUNTRY=br\n");
}

void TestSettingsDialog::countryKeepsItsStoredCase()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);

    SettingsSandbox sandbox;
    RuntimeFolder runtime(utf8List({"py.patterns", "br.patterns"}));
    sandbox.writeFile(engineSettings(QStringLiteral("PY"), runtime.path()));
    TFormConfigura form(nullptr);

    const int result = runModal(form, [&] {
        // In a list that cannot be edited, typed keys choose the item by its first letters. An
        // empty text chooses nothing.
        QTest::keyClicks(form.lbeCOUNTRY, typed);
        QTest::mouseClick(form.btnGravar, Qt::LeftButton);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY2(sandbox.readFile().contains(saved), sandbox.readFile().constData());
    // "\nCOUNTRY=" is 9 characters, so mid(9) leaves "PY\n" or "br\n", and trimmed gives the code
    // that getCOUNTRY must return.
    QCOMPARE(form.getCOUNTRY(), QString::fromLatin1(saved.mid(9).trimmed()));
    QVERIFY(sandbox.errors.isEmpty());
}

// A code the engine has no formats for never loads: "Grabar" refuses it
// until a country of the list is chosen.
void TestSettingsDialog::unknownCountryRefused()
{
    SettingsSandbox sandbox;
    RuntimeFolder runtime(utf8List({"py.patterns"}));
    const QByteArray original = engineSettings(QStringLiteral("XX"), runtime.path());
    sandbox.writeFile(original);
    TFormConfigura form(nullptr);

    const int result = runModal(form, [&] {
        // Refused: the dialog stays open, one error is reported and the file is not written.
        QTest::mouseClick(form.btnGravar, Qt::LeftButton);
        QVERIFY(form.isVisible());
        QCOMPARE(sandbox.errors.size(), 1);
        QVERIFY2(sandbox.errors.constFirst().contains(QStringLiteral("Elija un país de la lista")),
                 qPrintable(sandbox.errors.constFirst()));
        QCOMPARE(sandbox.readFile(), original);

        QTest::keyClicks(form.lbeCOUNTRY, QStringLiteral("py"));
        QTest::mouseClick(form.btnGravar, Qt::LeftButton);
    });

    QCOMPARE(result, int(QDialog::Accepted));
    // The chosen code is saved as the file names it: "py", not "XX" and not "PY".
    QCOMPARE(form.getCOUNTRY(), QStringLiteral("py"));
    // Still the single error from the first try; the second "Grabar" reports nothing.
    QCOMPARE(sandbox.errors.size(), 1);
}

// Another engine folder typed in lists its countries, the choice kept;
// setCOUNTRY chooses in the list as it is.
void TestSettingsDialog::countriesFollowTheEngineFolder()
{
    SettingsSandbox sandbox;
    RuntimeFolder paraguay(utf8List({"py.patterns"}));
    RuntimeFolder region(utf8List({"py.patterns", "br.patterns", "uy.patterns"}));
    const QByteArray original = engineSettings(QStringLiteral("py"), paraguay.path());
    sandbox.writeFile(original);
    TFormConfigura form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    form.lbeRuntime_Dir->selectAll();
    // The list is rebuilt from the typed folder, and "py" stays chosen.
    QTest::keyClicks(form.lbeRuntime_Dir, region.path());
    QCOMPARE(itemsOf(form.lbeCOUNTRY), utf8List({"br — Brasil", "py — Paraguay", "uy — Uruguay"}));
    QCOMPARE(form.lbeCOUNTRY->currentText(), QString::fromUtf8("py — Paraguay"));

    form.setCOUNTRY(QStringLiteral("UY"));
    QCOMPARE(form.lbeCOUNTRY->currentText(), QString::fromUtf8("uy — Uruguay"));
    // setCOUNTRY keeps the code as it was given.
    QCOMPARE(form.getCOUNTRY(), QStringLiteral("UY"));

    // Back to a folder without it: shown as unknown, not replaced.
    form.lbeRuntime_Dir->setText(paraguay.path());
    QCOMPARE(form.lbeCOUNTRY->currentText(), QString::fromUtf8("uy — desconocido"));
    form.btnGravar->click();
    // A code missing from the folder is refused just as at opening: the dialog stays open, the
    // file is unchanged and one error is reported.
    QVERIFY(form.isVisible());
    QCOMPARE(sandbox.readFile(), original);
    QCOMPARE(sandbox.errors.size(), 1);
}

// Shown only while "Mostrar" is checked, hidden again at each opening.
void TestSettingsDialog::passwordHidden()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);

    // Run 0 leaves "Mostrar" checked when it cancels. Run 1 must still open with it unchecked and
    // the password hidden.
    for (int run = 0; run < 2; ++run) {
        runModal(form, [&] {
            QCOMPARE(form.lbePass->echoMode(), QLineEdit::Password);
            QVERIFY(!form.checkShowPass->isChecked());
            QTest::mouseClick(form.checkShowPass, Qt::LeftButton);
            QCOMPARE(form.lbePass->echoMode(), QLineEdit::Normal);
            // The default password shows once "Mostrar" is checked.
            QCOMPARE(form.lbePass->displayText(), QStringLiteral("rondq"));
            if (run == 0) {
                QTest::mouseClick(form.checkShowPass, Qt::LeftButton);
                QCOMPARE(form.lbePass->echoMode(), QLineEdit::Password);
                QTest::mouseClick(form.checkShowPass, Qt::LeftButton);
            }
            form.btnCancelar->click();
        });
    }
}

// A picture folder that does not exist would make every saved reading
// fail: "Grabar" offers to create it, or saves nothing.
void TestSettingsDialog::missingPictureFolder_data()
{
    QTest::addColumn<QString>("folder"); // within the sandbox
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("error");
    // "." is the sandbox folder itself, which exists, so no question is asked.
    QTest::newRow("exists") << "." << true << false << true << "";
    // A yes must create every missing folder above the last one.
    QTest::newRow("created, with the folders above") << "fotos/ocr/hoy" << true << true << true << "";
    // A no keeps the dialog open, so runModal closes it with kLeftOpen.
    QTest::newRow("not created") << "fotos" << false << true << false << "";
    // "blocker" is a file, so no folder can be made under it, and the error names it.
    QTest::newRow("cannot be created") << "blocker/fotos" << true << true << false << "blocker";
    // A file in place of the folder is refused without a question.
    QTest::newRow("a file") << "blocker" << true << false << false << "no es una carpeta";
}

void TestSettingsDialog::missingPictureFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, saved);
    QFETCH(QString, error);

    SettingsSandbox sandbox;
    QFile blocker(QDir(sandbox.folder()).filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // cleanPath turns "." into the sandbox folder itself, so the path matches the text the dialog
    // asks about.
    const QString path = QDir::cleanPath(QDir(sandbox.folder()).filePath(folder));
    TFormConfigura form(nullptr);
    QStringList questions;
    // A question put over any parent but the form counts as a no.
    QuestionStub stub([&](QWidget *parent, const QString &asked) {
        questions.append(asked);
        return parent == &form && answer;
    });

    const int result = runModal(form, [&] {
        form.bteCaminhoImagem->setText(path);
        QTest::mouseClick(form.btnGravar, Qt::LeftButton);
    });

    // At most one question, and it names the path.
    QCOMPARE(questions, asked ? QStringList{path} : QStringList());
    QCOMPARE(result, saved ? int(QDialog::Accepted) : kLeftOpen);
    QCOMPARE(QFileInfo::exists(sandbox.path()), saved);
    // When the save fails the path is not a folder: either it was not created or it is the blocker
    // file.
    QCOMPARE(QFileInfo(path).isDir(), saved);
    // The sandbox started with no file, so a refused save leaves the setting at its default.
    QCOMPARE(form.getLOCAL_IMAGEM(), saved ? path : Settings::defaults().pictureFolder);
    QCOMPARE(sandbox.errors.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QVERIFY2(sandbox.errors.constFirst().contains(error), qPrintable(sandbox.errors.constFirst()));
}

// QTEST_MAIN makes a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
