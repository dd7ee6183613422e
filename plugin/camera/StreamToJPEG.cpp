#include "camera/StreamToJPEG.h"

#include "Error.h"
#include "openalpr/TruncatedPicture.h"

#include <QBuffer>
#include <QImageReader>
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
    const QString shown = url.isValid() ? url.toString(QUrl::RemoveUserInfo) : source;
    const QString from = shown.isEmpty() ? QString() : QStringLiteral("Dirección: %1\n").arg(shown);
    if (data.isEmpty())
        throw rtl::Error(kNoPicture,
                         from + QStringLiteral("Causa: la respuesta está vacía, no es una foto JPEG"));

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        throw rtl::Error(kNoPicture,
                         from + QStringLiteral("Causa: la respuesta no es una foto JPEG (%1 bytes: %2)")
                                    .arg(data.size())
                                    .arg(reader.errorString()));
    }
    if (TruncatedPicture::isTruncated(data)) {
        throw rtl::Error(
            TruncatedPicture::kDamaged + QStringLiteral(" Tome otra foto (Ctrl+P)."),
            from +
                QStringLiteral("Causa: la foto JPEG termina antes de su final (%1 bytes)").arg(data.size()));
    }
    return image;
}
