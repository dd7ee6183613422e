/*
 * Keeps one capture's state from step to step and reads the settings afresh at each one.
 * startEngine records the values it was started with. setPicture forgets the earlier reading, and
 * read or readWithoutEngine fill in the reading, verdict, evidence and State. saveEvidence moves
 * State to Read, and confirm moves it back to None. canConfirm requires a State other than None,
 * so a picture is confirmed at most once and never before its evidence can be saved.
 */
#include "capture/CaptureSession.h"

#include "capture/PlateDrawing.h"
#include "capture/PlateImageFile.h"
#include "Error.h"
#include "settings/PictureFolder.h"
#include "settings/Settings.h"

#include <QLocale>

#include <cmath>

CaptureSession::CaptureSession(const Settings &settings) : m_settings(settings) {}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::startEngine()
{
    m_engine = std::make_unique<TOpenALPR>();
    // Recorded before Initialize, so engineSettingsChanged compares with what was last tried, even
    // when loading failed.
    m_engineSettings = {m_settings.country, m_settings.configFile, m_settings.runtimeDir};
    // Cleared first, so engineLoaded reads false if Initialize throws.
    m_engineLoaded = false;
    m_engineLoaded = m_engine->Initialize(m_settings.country, m_settings.configFile, m_settings.runtimeDir);
    // A null mask means none is in force, and the new engine keeps its own.
    if (!m_mask.isNull())
        m_engine->SetMask(m_mask);
    return m_engineLoaded;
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
    // A null open mask leaves the engine's current mask as it is.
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
    m_doubt.clear();
    m_evidence = QImage();
    m_state = State::None;
}

void CaptureSession::read(const QRect &region)
{
    if (!m_engine)
        throw rtl::Error(QStringLiteral("El motor de reconocimiento no está iniciado."));
    const auto roi =
        TAlprCRegionOfInterest::CreateROI(region.x(), region.y(), region.width(), region.height());
    // An empty region passes no region of interest, so the whole picture is read; the ROI built
    // above is then unused.
    m_result = m_engine->RecognizePicture(m_picture, region.isEmpty() ? nullptr : &roi);
    m_reading = PlateReading::choose(*m_result);
    // Stays None until saveEvidence succeeds, so a reading cannot be confirmed before its evidence
    // is saved.
    m_state = State::None;
    m_processedFileName.clear();
    if (!m_reading.found()) {
        nothingFound();
        return;
    }
    m_processedPlate = m_reading.plate;
    m_processedConfidence = static_cast<double>(m_reading.confidence);
    judge();
    m_evidence = PlateDrawing::annotate(m_picture.picture, *m_result, m_reading.index);
}

void CaptureSession::readWithoutEngine()
{
    m_result.reset();
    m_reading = PlateReading();
    m_processedFileName.clear();
    nothingFound();
}

// Nothing to offer: no earlier reading's values; the bare picture is saved
// once the operator types the plate.
void CaptureSession::nothingFound()
{
    m_verdict = Verdict::None;
    m_verdictProblem.clear();
    m_doubt.clear();
    m_evidence = PlateDrawing::drawableCopy(m_picture.picture);
    m_processedPlate.clear();
    m_processedConfidence = 0;
    m_state = State::NothingFound;
}

// Green: the reading matches a plate format and reaches the threshold,
// which is read only for such a reading. A threshold that is no number
// trusts nothing. A red verdict says why.
void CaptureSession::judge()
{
    m_verdictProblem.clear();
    m_verdict = Verdict::Doubtful;
    // Rounded to one decimal: 78.14 gives 78.1 and 85.96 gives 86.0.
    m_shownConfidence = std::round(double(m_reading.confidence) * 10) / 10;
    if (!m_reading.matchesTemplate) {
        m_doubt = QStringLiteral("formato no reconocido para %1").arg(m_settings.country.toUpper());
        return;
    }
    double threshold = 0;
    try {
        threshold = m_settings.thresholdValue();
    } catch (const rtl::Error &error) {
        m_verdictProblem = error.message();
        m_doubt = error.message();
        return;
    }
    if (m_reading.trusted(threshold)) {
        m_verdict = Verdict::Trusted;
        m_doubt.clear();
        return;
    }
    // One decimal, cut rather than rounded where rounding would show it
    // reaching the threshold.
    if (m_shownConfidence >= threshold)
        m_shownConfidence = std::floor(double(m_reading.confidence) * 10) / 10;
    // The default locale sets the decimal separator, giving "78,1" in Spanish.
    const QLocale locale;
    m_doubt = QStringLiteral("confiabilidad %1 % bajo el umbral %2 %")
                  .arg(locale.toString(m_shownConfidence, 'f', 1), locale.toString(threshold));
}

void CaptureSession::saveEvidence()
{
    // When nothing was found, nothing is saved here and State stays NothingFound; confirm saves
    // the picture under the typed plate.
    if (!m_reading.found())
        return;
    PictureFolder::prepare(m_settings.pictureFolder);
    PlateImageFile::save(m_evidence, m_settings.pictureFolder, m_processedPlate, &m_processedFileName);
    // Set only once save returns; if it throws, State stays None and confirm is refused.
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
    // If this save throws, State stays NothingFound and m_confirmed is not set, so the operator
    // can try again.
    if (m_state == State::NothingFound) {
        m_processedPlate = plate;
        PictureFolder::prepare(m_settings.pictureFolder);
        PlateImageFile::save(m_evidence, m_settings.pictureFolder, plate, &m_processedFileName);
    }
    // Set before any rename, so a failing rename still leaves the plate confirmed.
    m_confirmed = true;
    m_state = State::None;
    // This also covers a typed plate for a picture with nothing found, since m_processedPlate was
    // just set to it; only a corrected reading goes on.
    if (plate == m_processedPlate)
        return;
    // The evidence shows the confirmed plate, and what was read beside it.
    const QString read = m_processedPlate;
    m_processedPlate = plate;
    // Reached only after a reading with a plate, so m_result holds a result; the caption reads,
    // for example, "ABC123 (leído ABC128)".
    m_evidence = PlateDrawing::annotate(m_picture.picture, *m_result, m_reading.index,
                                        QStringLiteral("%1 (leído %2)").arg(plate, read));
    // If replace throws, m_processedFileName keeps the old name.
    m_processedFileName = PlateImageFile::replace(m_processedFileName, m_evidence, plate);
}

void CaptureSession::cancel()
{
    // Only the confirmation is dropped; the reading and the processed values stay.
    m_confirmed = false;
}
