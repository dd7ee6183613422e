#include "capture/FormOpenALPRImage.h"

#include "BusyCursor.h"
#include "camera/HttpClient.h"
#include "camera/StreamToJPEG.h"
#include "capture/CameraWait.h"
#include "capture/CaptureSession.h"
#include "capture/FormHelp.h"
#include "capture/ImageView.h"
#include "capture/OpenPictureDialog.h"
#include "capture/PaintBox.h"
#include "capture/PlateDrawing.h"
#include "capture/PlateField.h"
#include "capture/PlateImageFile.h"
#include "capture/PlateReading.h"
#include "capture/QtTranslationScope.h"
#include "Error.h"
#include "ErrorReport.h"
#include "settings/FormConfiguracao.h"
#include "settings/Settings.h"
#include "WindowFont.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QThread>

#include <utility>

namespace
{

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

const QString kEngineStopped =
    QStringLiteral("El motor de reconocimiento no está cargado: no se leen chapas. Elija un país de la lista "
                   "y revise las carpetas del motor en Configuración (F12).");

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
    imgOutput->setRegion(regionInForce());
    fitCanvas();
}

const QString &TOpenALPRImageForm::processedPlate() const
{
    return FSession->processedPlate();
}

const QString &TOpenALPRImageForm::processedFileName() const
{
    return FSession->processedFileName();
}

double TOpenALPRImageForm::processedConfidence() const
{
    return FSession->processedConfidence();
}

bool TOpenALPRImageForm::isConfirmed() const
{
    return FSession->isConfirmed();
}

const QImage &TOpenALPRImageForm::inputImage() const
{
    return FSession->picture();
}

const QImage &TOpenALPRImageForm::outputImage() const
{
    return FSession->evidence();
}

TOpenALPR *TOpenALPRImageForm::engine() const
{
    return FSession->engine();
}

bool TOpenALPRImageForm::maskInForce() const
{
    return !FSession->mask().isNull();
}

// "Confiabilidad: 84,2 %" in the operator's number format, why a red reading
// is red, then the name of the evidence picture once saved, its full path in
// the tool tip. It shows over an editor's hint: the reading comes first.
void TOpenALPRImageForm::showReadingStatus()
{
    StatusBar->clearMessage();
    QString text =
        QStringLiteral("Confiabilidad: %1 %").arg(QLocale().toString(FSession->shownConfidence(), 'f', 1));
    if (!FSession->doubt().isEmpty())
        text += QStringLiteral("   Revise: %1").arg(FSession->doubt());
    QString path;
    const QString &saved = FSession->processedFileName();
    if (!saved.isEmpty()) {
        path = QDir::toNativeSeparators(saved);
        text += QStringLiteral("   Imagen guardada: %1").arg(QFileInfo(saved).fileName());
    }
    setStatusText(text);
    StatusText->setToolTip(path);
}

// ---- creation, showing, destruction -----------------------------------------

void TOpenALPRImageForm::FormCreate()
{
    FDrawingMask = false;
    FSelectingROI = false;

    FFormConfigura = new TFormConfigura(this);
    FormConfigura = FFormConfigura;
    FSession = std::make_unique<CaptureSession>(FFormConfigura->settings());
    startEngine();

    FMaskBitmap = QImage(MAX_DETECTION_INPUT_WIDTH, MAX_DETECTION_INPUT_HEIGHT, QImage::Format_Indexed8);
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys << qRgb(i, i, i);
    FMaskBitmap.setColorTable(greys);
    FMaskBitmap.fill(kBlack);
}

// Starts an engine with the settings' country, configuration file and
// runtime folder, in place of any earlier one. A failed start is reported;
// the window works all the same (and finds no plates).
void TOpenALPRImageForm::startEngine()
{
    // The warning may come before the window runs: its buttons speak Spanish.
    QtTranslationScope spanish;
    rtl::guarded([this] {
        bool loaded = false;
        {
            rtl::BusyCursor busy;
            loaded = FSession->startEngine();
        }
        if (!loaded) {
            const Settings &settings = FFormConfigura->settings();
            rtl::reportError(
                QStringLiteral("El motor de reconocimiento no arrancó: no se leerán chapas. Revise "
                               "las carpetas del motor en Configuración (F12)."),
                QStringLiteral("País: %1\nArchivo de configuración: %2\nCarpeta de datos: %3")
                    .arg(settings.country, QDir::toNativeSeparators(settings.configFile),
                         QDir::toNativeSeparators(settings.runtimeDir)));
        }
    });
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
    if (FFormConfigura == nullptr || !FFormConfigura->settings().automatic)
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
    FSession.reset();
    FMaskBitmap = QImage();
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
    // Decode first: a file that fails, or is damaged, leaves the previous
    // picture in place.
    EncodedPicture picture;
    {
        rtl::BusyCursor busy;
        picture = loadEncodedPictureFile(OpenDialogImage->FileName);
    }
    takePicture(picture);
}

// A new picture in the session and the view; Confirm waits for its reading.
void TOpenALPRImageForm::takePicture(const EncodedPicture &picture)
{
    FSession->setPicture(picture);
    showPicture(FSession->picture());
    updateConfirm();
}

QImage TOpenALPRImageForm::LoadImageAsBitmap(const QString &AFileName)
{
    return loadPictureFile(AFileName);
}

void TOpenALPRImageForm::actDetectPlateExecute()
{
    if (FSession->picture().width() == 0)
        return;
    // A stopped engine finds nothing: that is no "no plate". The operator
    // may still type the plate.
    if (!FSession->engineLoaded()) {
        FSession->readWithoutEngine();
        showNoPlate();
        setStatusText(kEngineStopped);
        return;
    }
    {
        rtl::BusyCursor busy;
        FSession->read(regionInForce());
    }
    ShowOpenALPRResults();
}

void TOpenALPRImageForm::ShowOpenALPRResults()
{
    if (!FSession->found()) {
        showNoPlate();
        return;
    }
    const PlateReading &reading = FSession->reading();
    maskPlaca->setValue(reading.plate);
    showReadingStatus();
    maskPlaca->setBackgroundColor(verdictColour());
    showPicture(FSession->picture());
    imgOutput->setMarks(PlateDrawing::marks(*FSession->result(), reading.index));
    updateConfirm();
    if (!FSession->verdictProblem().isEmpty())
        rtl::reportError(FSession->verdictProblem());
    {
        rtl::BusyCursor busy;
        SaveFile();
    }
    // Shown above before anything can fail; now with the saved file's name.
    showReadingStatus();
    updateConfirm();
    // Ready to check: the reading selected, typing replaces it, Enter
    // confirms it.
    maskPlaca->setFocus();
    maskPlaca->selectAll();
}

QColor TOpenALPRImageForm::verdictColour() const
{
    switch (FSession->verdict()) {
    case CaptureSession::Verdict::Trusted:
        return kGreen;
    case CaptureSession::Verdict::Doubtful:
        return kRed;
    case CaptureSession::Verdict::None:
        break;
    }
    return kWhite;
}

// Nothing to offer: no earlier reading's values, no picture saved, Confirm
// only once the operator types the plate.
void TOpenALPRImageForm::showNoPlate()
{
    showPicture(FSession->picture());
    maskPlaca->clear();
    maskPlaca->setBackgroundColor(kWhite);
    StatusText->setToolTip(QString());
    StatusBar->clearMessage();
    maskPlaca->setFocus();
    setStatusText(maskInForce()
                      ? QStringLiteral("No se encontró ninguna chapa. Hay una máscara aplicada: "
                                       "quítela (menú Máscara) si la chapa está en la zona oculta, "
                                       "o escriba la chapa.")
                      : QStringLiteral("No se encontró ninguna chapa. Escriba la chapa o pruebe con "
                                       "otra imagen."));
    updateConfirm();
}

void TOpenALPRImageForm::SaveFile()
{
    FSession->saveEvidence();
}

void TOpenALPRImageForm::plateEdited()
{
    // The operator's own text carries no verdict of the engine's.
    const bool asRead = FSession->found() && maskPlaca->plateText() == FSession->processedPlate();
    maskPlaca->setBackgroundColor(asRead ? verdictColour() : kWhite);
    updateConfirm();
}

void TOpenALPRImageForm::updateConfirm()
{
    actConfirmar->setEnabled(FSession->canConfirm(maskPlaca->plateText()));
}

void TOpenALPRImageForm::actTakeAPictureExecute()
{
    const qint64 before = FSession->picture().cacheKey();
    getImageFromIntelbras();
    // With automatic processing, a new still is read at once.
    if (FFormConfigura->settings().automatic && FSession->picture().cacheKey() != before && !FEndRequested)
        actDetectPlateExecute();
}

void TOpenALPRImageForm::actConfigurationExecute()
{
    FFormConfigura->exec();
    // A new country or engine folder holds for the next reading, with the
    // mask in force carried over.
    if (FSession->engineSettingsChanged())
        startEngine();
}

// The host receives what the field holds. A typed plate for a picture
// without a reading is saved now; a corrected reading renames its picture,
// and the plate goes out even when that fails.
void TOpenALPRImageForm::actConfirmarExecute()
{
    if (!actConfirmar->isEnabled())
        return;
    try {
        rtl::BusyCursor busy;
        FSession->confirm(maskPlaca->plateText());
    } catch (const rtl::Error &error) {
        if (!FSession->isConfirmed())
            throw;
        rtl::reportError(error.message(), error.details());
    }
    actConfirmar->setEnabled(false);
    done(ResultConfirmed);
}

void TOpenALPRImageForm::actCancelarExecute()
{
    FSession->cancel();
    close();
}

int TOpenALPRImageForm::exec()
{
    // Qt's own dialogs and buttons speak the operator's language while the
    // window runs.
    QtTranslationScope spanish;
    return QDialog::exec();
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
    QList<QAction *> commands{actLoadImages, actTakeAPicture, actDetectPlate, actConfiguration,
                              actConfirmar,  actCancelar,     actAjuda};
    commands << mnuMascara->actions() << mnuVer->actions();
    commands.removeIf([](const QAction *action) { return action->isSeparator(); });
    TFHelp help(this, commands);
    help.exec();
}

bool TOpenALPRImageForm::eventFilter(QObject *watched, QEvent *event)
{
    // The plate field would take Ctrl+C (copy) and other keys of the
    // window's commands for itself; the commands win anywhere in the window.
    if (watched == maskPlaca && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // With text selected, Ctrl+C copies it.
        if (key->matches(QKeySequence::Copy) && maskPlaca->hasSelectedText())
            return QDialog::eventFilter(watched, event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *action : actions()) {
            if (action->shortcuts().contains(pressed)) {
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

    const QString address = FFormConfigura->settings().cameraAddress();
    if (FFormConfigura->settings().authType() == taDIGEST)
        client.PrepareDigestRequest();
    else
        client.BasicAuthentication = false; // not even credentials written into the address
    std::optional<QByteArray> body;
    bool closeRequested = false;
    {
        CameraWait wait({this, StatusText, btnCancelaEspera, actCancelar, {mm1, pnlImage, maskPlaca}});
        body = wait.get(client, address);
        closeRequested = wait.closeRequested();
    }
    // Cancelled, the window as it was: a close asked for meanwhile runs now.
    if (closeRequested) {
        close();
        return;
    }
    if (!body)
        return;
    EncodedPicture picture;
    {
        rtl::BusyCursor busy;
        // Decode first: a body that is no JPEG leaves the previous picture.
        QImage decoded = StreamToJPEG(*body, address);
        picture = EncodedPicture::fromBytes(std::move(decoded), std::move(*body));
    }
    // A new picture: the earlier reading belongs to another vehicle.
    maskPlaca->clear();
    takePicture(picture);
    setStatusText(QString());
}

void TOpenALPRImageForm::FIdHTTPAuthorization(THttpClient *Sender, TAuthentication &Authentication,
                                              bool &Handled)
{
    QThread::msleep(15);
    const Settings &settings = FFormConfigura->settings();
    Authentication.Username = settings.user;
    Authentication.Password = settings.password;
    if (auto *digest = dynamic_cast<TDigestAuthentication *>(&Authentication)) {
        digest->Uri = Sender->RequestTarget();
        digest->Method = settings.method;
    }
    Handled = true;
}
