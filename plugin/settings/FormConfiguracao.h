#pragma once

#include "settings/Settings.h"
#include "settings/StrUriParams.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui
{
class TFormConfigura;
}

// The settings dialog, holding the settings it edits as a value. The fields
// show that value whenever the dialog is shown; "Grabar" (or Enter) saves
// what they hold and makes it the value, "Cancelar" (Esc, the close box)
// leaves the value as it was. The getters and setters read and change the
// value; a setter also puts its setting into the field.
class TFormConfigura : public QDialog
{
    Q_OBJECT

public:
    // Starts from the defaults, then reads the settings file; a file that
    // cannot be read is reported and the defaults stay.
    explicit TFormConfigura(QWidget *owner);
    ~TFormConfigura() override;

    const Settings &settings() const { return m_settings; }
    // Takes the value; the fields show it.
    void setSettings(const Settings &settings);

    // The country code as stored; the list shows the engine's countries
    // (CountryList) and a code that is not among them as unknown.
    QString getCOUNTRY() const;
    void setCOUNTRY(const QString &AValue);
    QString getCONFIG_FILE() const;
    void setCONFIG_FILE(const QString &AValue);
    QString getRUNTIME_DIR() const;
    void setRUNTIME_DIR(const QString &AValue);
    QString getPORCENTAGEM_ACERTO() const;
    void setPORCENTAGEM_ACERTO(const QString &AValue);
    bool getPROC_AUTOMATICO() const;
    void setPROC_AUTOMATICO(bool AValue);
    QString getHOST() const;
    void setHOST(const QString &AValue);
    QString getPORT() const;
    void setPORT(const QString &AValue);
    QString getUSER() const;
    void setUSER(const QString &AValue);
    QString getPASS() const;
    void setPASS(const QString &AValue);
    QString getCHANNEL() const;
    void setCHANNEL(const QString &AValue);
    QString getMETHOD() const;
    void setMETHOD(const QString &AValue);
    // The position of the chosen item: "NINGUNA" is taNONE, "DIGEST"
    // taDIGEST. None chosen (the default) reads as taNONE and shows as
    // "NINGUNA".
    TAuthentication_Type getAUTHTYPE() const;
    // A position that names no item means none chosen.
    void setAUTHTYPE(TAuthentication_Type AValue);
    QString getHOST_PATTERN() const;
    void setHOST_PATTERN(const QString &AValue);
    QString getLOCAL_IMAGEM() const;
    void setLOCAL_IMAGEM(const QString &AValue);

    // Settings::cameraAddress of the value.
    QString getUrlCamera() const;

    // Takes Settings::read() as the value. Throws rtl::Error when the file
    // exists but cannot be read; the value then stays.
    void readConfig();
    // Saves what the fields hold (Settings::write), makes it the value and
    // closes the dialog. On failure throws rtl::Error naming the file and the
    // reason; the dialog stays open, the value unchanged. "Grabar" (and
    // Enter) first refuses a country that is not in the list, and offers to
    // create a picture folder that does not exist, with the folders above it
    // (see setFolderQuestion); declined, nothing is saved.
    void writeConfig();

    // The file "Grabar" saves (SettingsFiles::userFile). Tests point it at a
    // file of their own before they build a holder; an empty path restores
    // the product's.
    static QString settingsFilePath();
    static void setSettingsFilePath(const QString &path);

    // The folder picker: returns the chosen folder, or an empty text when the
    // operator cancels. Replaceable so that tests need no modal file dialog;
    // an empty function restores the platform's picker. Returns the previous.
    using FolderPicker = std::function<QString(QWidget *parent)>;
    static FolderPicker setFolderPicker(FolderPicker picker);

    // Asks whether to create the missing picture folder; true to create it.
    // Replaceable like the folder picker; an empty function restores the
    // message box ("Crear carpeta" / "Cancelar"). Returns the previous.
    using FolderQuestion = std::function<bool(QWidget *parent, const QString &folder)>;
    static FolderQuestion setFolderQuestion(FolderQuestion question);

    QGroupBox *cxGroupBox1 = nullptr;
    QLineEdit *bteCaminhoImagem = nullptr;
    QAction *bteCaminhoImagemButton = nullptr; // the field's open-folder button
    QGroupBox *cxGroupBox2 = nullptr;
    QLineEdit *bteHostPattern = nullptr;
    QGroupBox *gbOCR = nullptr;
    QComboBox *lbeCOUNTRY = nullptr; // the engine's countries
    QLineEdit *lbeConfig_File = nullptr;
    QLineEdit *lbeRuntime_Dir = nullptr;
    QLineEdit *lbePorcentagemAcerto = nullptr;
    QCheckBox *checkProcAuto = nullptr;
    QGroupBox *gbCamera = nullptr;
    QLineEdit *lbeHost = nullptr;
    QLineEdit *lbePort = nullptr;
    QLineEdit *lbeUser = nullptr;
    QLineEdit *lbePass = nullptr;
    QCheckBox *checkShowPass = nullptr; // shows the password in clear while checked
    QLineEdit *lbeChannel = nullptr;
    QLineEdit *lbeMetodo = nullptr;
    QLabel *cxLabel1 = nullptr;
    QComboBox *comboAuthentication = nullptr;
    QPushButton *btnGravar = nullptr;
    QPushButton *btnCancelar = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void btnGravarClick();
    void btnCancelarClick();
    void bteCaminhoImagemPropertiesButtonClick(int AButtonIndex);

    // The settings as the fields hold them.
    Settings fieldSettings() const;
    // Puts the value into every field.
    void showSettings();
    // Changes one text setting of the value and its field.
    void changeText(QString Settings::*member, const QString &value);
    // Fills the country list from the runtime folder field, selecting code.
    void showCountry(const QString &code);
    // What "Grabar" checks before it saves: raises rtl::Error saying what to
    // do; false when the operator declines to create the picture folder.
    bool checkFields(const Settings &edited);
    void wireFields();

    std::unique_ptr<Ui::TFormConfigura> ui;
    Settings m_settings;
};

// The holder of the most recently created capture window; that window sets
// and clears it.
extern TFormConfigura *FormConfigura;
