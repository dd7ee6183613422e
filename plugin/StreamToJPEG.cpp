/*
 * Decodes a camera's answer strictly as JPEG into a QImage, and throws an rtl::Error that names
 * the source, the byte count and the reader's reason when decoding fails.
 */
#include "StreamToJPEG.h"

#include "Error.h"

#include <QBuffer>
#include <QImageReader>

QImage StreamToJPEG(const QByteArray &data, const QString &source)
{
    const QString from = source.isEmpty() ? QString() : QStringLiteral(" from ") + source;
    if (data.isEmpty())
        throw rtl::Error(QStringLiteral("The camera's answer%1 is empty, not a JPEG picture").arg(from));

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // With detection off, data in any other format fails instead of being decoded by another image
    // plug-in.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        throw rtl::Error(QStringLiteral("The camera's answer%1 is not a JPEG picture (%2 bytes: %3)")
                             .arg(from)
                             .arg(data.size())
                             .arg(reader.errorString()));
    }
    return image;
}
