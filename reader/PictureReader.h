#pragma once

#include "capture/PlateReading.h"

#include <QString>

class CaptureSession;
namespace rtl
{
class Error;
}

// The technical detail of an error of the plug-in's, on one line: its
// message is the operator's advice, written for the window.
QString detailsOf(const rtl::Error &error);

// Reads picture files through a capture session, as the capture window
// reads a picture: the whole picture is recognised, the best plate chosen
// and judged, and, when asked, the annotated picture saved as evidence
// (nothing is saved when no plate is found).
class PictureReader
{
public:
    struct Outcome {
        QString picture;
        PlateReading reading;
        bool trusted = false;    // the plate field would be green
        QString evidence;        // the saved picture; empty when none
        QString error;           // why the evidence of a reading was not saved
        double milliseconds = 0; // from reading the file to the saved picture
    };

    // The session's engine must be started. Evidence is saved into the
    // session's picture folder only when saveEvidence is set.
    PictureReader(CaptureSession &session, bool saveEvidence);

    // Raises rtl::Error for a picture that cannot be read, its message in
    // English on one line. A reading whose evidence cannot be saved is
    // returned all the same, with the error in English.
    Outcome read(const QString &picture) const;

private:
    void save(Outcome &outcome) const;

    CaptureSession &m_session;
    bool m_saveEvidence;
};
