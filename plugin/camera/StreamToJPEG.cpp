#include "camera/StreamToJPEG.h"

#include "Error.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

QImage StreamToJPEG(const QByteArray &data, const QString &source)
{
    // A password written into the address stays out of the text.
    const QUrl url(source);
    const QString shown =
        url.isValid() && !url.password().isEmpty() ? url.toString(QUrl::RemovePassword) : source;
    const QString from = shown.isEmpty() ? QString() : QStringLiteral(" from ") + shown;
    if (data.isEmpty())
        throw rtl::Error(QStringLiteral("The camera's answer%1 is empty, not a JPEG picture").arg(from));

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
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
