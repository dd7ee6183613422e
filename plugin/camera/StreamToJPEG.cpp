/*
 * Turns a camera's answer into a picture, or into an rtl::Error whose text says what the operator
 * can do and whose details give the shown address and the cause. The address loses its user
 * information first. Empty data is rejected before decoding, and each problem the decoder reports
 * is mapped to its own advice.
 */
#include "camera/StreamToJPEG.h"

#include "Error.h"
#include "openalpr/PictureDecoder.h"

#include <QUrl>

namespace
{

const QString kNoPicture =
    QStringLiteral("La cámara no envió una foto. Compruebe la dirección de la cámara en "
                   "Configuración (F12).");

} // namespace

QImage StreamToJPEG(const QByteArray &data, const QString &source)
{
    // User and password written into the address stay out of the text.
    const QUrl url(source);
    // An address that QUrl cannot parse is shown exactly as given.
    const QString shown = url.isValid() ? url.toString(QUrl::RemoveUserInfo) : source;
    // An empty source adds no address line, so the details hold only the cause.
    const QString from = shown.isEmpty() ? QString() : QStringLiteral("Dirección: %1\n").arg(shown);
    // Checked before decoding so that the cause names an empty answer rather than a decoder
    // message.
    if (data.isEmpty())
        throw rtl::Error(kNoPicture,
                         from + QStringLiteral("Causa: la respuesta está vacía, no es una foto JPEG"));

    PictureDecoder::Decoded decoded = PictureDecoder::decode(data, QByteArrayLiteral("jpeg"));
    // Any problem value not listed here falls to the default case and is reported as data that is
    // no JPEG picture, with its size and the decoder's cause.
    switch (decoded.problem) {
    case PictureDecoder::Problem::None:
        return std::move(decoded.picture);
    case PictureDecoder::Problem::Damaged:
        throw rtl::Error(PictureDecoder::kDamaged + QStringLiteral(" Tome otra foto (Ctrl+P)."),
                         from + QStringLiteral("Causa: la foto JPEG termina antes de su final o está dañada "
                                               "(%1 bytes: %2)")
                                    .arg(data.size())
                                    .arg(decoded.cause));
    case PictureDecoder::Problem::TooLarge:
        throw rtl::Error(decoded.text + QStringLiteral(" Compruebe la resolución de la cámara."),
                         from + QStringLiteral("Causa: %1").arg(decoded.cause));
    default:
        throw rtl::Error(kNoPicture,
                         from + QStringLiteral("Causa: la respuesta no es una foto JPEG (%1 bytes: %2)")
                                    .arg(data.size())
                                    .arg(decoded.cause));
    }
}
