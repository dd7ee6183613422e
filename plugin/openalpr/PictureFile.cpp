#include "openalpr/PictureFile.h"

#include "Error.h"
#include "openalpr/TruncatedPicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

QImage loadPictureFile(const QString &AFileName)
{
    QImageReader reader(AFileName);
    QImage picture = reader.read();
    if (picture.isNull())
        throw rtl::Error(QStringLiteral("No se pudo abrir la imagen. Elija otra imagen."),
                         QStringLiteral("Archivo: %1\nCausa: %2")
                             .arg(QDir::toNativeSeparators(AFileName), reader.errorString()));
    return picture;
}

EncodedPicture EncodedPicture::fromBytes(QImage picture, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const bool asDecoded = (format == "jpeg" || format == "png") &&
                           reader.transformation() == QImageIOHandler::TransformationNone &&
                           reader.size() == picture.size();
    buffer.close();
    return {std::move(picture), asDecoded ? std::move(bytes) : QByteArray()};
}

EncodedPicture loadEncodedPictureFile(const QString &AFileName)
{
    QFile file(AFileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Checked before decoding: a decoder may fail on such a file, or fill
    // the missing part in.
    if (TruncatedPicture::isTruncated(bytes))
        throw rtl::Error(TruncatedPicture::kDamaged + QStringLiteral(" Elija otra imagen."),
                         QStringLiteral("Archivo: %1\nCausa: el archivo termina antes del final de la imagen")
                             .arg(QDir::toNativeSeparators(AFileName)));
    QImage picture = loadPictureFile(AFileName);
    return EncodedPicture::fromBytes(std::move(picture), std::move(bytes));
}
