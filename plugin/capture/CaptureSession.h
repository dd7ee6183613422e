#pragma once

#include "capture/PlateReading.h"
#include "openalpr/openalpr.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

struct Settings;

// One capture's reading workflow, without widgets: a picture comes in, the
// engine reads it, the best plate is chosen and judged (green or red), the
// evidence picture is drawn and saved, and the operator's confirmation or
// correction gives the values the host receives. The capture window is a
// view of a session; plate_read runs the same session per picture.
//
//   setPicture -> read -> saveEvidence -> confirm(plate)
//                   \-> nothing found ------/ (the typed plate names it)
class CaptureSession
{
public:
    enum class Verdict { None, Trusted, Doubtful };

    // The settings are read where they are held, at each step: the caller
    // keeps them alive for the session's life.
    explicit CaptureSession(const Settings &settings);
    ~CaptureSession();
    CaptureSession(const CaptureSession &) = delete;
    CaptureSession &operator=(const CaptureSession &) = delete;

    // Starts an engine for the settings' country and engine folders in
    // place of any earlier one, the mask in force carried over. Returns
    // whether it loaded; the session works without one (and finds nothing).
    bool startEngine();
    // Whether the country or the engine folders differ from those of the
    // engine started last.
    bool engineSettingsChanged() const;
    TOpenALPR *engine() const { return m_engine.get(); }
    // Whether the engine started last loaded.
    bool engineLoaded() const { return m_engineLoaded; }

    // The detection mask in force, handed to the engine.
    void setMask(const QImage &mask);
    // No mask in force: the engine gets the open mask (one that hides
    // nothing) unless it is null.
    void liftMask(const QImage &open);
    const QImage &mask() const { return m_mask; }

    // A new picture: any earlier reading belongs to another vehicle and is
    // forgotten (the processed values stay until the next reading).
    void setPicture(const EncodedPicture &picture);
    const QImage &picture() const { return m_picture.picture; }

    // Reads the picture, limited to region unless it is empty. With a
    // plate, the processed values become the reading's and the evidence
    // picture is drawn; without one, they are cleared and the evidence is
    // the bare picture, saved only once the operator types the plate.
    void read(const QRect &region = QRect());
    // No engine to read with: as a reading that found nothing, so that the
    // operator can type the plate.
    void readWithoutEngine();
    bool found() const { return m_reading.found(); }
    const PlateReading &reading() const { return m_reading; }
    const TOpenALPRResult *result() const { return m_result.get(); }
    Verdict verdict() const { return m_verdict; }
    // Why the verdict could not be reached (a threshold that is no number);
    // empty when it could.
    const QString &verdictProblem() const { return m_verdictProblem; }
    // Why a doubtful reading is red, in the operator's words ("formato no
    // reconocido para PY", "confiabilidad 78,1 % bajo el umbral 86 %");
    // empty otherwise.
    const QString &doubt() const { return m_doubt; }
    // The reading's confidence to one decimal, as the operator is shown it:
    // rounded, but cut where rounding would show a red reading reaching
    // the threshold.
    double shownConfidence() const { return m_shownConfidence; }
    // The picture saved as evidence: the input with the reading drawn on it.
    const QImage &evidence() const { return m_evidence; }

    // Saves the evidence of a reading under its plate, never replacing a
    // file. Raises rtl::Error naming the file; the reading is kept, but
    // cannot be confirmed until its evidence is saved.
    void saveEvidence();

    // Whether plate may be confirmed: after a saved reading, or after a
    // picture with no plate found, and only with a plate typed.
    bool canConfirm(const QString &plate) const;
    // Hands plate to the host. A typed plate for a picture without a
    // reading names its saved evidence (raises rtl::Error, nothing
    // confirmed, when that cannot be saved); a corrected reading renames
    // the evidence, and when that fails raises rtl::Error with the plate
    // confirmed all the same and the evidence keeping its name.
    void confirm(const QString &plate);
    // The run ends without a plate for the host.
    void cancel();

    // What the host receives after a run.
    const QString &processedPlate() const { return m_processedPlate; }
    double processedConfidence() const { return m_processedConfidence; }
    const QString &processedFileName() const { return m_processedFileName; }
    bool isConfirmed() const { return m_confirmed; }

private:
    enum class State { None, Read, NothingFound };

    void nothingFound();
    void judge();

    const Settings &m_settings;
    std::unique_ptr<TOpenALPR> m_engine;
    QStringList m_engineSettings; // country, configuration file, runtime folder
    bool m_engineLoaded = false;
    QImage m_mask;
    EncodedPicture m_picture;
    std::unique_ptr<TOpenALPRResult> m_result;
    PlateReading m_reading;
    Verdict m_verdict = Verdict::None;
    QString m_verdictProblem;
    QString m_doubt;
    double m_shownConfidence = 0;
    QImage m_evidence;
    State m_state = State::None;
    QString m_processedPlate;
    double m_processedConfidence = 0;
    QString m_processedFileName;
    bool m_confirmed = false;
};
