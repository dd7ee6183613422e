#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class IniFile;

namespace Ui
{
class TFormConfigura;
}

enum TAuthentication_Type : std::uint8_t { taNONE = 0, taDIGEST = 1 };

// The settings holder and, at the same time, the settings dialog. The dialog's
// fields are the only storage of the live settings: a getter returns what its
// field holds at that moment and typing changes the setting at once, but
// "Cancelar" (or the close box) puts back what the fields held when the
// dialog opened. The ini file is read once, when the holder is built, and
// written only by "Grabar".
class TFormConfigura : public QDialog
{
    Q_OBJECT

public:
    // Closing without "Grabar": the fields as the dialog opened with them.
    void reject() override;

    // Fills the fields with their defaults, then reads the settings file.
    explicit TFormConfigura(QWidget *owner);
    ~TFormConfigura() override;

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
    // The position of the selected item: "NINGÚN" is taNONE, "DIGEST AUTH"
    // taDIGEST. No item selected (the state at start) reads as taNONE.
    TAuthentication_Type getAUTHTYPE() const;
    // Selects the item at the value's position; a position that names no item
    // leaves the list without a selection.
    void setAUTHTYPE(TAuthentication_Type AValue);
    QString getHOST_PATTERN() const;
    void setHOST_PATTERN(const QString &AValue);
    QString getLOCAL_IMAGEM() const;
    void setLOCAL_IMAGEM(const QString &AValue);

    // The camera snapshot address: the address template with the current
    // camera settings put in for its placeholders.
    QString getUrlCamera() const;

    // Reads all fourteen keys into the fields from the operator's file, or
    // while there is none from the machine-wide one (see SettingsFiles);
    // what the file lacks keeps the field's current content. Throws
    // rtl::Error when the file exists but cannot be read.
    void readConfig();
    // Saves all fourteen keys into the operator's file (creating its folders
    // and the file, private to the operator, where missing), then closes the
    // dialog. On failure throws rtl::Error naming the file and the reason;
    // the dialog stays open.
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

    QGroupBox *cxGroupBox1 = nullptr;
    QLineEdit *bteCaminhoImagem = nullptr;
    QAction *bteCaminhoImagemButton = nullptr; // the field's open-folder button
    QGroupBox *cxGroupBox2 = nullptr;
    QLineEdit *bteHostPattern = nullptr;
    QGroupBox *gbOCR = nullptr;
    QLineEdit *lbeCOUNTRY = nullptr;
    QLineEdit *lbeConfig_File = nullptr;
    QLineEdit *lbeRuntime_Dir = nullptr;
    QLineEdit *lbePorcentagemAcerto = nullptr;
    QCheckBox *checkProcAuto = nullptr;
    QGroupBox *gbCamera = nullptr;
    QLineEdit *lbeHost = nullptr;
    QLineEdit *lbePort = nullptr;
    QLineEdit *lbeUser = nullptr;
    QLineEdit *lbePass = nullptr;
    QLineEdit *lbeChannel = nullptr;
    QLineEdit *lbeMetodo = nullptr;
    QLabel *cxLabel1 = nullptr;
    QComboBox *comboAuthentication = nullptr;
    QPushButton *btnGravar = nullptr;
    QPushButton *btnCancelar = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setDefaults();
    void FormCreate();
    void FormDestroy();
    void openIniFile();
    void loadIniFile();
    void btnGravarClick();
    void btnCancelarClick();
    void bteCaminhoImagemPropertiesButtonClick(int AButtonIndex);

    // What the fields hold, in the order of the settings table.
    struct FieldValues {
        QStringList texts;
        bool automatic = false;
        int authentication = -1;
    };
    FieldValues fieldValues() const;
    void setFieldValues(const FieldValues &values);

    std::unique_ptr<Ui::TFormConfigura> ui;
    std::unique_ptr<IniFile> fIniFile;
    FieldValues m_opened; // the fields as the dialog opened
};

// The holder of the most recently created capture window; that window sets
// and clears it.
extern TFormConfigura *FormConfigura;

// A single-use text builder for the camera address: created by builder(),
// changed by paramValue(), handed back and destroyed by toString().
class TStrUriParams
{
public:
    static TStrUriParams *builder(const QString &base);
    // Replaces every occurrence of param, compared without regard to case, by
    // value; an inserted value is not searched again. Returns this object.
    TStrUriParams *paramValue(const QString &param, const QString &value);
    // Returns the text and deletes this object, which must not be used after.
    QString toString();

    QString base;

private:
    explicit TStrUriParams(QString ABase);
};
