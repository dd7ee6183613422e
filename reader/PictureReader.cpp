#include "PictureReader.h"

#include "capture/CaptureSession.h"
#include "capture/PlateImageFile.h"
#include "Error.h"
#include "openalpr/openalpr.h"

#include <QElapsedTimer>

PictureReader::PictureReader(CaptureSession &session) : m_session(session) {}

PictureReader::Outcome PictureReader::read(const QString &picture) const
{
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    outcome.picture = picture;
    m_session.setPicture(loadEncodedPictureFile(picture));
    m_session.read();
    outcome.reading = m_session.reading();
    if (m_session.found()) {
        outcome.trusted = m_session.verdict() == CaptureSession::Verdict::Trusted;
        try {
            m_session.saveEvidence();
            outcome.evidence = m_session.processedFileName();
        } catch (const PlateImageFile::SaveError &error) {
            outcome.error = error.plainText();
        } catch (const rtl::Error &error) {
            outcome.error = error.message() + u' ' + error.details();
        }
    }
    outcome.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return outcome;
}
