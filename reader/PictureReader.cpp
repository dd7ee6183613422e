#include "PictureReader.h"

#include "capture/CaptureSession.h"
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
        m_session.saveEvidence();
        outcome.evidence = m_session.processedFileName();
    }
    outcome.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return outcome;
}
