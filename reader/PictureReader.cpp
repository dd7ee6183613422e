#include "PictureReader.h"

#include "capture/PlateDrawing.h"
#include "capture/PlateImageFile.h"
#include "openalpr/openalpr.h"
#include "settings/PictureFolder.h"

#include <QElapsedTimer>

#include <utility>

PictureReader::PictureReader(TOpenALPR &engine, double threshold, QString evidenceFolder)
    : m_engine(engine), m_threshold(threshold), m_evidenceFolder(std::move(evidenceFolder))
{
}

PictureReader::Outcome PictureReader::read(const QString &picture) const
{
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    outcome.picture = picture;
    const EncodedPicture encoded = loadEncodedPictureFile(picture);
    const QImage &input = encoded.picture;
    outcome.result = m_engine.RecognizePicture(encoded, nullptr);
    outcome.reading = PlateReading::choose(*outcome.result);
    if (outcome.reading.found()) {
        outcome.trusted = outcome.reading.trusted(m_threshold);
        const QImage annotated = PlateDrawing::annotate(input, *outcome.result, outcome.reading.index);
        PictureFolder::prepare(m_evidenceFolder);
        outcome.evidence = PlateImageFile::save(annotated, m_evidenceFolder, outcome.reading.plate, nullptr);
    }
    outcome.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return outcome;
}
