/*
 * Loads a picture file into a capture session, has the session read it, and copies the reading,
 * the verdict and, when asked, the saved evidence into an Outcome. A picture that fails to load or
 * read raises a one-line English rtl::Error. A failed evidence save is stored in the Outcome
 * instead of being raised.
 */
#include "PictureReader.h"

#include "capture/CaptureSession.h"
#include "capture/PlateImageFile.h"
#include "Error.h"
#include "openalpr/PictureFile.h"

#include <QElapsedTimer>
#include <QFile>

namespace
{

// A picture the plug-in could not load, said in English: a file that
// cannot be opened says why; one that opens cannot be decoded.
rtl::Error unreadable(const QString &picture)
{
    // The file is opened again to tell two cases apart: a file that cannot be opened gets the
    // system's reason, and one that opens must have failed to decode.
    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        return rtl::Error(QStringLiteral("cannot open the picture: %1").arg(file.errorString()));
    return rtl::Error(QStringLiteral("cannot decode the picture: it is damaged, cut short, too large or "
                                     "not a picture"));
}

EncodedPicture load(const QString &picture)
{
    try {
        return loadEncodedPictureFile(picture);
    } catch (const rtl::Error &) {
        // The loader's own error is replaced by the English one from unreadable(), so the caller
        // sees only that cause.
        throw unreadable(picture);
    }
}

} // namespace

QString detailsOf(const rtl::Error &error)
{
    // Details are used when present, else the message. Blank lines are dropped and the rest are
    // joined, so "a\n\nb" gives "a; b".
    const QString details = error.details().isEmpty() ? error.message() : error.details();
    return details.split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral("; "));
}

PictureReader::PictureReader(CaptureSession &session, bool saveEvidence)
    : m_session(session), m_saveEvidence(saveEvidence)
{
}

PictureReader::Outcome PictureReader::read(const QString &picture) const
{
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    outcome.picture = picture;
    // Loading happens outside the try below, so a load failure keeps load()'s message instead of
    // the "cannot read" prefix.
    m_session.setPicture(load(picture));
    try {
        m_session.read();
    } catch (const rtl::Error &error) {
        throw rtl::Error(QStringLiteral("cannot read the picture: %1").arg(detailsOf(error)));
    }
    outcome.reading = m_session.reading();
    // trusted and evidence are set only when a plate was found; otherwise they stay false and
    // empty.
    if (m_session.found()) {
        outcome.trusted = m_session.verdict() == CaptureSession::Verdict::Trusted;
        if (m_saveEvidence)
            save(outcome);
    }
    // The time is taken after any save, so it covers loading, reading and saving.
    outcome.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return outcome;
}

void PictureReader::save(Outcome &outcome) const
{
    try {
        m_session.saveEvidence();
        outcome.evidence = m_session.processedFileName();
    } catch (const PlateImageFile::SaveError &error) {
        outcome.error = error.plainText();
    } catch (const rtl::Error &error) {
        outcome.error = QStringLiteral("cannot save the evidence picture: %1").arg(detailsOf(error));
    }
}
