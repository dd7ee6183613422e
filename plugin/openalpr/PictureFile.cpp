/*
 * Reads picture files for the facade and the capture window. loadPictureFile checks the size from
 * the header, then decodes through QImageReader in the file's own format. loadEncodedPictureFile
 * reads the whole file, sends it through PictureDecoder and turns any Problem into rtl::Error
 * through refuse. EncodedPicture::fromBytes pairs a picture decoded elsewhere with bytes and keeps
 * the bytes only when they could stand for it.
 */
#include "openalpr/PictureFile.h"

#include "Error.h"
#include "openalpr/PictureDecoder.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

namespace
{

const QString kCannotOpen = QStringLiteral("No se pudo abrir la imagen. Elija otra imagen.");

// Native separators, so the path reads as the operator's system shows it.
QString fileDetails(const QString &fileName, const QString &cause)
{
    return QStringLiteral("Archivo: %1\nCausa: %2").arg(QDir::toNativeSeparators(fileName), cause);
}

// Every branch throws: the operator's text comes first, then details naming the file and the
// decoder's cause.
[[noreturn]] void refuse(const QString &fileName, const PictureDecoder::Decoded &decoded)
{
    switch (decoded.problem) {
    case PictureDecoder::Problem::Damaged:
        throw rtl::Error(PictureDecoder::kDamaged + QStringLiteral(" Elija otra imagen."),
                         fileDetails(fileName, QStringLiteral("el archivo termina antes del final de la "
                                                              "imagen o está dañado (%1)")
                                                   .arg(decoded.cause)));
    case PictureDecoder::Problem::TooLarge:
        throw rtl::Error(decoded.text + QStringLiteral(" Elija otra imagen."),
                         fileDetails(fileName, decoded.cause));
    // NotAPicture and any other problem get the generic text.
    default:
        throw rtl::Error(kCannotOpen, fileDetails(fileName, decoded.cause));
    }
}

} // namespace

QImage loadPictureFile(const QString &AFileName)
{
    QImageReader reader(AFileName);
    reader.setAutoTransform(true);
    // Read from the header alone; nothing is decoded yet.
    const QSize size = reader.size();
    if (qint64(size.width()) * size.height() > PictureDecoder::kMaxPixels)
        throw rtl::Error(
            PictureDecoder::tooLargeText(size) + QStringLiteral(" Elija otra imagen."),
            fileDetails(AFileName, QStringLiteral("%1 x %2 píxeles").arg(size.width()).arg(size.height())));
    // Kept in the file's own format and at full size, with no reduction.
    QImage picture = reader.read();
    if (picture.isNull())
        throw rtl::Error(kCannotOpen, fileDetails(AFileName, reader.errorString()));
    return picture;
}

EncodedPicture EncodedPicture::fromBytes(QImage picture, QByteArray bytes)
{
    const PictureDecoder::Header header = PictureDecoder::inspect(bytes);
    // The same test as asEncoded: JPEG or PNG bytes, unturned and of the picture's exact size. A
    // picture reduced by 2, for example, no longer matches, so the bytes are dropped.
    const bool asDecoded = (header.format == "jpeg" || header.format == "png") &&
                           header.orientation == QImageIOHandler::TransformationNone &&
                           header.size == picture.size();
    return {std::move(picture), asDecoded ? std::move(bytes) : QByteArray()};
}

EncodedPicture loadEncodedPictureFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw rtl::Error(kCannotOpen, fileDetails(AFileName, file.errorString()));
    QByteArray bytes = file.readAll();
    // The whole file is in memory at this point; decode works on the bytes alone.
    file.close();
    PictureDecoder::Decoded decoded = PictureDecoder::decode(bytes);
    if (decoded.problem != PictureDecoder::Problem::None)
        refuse(AFileName, decoded);
    return {std::move(decoded.picture), decoded.asEncoded ? std::move(bytes) : QByteArray()};
}
