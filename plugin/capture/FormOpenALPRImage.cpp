#include "capture/FormOpenALPRImage.h"

#include "BusyCursor.h"
#include "camera/HttpClient.h"
#include "camera/StreamToJPEG.h"
#include "capture/FormHelp.h"
#include "capture/ImageView.h"
#include "capture/OpenPictureDialog.h"
#include "capture/PaintBox.h"
#include "capture/PlateDrawing.h"
#include "capture/PlateField.h"
#include "capture/PlateImageFile.h"
#include "capture/PlateReading.h"
#include "Error.h"
#include "ErrorReport.h"
#include "settings/FormConfiguracao.h"
#include "WindowFont.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace
{

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

const QString kPictureFilter =
    QStringLiteral("Image files (jpg, bmp, png, gif)|*.jpg;*jpeg;*.bmp;*.png;*.gif");

// A confidence as the status line shows it: up to 15 significant digits of
// the value, trailing zeros dropped, "." as the decimal separator.
QString generalNumber(float value)
{
    return QString::number(static_cast<double>(value), 'g', 15);
}

} // namespace

TOpenALPRImageForm::TOpenALPRImageForm(QWidget *owner)
    : QDialog(owner), OpenDialogImage(std::make_unique<TOpenPictureDialog>())
{
    buildWindow();
    rtl::guarded([this] { FormCreate(); });
}

TOpenALPRImageForm::~TOpenALPRImageForm()
{
    FormDestroy();
}

// ---- layout -----------------------------------------------------------------

QAction *TOpenALPRImageForm::addCommand(const QString &caption, const QKeySequence &key,
                                        void (TOpenALPRImageForm::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this,
            [this, handler] { rtl::guarded([this, handler] { (this->*handler)(); }); });
    addAction(action);
    return action;
}

void TOpenALPRImageForm::buildWindow()
{
    setWindowTitle(QStringLiteral("Morvask - Reconocimiento de Chapas"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(rtl::windowFont(rtl::kWindowTextPixels));
    resize(424, 466);
    setMinimumHeight(460);

    buildCommands();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mm1 = new QMenuBar(this);
    mm1->addAction(actConfiguration);
    mm1->addAction(actAjuda);
    buildMaskMenu();
    layout->setMenuBar(mm1);
    layout->addWidget(buildPictureArea(), 1);
    layout->addWidget(buildResultStrip());
    layout->addWidget(buildStatusLine());

    OpenDialogImage->Filter = kPictureFilter;
}

void TOpenALPRImageForm::buildCommands()
{
    actLoadImages = addCommand(QStringLiteral("Buscar Img."), QKeySequence(Qt::CTRL | Qt::Key_O),
                               &TOpenALPRImageForm::actLoadImagesExecute);
    actDetectPlate = addCommand(QStringLiteral("Detectar Img."), QKeySequence(Qt::CTRL | Qt::Key_D),
                                &TOpenALPRImageForm::actDetectPlateExecute);
    actTakeAPicture = addCommand(QStringLiteral("Fotografar"), QKeySequence(Qt::CTRL | Qt::Key_P),
                                 &TOpenALPRImageForm::actTakeAPictureExecute);
    actConfiguration = addCommand(QStringLiteral("Configuración"), QKeySequence(Qt::Key_F12),
                                  &TOpenALPRImageForm::actConfigurationExecute);
    actConfirmar = addCommand(QStringLiteral("Confirmar"), QKeySequence(Qt::CTRL | Qt::Key_S),
                              &TOpenALPRImageForm::actConfirmarExecute);
    actCancelar = addCommand(QStringLiteral("Cancelar"), QKeySequence(Qt::CTRL | Qt::Key_C),
                             &TOpenALPRImageForm::actCancelarExecute);
    actAjuda =
        addCommand(QStringLiteral("&Ayuda"), QKeySequence(Qt::Key_F1), &TOpenALPRImageForm::actAjudaExecute);
    actConfirmar->setEnabled(false);
}

// The picture area: from bottom to top the mask surface, the picture view and
// the region surface, all filling it; both surfaces hidden.
QWidget *TOpenALPRImageForm::buildPictureArea()
{
    pnlImage = new QWidget(this);
    auto *stack = new QGridLayout(pnlImage);
    stack->setContentsMargins(0, 0, 0, 0);
    pbMask = new TPaintBox(pnlImage);
    imgOutput = new ImageView(pnlImage);
    imgOutput->setObjectName(QStringLiteral("imgOutput"));
    pbROI = new TPaintBox(pnlImage);
    for (QWidget *layer :
         {static_cast<QWidget *>(pbMask), static_cast<QWidget *>(imgOutput), static_cast<QWidget *>(pbROI)})
        stack->addWidget(layer, 0, 0);
    pbMask->hide();
    pbROI->hide();
    bindSurface(pbMask, &TOpenALPRImageForm::pbMaskMouseDown, &TOpenALPRImageForm::pbMaskMouseMove,
                &TOpenALPRImageForm::pbMaskMouseUp, &TOpenALPRImageForm::pbMaskPaint);
    bindSurface(pbROI, &TOpenALPRImageForm::pbROIMouseDown, &TOpenALPRImageForm::pbROIMouseMove,
                &TOpenALPRImageForm::pbROIMouseUp, &TOpenALPRImageForm::pbROIPaint);
    return pnlImage;
}

void TOpenALPRImageForm::bindSurface(TPaintBox *surface, MouseButtonHandler down, MouseMoveHandler move,
                                     MouseButtonHandler up, PaintHandler paint)
{
    surface->OnMouseDown = [this, down](Qt::MouseButton b, int x, int y) {
        (this->*down)(b, x, y);
    };
    surface->OnMouseMove = [this, move](int x, int y) {
        (this->*move)(x, y);
    };
    surface->OnMouseUp = [this, up](Qt::MouseButton b, int x, int y) {
        (this->*up)(b, x, y);
    };
    surface->OnPaint = [this, paint](QPainter &painter) {
        (this->*paint)(painter);
    };
}

// The result strip: the plate field across the top, the buttons below.
QWidget *TOpenALPRImageForm::buildResultStrip()
{
    panResult = new QWidget(this);
    panResult->setFixedHeight(95);
    auto *strip = new QVBoxLayout(panResult);
    strip->setContentsMargins(0, 0, 0, 0);
    maskPlaca = new PlateField(panResult);
    maskPlaca->setObjectName(QStringLiteral("maskPlaca"));
    maskPlaca->installEventFilter(this);
    connect(maskPlaca, &QLineEdit::textEdited, this, &TOpenALPRImageForm::plateEdited);
    strip->addWidget(maskPlaca);
    btnConfirma = commandButton(actConfirmar);
    btnCancela = commandButton(actCancelar);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnConfirma);
    buttons->addStretch(1);
    buttons->addWidget(btnCancela);
    strip->addLayout(buttons);
    return panResult;
}

// A button that runs a command and takes its enabled state.
QPushButton *TOpenALPRImageForm::commandButton(QAction *action)
{
    auto *button = new QPushButton(action->text(), panResult);
    button->setFixedWidth(170);
    button->setFont(rtl::windowFont(15));
    button->setAutoDefault(false);
    button->setEnabled(action->isEnabled());
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

QWidget *TOpenALPRImageForm::buildStatusLine()
{
    StatusBar = new QStatusBar(this);
    StatusBar->setFixedHeight(19);
    StatusBar->setSizeGripEnabled(false);
    StatusText = new QLabel(StatusBar);
    StatusBar->addWidget(StatusText, 1);
    return StatusBar;
}

void TOpenALPRImageForm::buildMaskMenu()
{
    actShowMaskEditor =
        addCommand(QStringLiteral("Editar máscara"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
                   &TOpenALPRImageForm::actShowMaskEditorExecute);
    actLoadMask =
        addCommand(QStringLiteral("Cargar máscara..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
                   &TOpenALPRImageForm::btnLoadMaskClick);
    actSetMask = addCommand(QStringLiteral("Aplicar máscara"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                            &TOpenALPRImageForm::btnSetMaskClick);
    actShowROIEditor =
        addCommand(QStringLiteral("Editar región"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                   &TOpenALPRImageForm::actShowROIEditorExecute);
    actClearROI = addCommand(QStringLiteral("Borrar región"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
                             &TOpenALPRImageForm::btnClearROIClick);
    actShowPicture = addCommand(QStringLiteral("Ver imagen"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                                &TOpenALPRImageForm::actShowPictureExecute);
    actClearMask =
        addCommand(QStringLiteral("Quitar máscara"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q),
                   &TOpenALPRImageForm::actClearMaskExecute);

    auto *views = new QActionGroup(this);
    views->setExclusive(true);
    for (QAction *view : {actShowPicture, actShowMaskEditor, actShowROIEditor}) {
        view->setCheckable(true);
        views->addAction(view);
    }
    actShowPicture->setChecked(true);

    mnuMascara = mm1->addMenu(QStringLiteral("Máscara"));
    mnuMascara->addAction(actShowMaskEditor);
    mnuMascara->addAction(actLoadMask);
    mnuMascara->addAction(actSetMask);
    mnuMascara->addAction(actClearMask);
    mnuMascara->addSeparator();
    mnuMascara->addAction(actShowROIEditor);
    mnuMascara->addAction(actClearROI);
    mnuMascara->addSeparator();
    mnuMascara->addAction(actShowPicture);
}

QString TOpenALPRImageForm::statusText() const
{
    return StatusText->text();
}

void TOpenALPRImageForm::setStatusText(const QString &text)
{
    StatusText->setText(text);
}

void TOpenALPRImageForm::showPicture(const QImage &picture)
{
    imgOutput->setPicture(picture);
}

// ---- creation, showing, destruction -----------------------------------------

void TOpenALPRImageForm::FormCreate()
{
    FDrawingMask = false;
    FSelectingROI = false;

    FFormConfigura = new TFormConfigura(this);
    FormConfigura = FFormConfigura;
    FOpenAlpr = std::make_unique<TOpenALPR>();

    // A failed engine start is reported; the pictures are set up all the
    // same, so the window works (and finds no plates).
    rtl::guarded([this] {
        const QString runtimeDir = FFormConfigura->getRUNTIME_DIR();
        const QString configFile = FFormConfigura->getCONFIG_FILE();
        const QString country = FFormConfigura->getCOUNTRY();
        bool loaded = false;
        {
            rtl::BusyCursor busy;
            loaded = FOpenAlpr->Initialize(country, configFile, runtimeDir);
        }
        if (!loaded)
            rtl::reportError(QStringLiteral("Error loading OpenALPR"));
    });

    FMaskBitmap = QImage(MAX_DETECTION_INPUT_WIDTH, MAX_DETECTION_INPUT_HEIGHT, QImage::Format_Indexed8);
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys << qRgb(i, i, i);
    FMaskBitmap.setColorTable(greys);
    FMaskBitmap.fill(kBlack);
    FInputImage = QImage();
}

void TOpenALPRImageForm::showEvent(QShowEvent *event)
{
    // Without an owner window, open centred over the host's active window.
    if (!event->spontaneous() && parentWidget() == nullptr) {
        if (QWidget *host = QApplication::activeWindow(); host != nullptr && host != this)
            move(host->frameGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FShowing = true;
    rtl::guarded([this] { FormShow(); });
    FShowing = false;
    if (const std::optional<int> result = std::exchange(FEndRequested, std::nullopt))
        QMetaObject::invokeMethod(
            this, [this, code = *result] { done(code); }, Qt::QueuedConnection);
}

void TOpenALPRImageForm::FormShow()
{
    if (FFormConfigura == nullptr || !FFormConfigura->getPROC_AUTOMATICO())
        return;
    // As Ctrl+P then Ctrl+D; a failed snapshot skips the detection.
    getImageFromIntelbras();
    // The operator closed the window meanwhile: no reading any more.
    if (FEndRequested)
        return;
    actDetectPlateExecute();
}

void TOpenALPRImageForm::FormDestroy()
{
    FOpenAlpr.reset();
    FMaskBitmap = QImage();
    FInputImage = QImage();
    if (FormConfigura == FFormConfigura)
        FormConfigura = nullptr;
    delete FFormConfigura;
    FFormConfigura = nullptr;
}

// ---- commands ----------------------------------------------------------------

void TOpenALPRImageForm::actLoadImagesExecute()
{
    maskPlaca->setBackgroundColor(kWhite);
    maskPlaca->clear();
    if (!OpenDialogImage->Execute(this))
        return;
    setStatusText(OpenDialogImage->FileName);
    // Decode first: a file that fails leaves the previous picture in place.
    EncodedPicture picture;
    {
        rtl::BusyCursor busy;
        picture = loadEncodedPictureFile(OpenDialogImage->FileName);
    }
    FInputImage = picture.picture;
    FInputBytes = picture.bytes;
    showPicture(FInputImage);
    FReadingState = ReadingState::None;
    updateConfirm();
}

QImage TOpenALPRImageForm::LoadImageAsBitmap(const QString &AFileName)
{
    return loadPictureFile(AFileName);
}

void TOpenALPRImageForm::actDetectPlateExecute()
{
    if (FInputImage.width() == 0)
        return;
    std::unique_ptr<TOpenALPRResult> result;
    {
        rtl::BusyCursor busy;
        result = FOpenAlpr->RecognizePicture({FInputImage, FInputBytes}, nullptr);
    }
    ShowOpenALPRResults(std::move(result));
}

void TOpenALPRImageForm::ShowOpenALPRResults(std::unique_ptr<TOpenALPRResult> AResult)
{
    const PlateReading reading = PlateReading::choose(*AResult);
    FReadingState = ReadingState::None;
    if (!reading.found()) {
        showNoPlate();
        return;
    }
    maskPlaca->setValue(reading.plate);
    FProcessedPlate = reading.plate;
    FProcessedConfidence = static_cast<double>(reading.confidence);
    FProcessedFileName.clear();
    setStatusText(QStringLiteral("Confiabilidad: %1").arg(generalNumber(reading.confidence)));
    updateConfirm();
    // The threshold is read only for a reading that matches a plate format.
    FVerdictColour =
        reading.matchesTemplate &&
                reading.trusted(PlateReading::thresholdValue(FFormConfigura->getPORCENTAGEM_ACERTO()))
            ? kGreen
            : kRed;
    maskPlaca->setBackgroundColor(FVerdictColour);
    showPicture(PlateDrawing::annotate(FInputImage, *AResult, reading.index));
    {
        rtl::BusyCursor busy;
        SaveFile();
    }
    FReadingState = ReadingState::Read;
    updateConfirm();
}

// Nothing to offer: no earlier reading's values, no picture saved, Confirm
// only once the operator types the plate.
void TOpenALPRImageForm::showNoPlate()
{
    showPicture(PlateDrawing::drawableCopy(FInputImage));
    maskPlaca->clear();
    FVerdictColour = kWhite;
    maskPlaca->setBackgroundColor(FVerdictColour);
    FProcessedPlate.clear();
    FProcessedConfidence = 0;
    FProcessedFileName.clear();
    setStatusText(FMaskInForce ? QStringLiteral("No se encontró ninguna chapa. Hay una máscara aplicada: "
                                                "quítela (menú Máscara) si la chapa está en la zona oculta, "
                                                "o escriba la chapa.")
                               : QStringLiteral("No se encontró ninguna chapa. Escriba la chapa o pruebe con "
                                                "otra imagen."));
    FReadingState = ReadingState::NothingFound;
    updateConfirm();
}

void TOpenALPRImageForm::SaveFile()
{
    PlateImageFile::save(imgOutput->picture(), FFormConfigura->getLOCAL_IMAGEM(), FProcessedPlate,
                         &FProcessedFileName);
}

void TOpenALPRImageForm::plateEdited()
{
    // The operator's own text carries no verdict of the engine's.
    const bool asRead = FReadingState == ReadingState::Read && maskPlaca->plateText() == FProcessedPlate;
    maskPlaca->setBackgroundColor(asRead ? FVerdictColour : kWhite);
    updateConfirm();
}

void TOpenALPRImageForm::updateConfirm()
{
    actConfirmar->setEnabled(FReadingState != ReadingState::None && !maskPlaca->plateText().isEmpty());
}

void TOpenALPRImageForm::actTakeAPictureExecute()
{
    getImageFromIntelbras();
}

void TOpenALPRImageForm::actConfigurationExecute()
{
    FFormConfigura->exec();
}

void TOpenALPRImageForm::actConfirmarExecute()
{
    if (!actConfirmar->isEnabled())
        return;
    confirmPlate(maskPlaca->plateText());
    FIsConfirmed = true;
    FReadingState = ReadingState::None;
    actConfirmar->setEnabled(false);
    done(ResultConfirmed);
}

// The host receives what the field holds. A typed plate for a picture
// without a reading is saved now; a corrected reading renames its picture.
void TOpenALPRImageForm::confirmPlate(const QString &plate)
{
    if (FReadingState == ReadingState::NothingFound) {
        FProcessedPlate = plate;
        rtl::BusyCursor busy;
        SaveFile();
        return;
    }
    if (plate == FProcessedPlate)
        return;
    FProcessedPlate = plate;
    try {
        FProcessedFileName = PlateImageFile::rename(FProcessedFileName, plate);
    } catch (const rtl::Error &error) {
        // The picture keeps its earlier name; the plate still goes out.
        rtl::reportError(QStringLiteral("La imagen se guardó con el nombre anterior (%1).\n%2")
                             .arg(QDir::toNativeSeparators(FProcessedFileName), error.message()));
    }
}

void TOpenALPRImageForm::actCancelarExecute()
{
    FIsConfirmed = false;
    close();
}

void TOpenALPRImageForm::reject()
{
    // The close box and Cancel end the run with the cancel code.
    done(ResultCancelled);
}

void TOpenALPRImageForm::done(int r)
{
    if (FShowing) {
        FEndRequested = r;
        return;
    }
    QDialog::done(r);
}

void TOpenALPRImageForm::actAjudaExecute()
{
    TFHelp help(this);
    help.exec();
}

void TOpenALPRImageForm::keyPressEvent(QKeyEvent *event)
{
    // Escape closes nothing here: only Cancel and the close box end a run.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TOpenALPRImageForm::eventFilter(QObject *watched, QEvent *event)
{
    // The plate field would take Ctrl+C (copy) and other keys of the
    // window's commands for itself; the commands win anywhere in the window.
    if (watched == maskPlaca && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *action : actions()) {
            if (action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- camera snapshot --------------------------------------------------------

void TOpenALPRImageForm::getImageFromIntelbras()
{
    THttpClient client;
    FIdHTTP = &client;
    struct ClearOnExit {
        THttpClient *&field;
        ~ClearOnExit() { field = nullptr; }
    } clearOnExit{FIdHTTP};
    client.OnAuthorization = [this](THttpClient *sender, TAuthentication &authentication, bool &handled) {
        FIdHTTPAuthorization(sender, authentication, handled);
    };

    const QString address = FFormConfigura->getUrlCamera();
    if (FFormConfigura->getAUTHTYPE() == taDIGEST)
        client.PrepareDigestRequest();
    else
        client.BasicAuthentication = false; // not even credentials written into the address
    EncodedPicture picture;
    {
        rtl::BusyCursor busy;
        QByteArray body = client.Get(address);
        // Decode first: a body that is no JPEG leaves the previous picture.
        QImage decoded = StreamToJPEG(body, address);
        picture = EncodedPicture::fromBytes(std::move(decoded), std::move(body));
    }
    FInputImage = picture.picture;
    FInputBytes = picture.bytes;
    showPicture(FInputImage);
    // A new picture: the earlier reading belongs to another vehicle.
    FReadingState = ReadingState::None;
    maskPlaca->clear();
    updateConfirm();
    setStatusText(QString());
}

void TOpenALPRImageForm::FIdHTTPAuthorization(THttpClient *Sender, TAuthentication &Authentication,
                                              bool &Handled)
{
    QThread::msleep(15);
    Authentication.Username = FFormConfigura->getUSER();
    Authentication.Password = FFormConfigura->getPASS();
    if (auto *digest = dynamic_cast<TDigestAuthentication *>(&Authentication)) {
        digest->Uri = Sender->RequestTarget();
        digest->Method = FFormConfigura->getMETHOD();
    }
    Handled = true;
}
