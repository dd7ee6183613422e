#pragma once

#include "capture/PlateReading.h"

#include <QString>

#include <memory>

class TOpenALPR;
class TOpenALPRResult;

// Reads picture files as the capture window reads a picture: the engine
// facade recognises the whole picture, the best plate is chosen and judged
// against the threshold, the plates are drawn and the annotated picture is
// saved in the evidence folder (nothing is saved when no plate is found).
class PictureReader
{
public:
    struct Outcome {
        QString picture;
        PlateReading reading;
        bool trusted = false;                    // the plate field would be green
        QString evidence;                        // the saved picture; empty when none
        double milliseconds = 0;                 // from reading the file to the saved picture
        std::unique_ptr<TOpenALPRResult> result; // the engine's whole answer
    };

    PictureReader(TOpenALPR &engine, double threshold, QString evidenceFolder);

    // Raises rtl::Error for a picture that cannot be read or saved.
    Outcome read(const QString &picture) const;

private:
    TOpenALPR &m_engine;
    double m_threshold;
    QString m_evidenceFolder;
};
