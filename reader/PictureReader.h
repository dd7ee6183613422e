#pragma once

#include "capture/PlateReading.h"

#include <QString>

class CaptureSession;

// Reads picture files through a capture session, as the capture window
// reads a picture: the whole picture is recognised, the best plate chosen
// and judged, and the annotated picture saved as evidence (nothing is saved
// when no plate is found).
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

    // The session's engine must be started.
    explicit PictureReader(CaptureSession &session);

    // Raises rtl::Error for a picture that cannot be read. A reading whose
    // evidence cannot be saved is returned all the same, with the error.
    Outcome read(const QString &picture) const;

private:
    CaptureSession &m_session;
};
