/*
 * Builds and runs the settings dialog. The constructor takes the generated form's widgets into
 * public pointers, installs typing filters, shows the defaults and then reads the settings file.
 * The kTextFields table pairs each text setting with its line edit, so showSettings, fieldSettings
 * and changeText copy values both ways through member pointers; the country list, check box and
 * authentication list are handled one by one. "Grabar" runs checkFields, which may create the
 * picture folder, and then writeConfig, which saves, adopts the edited value and closes. The
 * folder picker and folder question are process-wide replaceable functions; when empty, the file
 * dialog and the message box are used.
 */
#include "settings/FormConfiguracao.h"

#include "Error.h"
#include "ErrorReport.h"
#include "settings/CountryList.h"
#include "settings/FileStore.h"
#include "settings/PictureFolder.h"
#include "settings/SettingsFiles.h"
#include "SettingsLocation.h"
#include "ui_FormConfiguracao.h"
#include "WindowFont.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <utility>

// FormDestroy clears this only while it still points at the dialog being destroyed, so destroying
// an older dialog leaves a newer one's pointer in place.
TFormConfigura *FormConfigura = nullptr;

namespace
{

// The width the dialog has always had.
constexpr int kWidth = 529;

// Which field shows which text setting.
struct TextField {
    // The setting in Settings that a row copies.
    QString Settings::*value;
    // The dialog's public field pointer that shows that setting.
    QLineEdit *TFormConfigura::*field;
};

// showSettings, fieldSettings and changeText all walk these rows, so a text setting with a row
// here is shown, read back and set with no further code.
constexpr TextField kTextFields[] = {
    {&Settings::configFile, &TFormConfigura::lbeConfig_File},
    {&Settings::runtimeDir, &TFormConfigura::lbeRuntime_Dir},
    {&Settings::threshold, &TFormConfigura::lbePorcentagemAcerto},
    {&Settings::host, &TFormConfigura::lbeHost},
    {&Settings::port, &TFormConfigura::lbePort},
    {&Settings::user, &TFormConfigura::lbeUser},
    {&Settings::password, &TFormConfigura::lbePass},
    {&Settings::channel, &TFormConfigura::lbeChannel},
    {&Settings::method, &TFormConfigura::lbeMetodo},
    {&Settings::hostPattern, &TFormConfigura::bteHostPattern},
    {&Settings::pictureFolder, &TFormConfigura::bteCaminhoImagem},
};

// Returns the chosen folder with native separators, or an empty text when the operator cancels or
// nothing is selected; the caller then leaves the field alone.
QString runFolderDialog(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Seleccionar Carpeta"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Selecionar Carpeta"));
    // With no sidebar places, the operator browses only from the start folder set below.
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

// A function-local static, so it exists on first use; an empty function means runFolderDialog is
// used.
TFormConfigura::FolderPicker &folderPickerStore()
{
    static TFormConfigura::FolderPicker picker;
    return picker;
}

bool askToCreateFolder(QWidget *parent, const QString &folder)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Configuración"),
                    QStringLiteral("La carpeta de imágenes no existe:\n%1\n\n¿Desea crearla?")
                        .arg(QDir::toNativeSeparators(folder)),
                    QMessageBox::NoButton, parent);
    QPushButton *create = box.addButton(QStringLiteral("Crear carpeta"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // Enter creates the folder and Esc counts as "Cancelar", so only "Crear carpeta" returns true.
    box.setDefaultButton(create);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == create;
}

// Kept like the folder picker; when empty, checkFields asks with askToCreateFolder.
TFormConfigura::FolderQuestion &folderQuestionStore()
{
    static TFormConfigura::FolderQuestion question;
    return question;
}

// The authentication list shows "NINGUNA" also when none was chosen.
int authenticationItem(int position)
{
    // For example taDIGEST shows as the DIGEST item, while taNONE, -1 or any other position shows
    // as "NINGUNA".
    return position == taDIGEST ? int(taDIGEST) : int(taNONE);
}

// Restricts or converts what the operator types into a field. Only key
// presses that produce printable text are touched, so editing keys and
// shortcuts work as usual, and text that code puts into the field passes as
// it is.
class TypingFilter final : public QObject
{
public:
    enum class Mode { DigitsOnly, UpperCase };

    // Parented to the field, so the filter is deleted along with it.
    TypingFilter(QLineEdit *field, Mode mode) : QObject(field), m_field(field), m_mode(mode)
    {
        field->installEventFilter(this);
    }

    // Returning true swallows the key press; false lets the field handle it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_field || event->type() != QEvent::KeyPress)
            return false;
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Keys with no text or with control characters, such as Backspace or Ctrl shortcuts, pass
        // untouched.
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
            return false;
        if (m_mode == Mode::DigitsOnly)
            return !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const QString upper = text.toUpper();
        // Text that is already upper case, such as "A" or "1", passes unchanged.
        if (upper == text)
            return false;
        // "a" becomes "A" inserted at the cursor, and the lower-case press is swallowed. In a
        // read-only field it is just swallowed.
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
    // The UI must exist before the pointers below are copied, and those pointers must be set
    // before wireFields and setSettings use them.
    ui->setupUi(this);
    // Each widget is copied from ui into a public member of the same name, so code outside the
    // dialog reaches it without the generated class.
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
    checkShowPass = ui->checkShowPass;
    lbeChannel = ui->lbeChannel;
    lbeMetodo = ui->lbeMetodo;
    cxLabel1 = ui->cxLabel1;
    comboAuthentication = ui->comboAuthentication;
    btnGravar = ui->btnGravar;
    btnCancelar = ui->btnCancelar;

    // Fixed single border, close box and system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(rtl::windowFont(rtl::kWindowTextPixels));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    lbeCOUNTRY->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Keeps the country list wide enough for about 12 characters whatever its items.
    lbeCOUNTRY->setMinimumContentsLength(12);
    // As wide as the dialog always was, as tall as its fields need in the
    // font at hand; the operator does not resize it.
    const QSize needed = layout()->totalSizeHint();
    // For example, a layout needing 480 pixels gets 529, and one needing 600 gets 600; the height
    // is always the layout's.
    setFixedSize(std::max(kWidth, needed.width()), needed.height());

    bteCaminhoImagemButton = bteCaminhoImagem->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                         QLineEdit::TrailingPosition);
    // The field's one button opens the folder picker; index 0 is passed only to match the
    // handler's signature.
    connect(bteCaminhoImagemButton, &QAction::triggered, this,
            [this] { bteCaminhoImagemPropertiesButtonClick(0); });

    wireFields();
    connect(btnGravar, &QPushButton::clicked, this, &TFormConfigura::btnGravarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TFormConfigura::btnCancelarClick);
    lbeCOUNTRY->setFocus();

    // The defaults are shown before the file is read, so the fields hold a full value even when
    // readConfig throws.
    setSettings(Settings::defaults());
    FormCreate();
}

void TFormConfigura::wireFields()
{
    restrictToDigits(lbePorcentagemAcerto);
    restrictToDigits(lbePort);
    restrictToDigits(lbeChannel);
    new TypingFilter(lbeMetodo, TypingFilter::Mode::UpperCase);
    // Another engine folder may hold other countries; the choice stays.
    connect(lbeRuntime_Dir, &QLineEdit::textChanged, this,
            [this] { showCountry(CountryList::chosenCode(lbeCOUNTRY)); });
    connect(checkShowPass, &QCheckBox::toggled, this,
            [this](bool shown) { lbePass->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
}

TFormConfigura::~TFormConfigura()
{
    FormDestroy();
}

void TFormConfigura::FormCreate()
{
    // A file that cannot be read must not stop the capture window from
    // opening: the operator is told, and the defaults stay in use.
    try {
        readConfig();
    } catch (const std::exception &e) {
        // The reason from the exception comes first, then what the dialog does about it.
        rtl::reportError(rtl::errorText(e) +
                         QStringLiteral("\nSe usa la configuración predeterminada: revise el archivo o "
                                        "grabe la configuración (F12)."));
    }
}

void TFormConfigura::FormDestroy()
{
    if (FormConfigura == this)
        FormConfigura = nullptr;
}

void TFormConfigura::setSettings(const Settings &settings)
{
    m_settings = settings;
    showSettings();
}

void TFormConfigura::readConfig()
{
    // If Settings::read throws, setSettings is never reached and the value and fields stay as they
    // were.
    setSettings(Settings::read());
}

void TFormConfigura::writeConfig()
{
    const Settings edited = fieldSettings();
    // Written before it becomes the value, so a throwing write leaves m_settings unchanged and the
    // dialog open.
    edited.write();
    m_settings = edited;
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
    // Hands back the previous picker so a test can put it back afterwards.
    return std::exchange(folderPickerStore(), std::move(picker));
}

TFormConfigura::FolderQuestion TFormConfigura::setFolderQuestion(FolderQuestion question)
{
    return std::exchange(folderQuestionStore(), std::move(question));
}

bool TFormConfigura::checkFields(const Settings &edited)
{
    // The country is checked first, and the message names the folder searched for plate formats so
    // the operator can see why the list is short.
    if (!CountryList::chosenIsListed(lbeCOUNTRY))
        throw rtl::Error(QStringLiteral("El país «%1» no está entre los que conoce el motor de lectura. "
                                        "Elija un país de la lista.")
                             .arg(edited.country),
                         QStringLiteral("Formatos de placa buscados en: %1")
                             .arg(QDir::toNativeSeparators(CountryList::formatsFolder(edited.runtimeDir))));
    const QString &folder = edited.pictureFolder;
    const QFileInfo info(folder);
    // A blank or whitespace-only path is refused before any file check.
    if (folder.trimmed().isEmpty())
        throw rtl::Error(QStringLiteral("Indique la carpeta de imágenes."));
    // The default folder is created when the first picture is saved.
    if (info.isDir() || PictureFolder::isDefault(folder))
        return true;
    // Something exists at the path but is not a folder, for example a file.
    if (info.exists())
        throw rtl::Error(QStringLiteral("«%1» no es una carpeta. Indique la carpeta de imágenes.")
                             .arg(QDir::toNativeSeparators(folder)));
    const FolderQuestion &question = folderQuestionStore();
    // Declining returns false: no folder is made and nothing is saved.
    if (!(question ? question(this, folder) : askToCreateFolder(this, folder)))
        return false;
    // Creates the folder and any missing folders above it, with Shared access.
    FileStore::createFolders(folder, FileStore::Access::Shared);
    return true;
}

void TFormConfigura::btnGravarClick()
{
    rtl::guarded([this] {
        // checkFields runs first, so a refused field or a declined folder leaves both the file and
        // the value untouched.
        if (checkFields(fieldSettings()))
            writeConfig();
    });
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

Settings TFormConfigura::fieldSettings() const
{
    // Starts from the value, so any setting with no field here keeps what the value holds.
    Settings settings = m_settings;
    for (const TextField &text : kTextFields)
        settings.*text.value = (this->*text.field)->text();
    // The code as stored while the same country is chosen ("PY" for "py").
    const QString country = CountryList::chosenCode(lbeCOUNTRY);
    // For example, with "PY" stored and "py" chosen, "PY" stays; choosing "ar" stores "ar".
    if (country.compare(m_settings.country, Qt::CaseInsensitive) != 0)
        settings.country = country;
    settings.automatic = checkProcAuto->isChecked();
    // Stores the list position, so a value of -1 shown as "NINGUNA" is saved as taNONE's position.
    settings.authentication = comboAuthentication->currentIndex();
    return settings;
}

void TFormConfigura::showSettings()
{
    for (const TextField &text : kTextFields)
        (this->*text.field)->setText(m_settings.*text.value);
    // Must follow the text fields: the list is filled from the runtime folder field, which now
    // holds the value's folder, and the country chosen there is replaced by the value's.
    showCountry(m_settings.country);
    checkProcAuto->setChecked(m_settings.automatic);
    comboAuthentication->setCurrentIndex(authenticationItem(m_settings.authentication));
}

void TFormConfigura::showCountry(const QString &code)
{
    CountryList::fill(lbeCOUNTRY, lbeRuntime_Dir->text(), code);
}

void TFormConfigura::changeText(QString Settings::*member, const QString &value)
{
    // A member with no row in kTextFields changes only the value.
    m_settings.*member = value;
    for (const TextField &text : kTextFields) {
        if (text.value == member)
            (this->*text.field)->setText(value);
    }
}

void TFormConfigura::showEvent(QShowEvent *event)
{
    // Spontaneous shows, such as restoring a minimised window, keep the operator's unsaved edits.
    // Only a show the program asks for resets the fields.
    if (!event->spontaneous()) {
        // Edits left by an earlier "Cancelar" are gone; the password is hidden.
        showSettings();
        checkShowPass->setChecked(false);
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
