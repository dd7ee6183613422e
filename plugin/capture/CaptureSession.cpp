#include "capture/CaptureSession.h"

#include "capture/PlateDrawing.h"
#include "capture/PlateImageFile.h"
#include "Error.h"
#include "settings/PictureFolder.h"
#include "settings/Settings.h"

#include <QDir>

CaptureSession::CaptureSession(const Settings &settings) : m_settings(settings) {}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::startEngine()
{
    m_engine = std::make_unique<TOpenALPR>();
    m_engineSettings = {m_settings.country, m_settings.configFile, m_settings.runtimeDir};
    const bool loaded =
        m_engine->Initialize(m_settings.country, m_settings.configFile, m_settings.runtimeDir);
    if (!m_mask.isNull())
        m_engine->SetMask(m_mask);
    return loaded;
}

bool CaptureSession::engineSettingsChanged() const
{
    return m_engineSettings != QStringList{m_settings.country, m_settings.configFile, m_settings.runtimeDir};
}

void CaptureSession::setMask(const QImage &mask)
{
    if (m_engine)
        m_engine->SetMask(mask);
    m_mask = mask; // shared: later drawing on the editor's copy detaches it
}

void CaptureSession::liftMask(const QImage &open)
{
    if (m_engine && !open.isNull())
        m_engine->SetMask(open);
    m_mask = QImage();
}

void CaptureSession::setPicture(const EncodedPicture &picture)
{
    m_picture = picture;
    m_result.reset();
    m_reading = PlateReading();
    m_verdict = Verdict::None;
    m_verdictProblem.clear();
    m_evidence = QImage();
    m_state = State::None;
}

void CaptureSession::read(const QRect &region)
{
    if (!m_engine)
        throw rtl::Error(QStringLiteral("El motor de reconocimiento no está iniciado."));
    const auto roi =
        TAlprCRegionOfInterest::CreateROI(region.x(), region.y(), region.width(), region.height());
    m_result = m_engine->RecognizePicture(m_picture, region.isEmpty() ? nullptr : &roi);
    m_reading = PlateReading::choose(*m_result);
    m_state = State::None;
    m_processedFileName.clear();
    if (!m_reading.found()) {
        // Nothing to offer: no earlier reading's values; the bare picture
        // is saved once the operator types the plate.
        m_verdict = Verdict::None;
        m_verdictProblem.clear();
        m_evidence = PlateDrawing::drawableCopy(m_picture.picture);
        m_processedPlate.clear();
        m_processedConfidence = 0;
        m_state = State::NothingFound;
        return;
    }
    m_processedPlate = m_reading.plate;
    m_processedConfidence = static_cast<double>(m_reading.confidence);
    judge();
    m_evidence = PlateDrawing::annotate(m_picture.picture, *m_result, m_reading.index);
}

// Green: the reading matches a plate format and reaches the threshold,
// which is read only for such a reading. A threshold that is no number
// trusts nothing.
void CaptureSession::judge()
{
    m_verdictProblem.clear();
    if (!m_reading.matchesTemplate) {
        m_verdict = Verdict::Doubtful;
        return;
    }
    try {
        m_verdict = m_reading.trusted(m_settings.thresholdValue()) ? Verdict::Trusted : Verdict::Doubtful;
    } catch (const rtl::Error &error) {
        m_verdict = Verdict::Doubtful;
        m_verdictProblem = error.message();
    }
}

void CaptureSession::saveEvidence()
{
    if (!m_reading.found())
        return;
    PictureFolder::prepare(m_settings.pictureFolder);
    PlateImageFile::save(m_evidence, m_settings.pictureFolder, m_processedPlate, &m_processedFileName);
    m_state = State::Read;
}

bool CaptureSession::canConfirm(const QString &plate) const
{
    return m_state != State::None && !plate.isEmpty();
}

void CaptureSession::confirm(const QString &plate)
{
    if (!canConfirm(plate))
        return;
    if (m_state == State::NothingFound) {
        m_processedPlate = plate;
        PictureFolder::prepare(m_settings.pictureFolder);
        PlateImageFile::save(m_evidence, m_settings.pictureFolder, plate, &m_processedFileName);
    }
    m_confirmed = true;
    m_state = State::None;
    if (plate == m_processedPlate)
        return;
    m_processedPlate = plate;
    try {
        m_processedFileName = PlateImageFile::rename(m_processedFileName, plate);
    } catch (const rtl::Error &error) {
        throw rtl::Error(QStringLiteral("La imagen se guardó con el nombre anterior (%1).")
                             .arg(QDir::toNativeSeparators(m_processedFileName)),
                         error.message() + u'\n' + error.details());
    }
}

void CaptureSession::cancel()
{
    m_confirmed = false;
}
