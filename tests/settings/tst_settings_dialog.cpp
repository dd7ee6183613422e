// The settings dialog as the operator meets it: shown modally, typed into,
// closed with "Grabar", "Cancelar", the close box or not at all.

#include "Error.h"
#include "settings/FormConfiguracao.h"
#include "SettingsSandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <utility>

namespace
{

// What runModal returns when the steps left the dialog open.
constexpr int kLeftOpen = 42;

// Shows the dialog with exec(), as the capture window does, runs the steps
// once it is up, and closes it if the steps did not. Returns exec's result.
int runModal(TFormConfigura &form, const std::function<void()> &steps)
{
    QTimer::singleShot(0, &form, [&] {
        if (QTest::qWaitForWindowExposed(&form))
            steps();
        if (form.isVisible())
            form.done(kLeftOpen);
    });
    return form.exec();
}

// Replaces the folder picker for one test.
class PickerStub
{
public:
    explicit PickerStub(TFormConfigura::FolderPicker picker)
        : m_previous(TFormConfigura::setFolderPicker(std::move(picker)))
    {
    }
    ~PickerStub() { TFormConfigura::setFolderPicker(m_previous); }

private:
    TFormConfigura::FolderPicker m_previous;
};

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensCentredWithGrabarFocused();
    void keyboardOrder();
    void enterAndEscapeCloseNothing();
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

private:
    QTemporaryDir m_nowhere;
};

void TestSettingsDialog::initTestCase()
{
    TFormConfigura::setSettingsFilePath(m_nowhere.filePath(QStringLiteral("missing/MORVASK_OCR.ini")));
}

void TestSettingsDialog::opensCentredWithGrabarFocused()
{
    SettingsSandbox sandbox;
    QWidget owner;
    owner.setGeometry(10, 10, 200, 150);
    owner.show();
    TFormConfigura form(&owner);

    runModal(form, [&] {
        QCOMPARE(form.windowTitle(), QString::fromUtf8("Configuración"));
        QCOMPARE(form.size(), QSize(529, 448));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.focusWidget(), form.btnGravar);
        const QPoint desktopCentre = form.screen()->availableGeometry().center();
        QVERIFY2((form.frameGeometry().center() - desktopCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre at %1,%2")
                                .arg(form.frameGeometry().center().x())
                                .arg(form.frameGeometry().center().y())));
    });
}

void TestSettingsDialog::keyboardOrder()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    const QList<QWidget *> expected = {
        form.btnCancelar,
        form.lbeCOUNTRY,
        form.lbeConfig_File,
        form.lbeRuntime_Dir,
        form.lbePorcentagemAcerto,
        form.checkProcAuto,
        form.lbeHost,
        form.lbePort,
        form.lbeUser,
        form.lbePass,
        form.lbeChannel,
        form.lbeMetodo,
        form.comboAuthentication,
        form.bteCaminhoImagem,
        form.bteHostPattern,
        form.btnGravar,
    };

    runModal(form, [&] {
        QTRY_COMPARE(QApplication::focusWidget(), form.btnGravar);
        QList<QWidget *> order;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget());
        }
        QCOMPARE(order, expected);
    });
}

void TestSettingsDialog::enterAndEscapeCloseNothing()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);

    const int result = runModal(form, [&] {
        QVERIFY(!form.btnGravar->isDefault() && !form.btnGravar->autoDefault());
        QVERIFY(!form.btnCancelar->isDefault() && !form.btnCancelar->autoDefault());
        QTRY_COMPARE(QApplication::focusWidget(), form.btnGravar);
        for (QWidget *target :
             {static_cast<QWidget *>(form.btnGravar), static_cast<QWidget *>(form.lbeHost)}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
            QTest::keyClick(target, Qt::Key_Escape);
            QVERIFY(form.isVisible());
        }
    });

    QCOMPARE(result, kLeftOpen);
    QVERIFY(!QFileInfo::exists(sandbox.path()));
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
    const Settings settings = form.settings();
    const QString address = form.getUrlCamera();

    for (int run = 0; run < 2; ++run) {
        const int result = runModal(form, [&] {
            QCOMPARE(form.lbePass->text(), QStringLiteral("secret"));
            QCOMPARE(form.lbeUser->text(), QStringLiteral("operador"));
            QVERIFY(!form.checkProcAuto->isChecked());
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
    const QByteArray saved = sandbox.readFile();
    for (const char *line :
         {"\nHOST=127.0.0.1\n", "\nPORT=8081\n", "\nPROC_AUTOMATICO=1\n", "\nAUTHTYPE=1\n"})
        QVERIFY2(saved.contains(line), saved.constData());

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

    form.setPORT(QStringLiteral("9"));
    form.setPROC_AUTOMATICO(true);
    QCOMPARE(form.lbePort->text(), QStringLiteral("9"));
    QVERIFY(form.checkProcAuto->isChecked());
    QCOMPARE(form.lbeHost->text(), QStringLiteral("typed"));
    QCOMPARE(form.getHOST(), QStringLiteral("192.168.1.108"));

    Settings settings = Settings::defaults();
    settings.host = QStringLiteral("10.0.0.9");
    settings.authentication = taDIGEST;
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
    QTest::keyClicks(edit, QStringLiteral("1a2-3 b.4+"));
    QCOMPARE(edit->text(), QStringLiteral("1234"));

    // Editing keys still work.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("23"));

    // Pasted text that holds anything but digits is refused.
    QApplication::clipboard()->setText(QStringLiteral("5x"));
    edit->paste();
    QCOMPARE(edit->text(), QStringLiteral("23"));
    QApplication::clipboard()->setText(QStringLiteral("56"));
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
    QTest::sendKeyEvent(QTest::Click, form.lbeMetodo, Qt::Key_Ntilde, QString::fromUtf8("ñ"), Qt::NoModifier);
    QCOMPARE(form.lbeMetodo->text(), QString::fromUtf8("PU-ÑT"));

    // Only typing is converted.
    form.setMETHOD(QStringLiteral("get"));
    QCOMPARE(form.lbeMetodo->text(), QStringLiteral("get"));
    QCOMPARE(form.getMETHOD(), QStringLiteral("get"));
}

// The list shows the choice; it becomes the setting with "Grabar".
void TestSettingsDialog::authenticationChoice()
{
    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.comboAuthentication->currentIndex(), -1);
    QCOMPARE(form.getAUTHTYPE(), taNONE);

    form.comboAuthentication->setFocus();
    QTest::keyClick(form.comboAuthentication, Qt::Key_Down);
    QCOMPARE(form.comboAuthentication->currentText(), QString::fromUtf8("NINGÚN"));
    QCOMPARE(form.getAUTHTYPE(), taNONE);
    QTest::keyClick(form.comboAuthentication, Qt::Key_Down);
    QCOMPARE(form.comboAuthentication->currentText(), QStringLiteral("DIGEST AUTH"));
    QCOMPARE(form.getAUTHTYPE(), taNONE);
    QVERIFY(!QFileInfo::exists(sandbox.path()));

    form.btnGravar->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.getAUTHTYPE(), taDIGEST);
    QVERIFY2(sandbox.readFile().contains("\nAUTHTYPE=1\n"), sandbox.readFile().constData());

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
    PickerStub stub([&](QWidget *p) -> QString {
        ++calls;
        parent = p;
        if (fails)
            throw rtl::Error(QStringLiteral("no folder picker"));
        return answer;
    });

    const int result = runModal(form, [&] {
        form.bteCaminhoImagemButton->trigger();
        QVERIFY(form.isVisible());
        QCOMPARE(form.bteCaminhoImagem->text(), expected);
        QCOMPARE(form.getLOCAL_IMAGEM(), QStringLiteral("/previous"));
        form.btnCancelar->click();
    });

    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(calls, 1);
    QCOMPARE(parent, &form);
    // Cancelled: the folder the settings had.
    QCOMPARE(form.getLOCAL_IMAGEM(), QStringLiteral("/previous"));
    QCOMPARE(sandbox.readFile(), original);
    QCOMPARE(sandbox.errors, fails ? QStringList{QStringLiteral("no folder picker")} : QStringList());
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
