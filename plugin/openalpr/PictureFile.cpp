#include "openalpr/PictureFile.h"

#include "Error.h"
#include "openalpr/PictureDecoder.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

namespace
{

[[noreturn]] void refuse(const QString &fileName, const PictureDecoder::Decoded &decoded)
{
    const QString file = QDir::toNativeSeparators(fileName);
    switch (decoded.problem) {
    case PictureDecoder::Problem::Damaged:
        throw rtl::Error(PictureDecoder::kDamaged + QStringLiteral(" Elija otra imagen."),
                         QStringLiteral("Archivo: %1\nCausa: el archivo termina antes del final de la imagen "
                                        "o está dañado (%2)")
                             .arg(file, decoded.cause));
    case PictureDecoder::Problem::TooLarge:
        throw rtl::Error(decoded.text + QStringLiteral(" Elija otra imagen."),
                         QStringLiteral("Archivo: %1\nCausa: %2").arg(file, decoded.cause));
    default:
        throw rtl::Error(QStringLiteral("No se pudo abrir la imagen. Elija otra imagen."),
                         QStringLiteral("Archivo: %1\nCausa: %2").arg(file, decoded.cause));
    }
}

} // namespace

QImage loadPictureFile(const QString &AFileName)
{
    QImageReader reader(AFileName);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (qint64(size.width()) * size.height() > PictureDecoder::kMaxPixels) {
        PictureDecoder::Decoded tooLarge;
        tooLarge.problem = PictureDecoder::Problem::TooLarge;
        tooLarge.text = PictureDecoder::tooLargeText(size);
        tooLarge.cause = QStringLiteral("%1 x %2 píxeles").arg(size.width()).arg(size.height());
        refuse(AFileName, tooLarge);
    }
    QImage picture = reader.read();
    if (picture.isNull())
        throw rtl::Error(QStringLiteral("No se pudo abrir la imagen. Elija otra imagen."),
                         QStringLiteral("Archivo: %1\nCausa: %2")
                             .arg(QDir::toNativeSeparators(AFileName), reader.errorString()));
    return picture;
}

EncodedPicture EncodedPicture::fromBytes(QImage picture, QByteArray bytes)
{
    const PictureDecoder::Header header = PictureDecoder::inspect(bytes);
    const bool asDecoded = (header.format == "jpeg" || header.format == "png") &&
                           header.orientation == QImageIOHandler::TransformationNone &&
                           header.size == picture.size();
    return {std::move(picture), asDecoded ? std::move(bytes) : QByteArray()};
}

EncodedPicture loadEncodedPictureFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw rtl::Error(QStringLiteral("No se pudo abrir la imagen. Elija otra imagen."),
                         QStringLiteral("Archivo: %1\nCausa: %2")
                             .arg(QDir::toNativeSeparators(AFileName), file.errorString()));
    QByteArray bytes = file.readAll();
    file.close();
    PictureDecoder::Decoded decoded = PictureDecoder::decode(bytes);
    if (decoded.problem != PictureDecoder::Problem::None)
        refuse(AFileName, decoded);
    return {std::move(decoded.picture), decoded.asEncoded ? std::move(bytes) : QByteArray()};
}
