#include "settings/FormConfiguracao.h"

#include "Error.h"
#include "ErrorReport.h"
#include "settings/IniFile.h"
#include "settings/PictureFolder.h"
#include "settings/SettingsFiles.h"
#include "SettingsLocation.h"
#include "ui_FormConfiguracao.h"
#include "WindowFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <utility>

#ifndef Q_OS_WIN
#include <dlfcn.h>

#include <cstring>
#endif

TFormConfigura *FormConfigura = nullptr;

namespace
{

// The fourteen settings in the order in which the file is read and written
// (a new file gets its sections and keys in this order), each with its
// default. Text settings name their field; the check box and the list are
// handled by kind, their defaults written as the file holds them.
enum class Kind { Text, Boolean, Position };

// The platform folder a default lies in, if any.
enum class Folder { None, Engine, Pictures };

struct Setting {
    const char *section;
    const char *key;
    Kind kind;
    QLineEdit *TFormConfigura::*field;
    Folder folder;
    const char *defaultValue; // within the folder, when there is one
};

constexpr Setting kSettings[] = {
    {"OLPR", "COUNTRY", Kind::Text, &TFormConfigura::lbeCOUNTRY, Folder::None, "PY"},
    {"OLPR", "CONFIG_FILE", Kind::Text, &TFormConfigura::lbeConfig_File, Folder::Engine, "openalpr.conf"},
    {"OLPR", "RUNTIME_DIR", Kind::Text, &TFormConfigura::lbeRuntime_Dir, Folder::Engine, "runtime_data"},
    {"OLPR", "PORCENTAGEM_ACERTO", Kind::Text, &TFormConfigura::lbePorcentagemAcerto, Folder::None, "86"},
    {"OLPR", "PROC_AUTOMATICO", Kind::Boolean, nullptr, Folder::None, "0"},
    {"CAMERA", "HOST", Kind::Text, &TFormConfigura::lbeHost, Folder::None, "192.168.1.108"},
    {"CAMERA", "PORT", Kind::Text, &TFormConfigura::lbePort, Folder::None, "80"},
    {"CAMERA", "USER", Kind::Text, &TFormConfigura::lbeUser, Folder::None, "admin"},
    {"CAMERA", "PASS", Kind::Text, &TFormConfigura::lbePass, Folder::None, "rondq"},
    {"CAMERA", "CHANNEL", Kind::Text, &TFormConfigura::lbeChannel, Folder::None, "0"},
    {"CAMERA", "METHOD", Kind::Text, &TFormConfigura::lbeMetodo, Folder::None, "GET"},
    {"CAMERA", "AUTHTYPE", Kind::Position, nullptr, Folder::None, "-1"}, // no item selected
    {"CAMERA", "HOST_PATTERN", Kind::Text, &TFormConfigura::bteHostPattern, Folder::None,
     "http://{host}:{port}/cgi-bin/snapshot.cgi"},
    {"ARQUIVOS", "LOCAL_IMAGEM", Kind::Text, &TFormConfigura::bteCaminhoImagem, Folder::Pictures, ""},
};

#ifndef Q_OS_WIN
// The folder of the file that holds this code: the plug-in, or a program
// that links the settings in directly.
QString moduleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&moduleFolder), &info) != 0 && info.dli_fname &&
        std::strchr(info.dli_fname, '/'))
        return QDir::cleanPath(QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath());
    // The main program is reported by the name it was started with, which
    // may hold no folder at all.
    return QCoreApplication::applicationDirPath();
}
#endif

// Where the engine's files and the pictures are: the only platform
// difference in the defaults. Elsewhere than on Windows the engine's files
// lie beside the plug-in.
struct PlatformFolders {
    QString engine;
    QString pictures;
};

PlatformFolders platformFolders()
{
#ifdef Q_OS_WIN
    const QString engine = QStringLiteral("C:\\Program Files\\MORVASK\\PLUGINS\\OCR");
#else
    const QString engine = moduleFolder();
#endif
    return {engine, PictureFolder::defaultPath()};
}

// A default in a folder that names nothing more is the folder itself.
QString defaultOf(const Setting &setting, const PlatformFolders &folders)
{
    const QString value = QString::fromUtf8(setting.defaultValue);
    if (setting.folder == Folder::None)
        return value;
    const QString &folder = setting.folder == Folder::Engine ? folders.engine : folders.pictures;
    return value.isEmpty() ? folder : folder + QDir::separator() + value;
}

QString runFolderDialog(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Seleccionar Carpeta"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Selecionar Carpeta"));
    dialog.setSidebarUrls({});
#ifdef Q_OS_WIN
    dialog.setDirectory(QStringLiteral("C:\\"));
    dialog.selectFile(QStringLiteral("C:\\MORVASK"));
#else
    dialog.setDirectory(QDir::rootPath());
#endif
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

TFormConfigura::FolderPicker &folderPickerStore()
{
    static TFormConfigura::FolderPicker picker;
    return picker;
}

// Restricts or converts what the operator types into a field. Only key
// presses that produce printable text are touched, so editing keys and
// shortcuts work as usual, and text that code puts into the field passes as
// it is.
class TypingFilter final : public QObject
{
public:
    enum class Mode { DigitsOnly, UpperCase };

    TypingFilter(QLineEdit *field, Mode mode) : QObject(field), m_field(field), m_mode(mode)
    {
        field->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_field || event->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
            return false;
        if (m_mode == Mode::DigitsOnly)
            return !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const QString upper = text.toUpper();
        if (upper == text)
            return false;
        if (!m_field->isReadOnly())
            m_field->insert(upper);
        return true;
    }

private:
    QLineEdit *m_field;
    Mode m_mode;
};

void restrictToDigits(QLineEdit *field)
{
    new TypingFilter(field, TypingFilter::Mode::DigitsOnly);
    // Refuses pasted or dropped text that would add anything but digits.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
}

} // namespace

TFormConfigura::TFormConfigura(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TFormConfigura>())
{
    ui->setupUi(this);
    cxGroupBox1 = ui->cxGroupBox1;
    bteCaminhoImagem = ui->bteCaminhoImagem;
    cxGroupBox2 = ui->cxGroupBox2;
    bteHostPattern = ui->bteHostPattern;
    gbOCR = ui->gbOCR;
    lbeCOUNTRY = ui->lbeCOUNTRY;
    lbeConfig_File = ui->lbeConfig_File;
    lbeRuntime_Dir = ui->lbeRuntime_Dir;
    lbePorcentagemAcerto = ui->lbePorcentagemAcerto;
    checkProcAuto = ui->checkProcAuto;
    gbCamera = ui->gbCamera;
    lbeHost = ui->lbeHost;
    lbePort = ui->lbePort;
    lbeUser = ui->lbeUser;
    lbePass = ui->lbePass;
    lbeChannel = ui->lbeChannel;
    lbeMetodo = ui->lbeMetodo;
    cxLabel1 = ui->cxLabel1;
    comboAuthentication = ui->comboAuthentication;
    btnGravar = ui->btnGravar;
    btnCancelar = ui->btnCancelar;

    // Fixed single border, close box and system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(529, 448);
    setFont(rtl::windowFont(rtl::kWindowTextPixels));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    // Tahoma fits the check box's caption in its 150 pixels; a wider
    // substitute font widens the box leftwards, its right edge staying flush
    // with the fields.
    const QRect box = checkProcAuto->geometry();
    const int boxWidth = std::max(box.width(), checkProcAuto->sizeHint().width());
    checkProcAuto->setGeometry(box.x() + box.width() - boxWidth, box.y(), boxWidth, box.height());

    bteCaminhoImagemButton = bteCaminhoImagem->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                         QLineEdit::TrailingPosition);
    connect(bteCaminhoImagemButton, &QAction::triggered, this,
            [this] { bteCaminhoImagemPropertiesButtonClick(0); });

    restrictToDigits(lbePorcentagemAcerto);
    restrictToDigits(lbePort);
    restrictToDigits(lbeChannel);
    new TypingFilter(lbeMetodo, TypingFilter::Mode::UpperCase);

    connect(btnGravar, &QPushButton::clicked, this, &TFormConfigura::btnGravarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TFormConfigura::btnCancelarClick);
    btnGravar->setFocus();

    setDefaults();
    FormCreate();
}

TFormConfigura::~TFormConfigura()
{
    FormDestroy();
}

void TFormConfigura::setDefaults()
{
    const PlatformFolders folders = platformFolders();
    for (const Setting &setting : kSettings) {
        const QString value = defaultOf(setting, folders);
        switch (setting.kind) {
        case Kind::Text:
            (this->*setting.field)->setText(value);
            break;
        case Kind::Boolean:
            checkProcAuto->setChecked(value.toInt() != 0);
            break;
        case Kind::Position:
            comboAuthentication->setCurrentIndex(value.toInt());
            break;
        }
    }
}

void TFormConfigura::FormCreate()
{
    openIniFile();
    // A file that cannot be read must not stop the capture window from
    // opening: the operator is told, and the defaults stay in use.
    try {
        readConfig();
    } catch (const std::exception &e) {
        rtl::reportError(rtl::errorText(e) +
                         QStringLiteral("\nSe usa la configuración predeterminada: revise el archivo o "
                                        "grabe la configuración (F12)."));
    }
}

void TFormConfigura::FormDestroy()
{
    fIniFile.reset();
    if (FormConfigura == this)
        FormConfigura = nullptr;
}

void TFormConfigura::openIniFile()
{
    fIniFile = std::make_unique<IniFile>(settingsFilePath());
}

// The user's file as it is now, or while there is none, the machine-wide
// preset: a save then keeps what the administrator put there.
void TFormConfigura::loadIniFile()
{
    const QString source = SettingsFiles::fileToRead();
    if (source == fIniFile->fileName()) {
        fIniFile->load();
        return;
    }
    IniFile preset(source);
    preset.load();
    fIniFile->setContent(preset.content());
}

void TFormConfigura::readConfig()
{
    loadIniFile();
    for (const Setting &setting : kSettings) {
        const QString section = QString::fromLatin1(setting.section);
        const QString key = QString::fromLatin1(setting.key);
        switch (setting.kind) {
        case Kind::Text: {
            QLineEdit *field = this->*setting.field;
            field->setText(fIniFile->readString(section, key, field->text()));
            break;
        }
        case Kind::Boolean:
            checkProcAuto->setChecked(fIniFile->readBool(section, key, checkProcAuto->isChecked()));
            break;
        case Kind::Position:
            comboAuthentication->setCurrentIndex(
                fIniFile->readInteger(section, key, comboAuthentication->currentIndex()));
            break;
        }
    }
}

void TFormConfigura::writeConfig()
{
    // All keys go into the file as it is now, in memory, and the file is then
    // written whole (in one step where its folder allows, see FileStore).
    const QString notSaved = QStringLiteral("No se grabó la configuración. ");
    try {
        loadIniFile();
    } catch (const rtl::Error &e) {
        // A machine-wide preset that cannot be read is never written: the
        // operator's new file then holds the dialog's values alone.
        if (SettingsFiles::fileToRead() == fIniFile->fileName())
            throw rtl::Error(notSaved + e.message());
        fIniFile->setContent(QByteArray());
    }
    for (const Setting &setting : kSettings) {
        const QString section = QString::fromLatin1(setting.section);
        const QString key = QString::fromLatin1(setting.key);
        switch (setting.kind) {
        case Kind::Text:
            fIniFile->writeString(section, key, (this->*setting.field)->text());
            break;
        case Kind::Boolean:
            fIniFile->writeBool(section, key, getPROC_AUTOMATICO());
            break;
        case Kind::Position:
            // An empty selection is saved as "NINGÚN", which is what it means.
            fIniFile->writeInteger(section, key, getAUTHTYPE());
            break;
        }
    }
    try {
        SettingsFiles::createUserFolder();
        fIniFile->save();
    } catch (const rtl::Error &e) {
        throw rtl::Error(notSaved + e.message());
    }
    accept();
}

QString TFormConfigura::settingsFilePath()
{
    return SettingsFiles::userFile();
}

// The override lives in the shared runtime, so that it is one per process:
// tests that load the real plug-in file reach it too.
void TFormConfigura::setSettingsFilePath(const QString &path)
{
    rtl::setSettingsFileOverride(path);
}

TFormConfigura::FolderPicker TFormConfigura::setFolderPicker(FolderPicker picker)
{
    return std::exchange(folderPickerStore(), std::move(picker));
}

void TFormConfigura::btnGravarClick()
{
    rtl::guarded([this] { writeConfig(); });
}

void TFormConfigura::btnCancelarClick()
{
    rtl::guarded([this] { reject(); });
}

void TFormConfigura::bteCaminhoImagemPropertiesButtonClick(int AButtonIndex)
{
    Q_UNUSED(AButtonIndex); // the field has one button
    rtl::guarded([this] {
        const FolderPicker &picker = folderPickerStore();
        const QString folder = picker ? picker(this) : runFolderDialog(this);
        if (!folder.isEmpty())
            bteCaminhoImagem->setText(folder);
    });
}

void TFormConfigura::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the cancel button: Escape closes nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

TFormConfigura::FieldValues TFormConfigura::fieldValues() const
{
    FieldValues values;
    for (const Setting &setting : kSettings) {
        if (setting.kind == Kind::Text)
            values.texts << (this->*setting.field)->text();
    }
    values.automatic = checkProcAuto->isChecked();
    values.authentication = comboAuthentication->currentIndex();
    return values;
}

void TFormConfigura::setFieldValues(const FieldValues &values)
{
    qsizetype next = 0;
    for (const Setting &setting : kSettings) {
        if (setting.kind == Kind::Text && next < values.texts.size())
            (this->*setting.field)->setText(values.texts.at(next++));
    }
    checkProcAuto->setChecked(values.automatic);
    comboAuthentication->setCurrentIndex(values.authentication);
}

void TFormConfigura::reject()
{
    if (isVisible())
        setFieldValues(m_opened);
    QDialog::reject();
}

void TFormConfigura::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        m_opened = fieldValues();
        // Centred on the desktop, not on the owner.
        const QScreen *desktop = parentWidget() ? parentWidget()->screen() : screen();
        if (desktop) {
            QRect frame = frameGeometry();
            frame.moveCenter(desktop->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}
