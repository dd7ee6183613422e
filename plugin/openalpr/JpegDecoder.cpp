/*
 * Decodes JPEG data held in memory with libjpeg, reading either the header alone or the whole
 * picture. Reader owns one decompressor over the caller's bytes and splits the work into
 * readHeader, start and readRows, which must run in that order. Each step sets its own setjmp
 * point, so a fatal libjpeg error inside it returns false from that step. ErrorManager is placed
 * where libjpeg looks for its error handler and carries the jump target, the last error text and
 * the early-end flag, which decode copies into Pixels. headerOf takes the size and the EXIF
 * orientation from the APP1 markers saved during readHeader.
 */
#include "openalpr/JpegDecoder.h"

#include <QtEndian>

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace JpegDecoder
{

namespace
{

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoder step that was running. The steps keep no
// C++ objects of their own across the jump.
struct ErrorManager {
    // Must stay the first member: libjpeg hands back a pointer to it, and errorExit and
    // emitMessage cast that pointer to the whole ErrorManager.
    jpeg_error_mgr pub;
    // Set by whichever Reader step is running at the moment.
    std::jmp_buf jump;
    bool endedEarly = false;
    // Filled only by errorExit; decode uses it as the reason when no picture comes out.
    char message[JMSG_LENGTH_MAX] = {};
};

void errorExit(j_common_ptr info)
{
    // The cast holds because pub is the first member of ErrorManager.
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    // Returns into the setjmp of the current Reader step, which then returns false.
    std::longjmp(errors->jump, 1);
}

// Warnings go nowhere (libjpeg prints them by default); the one that says
// the data ended early is remembered.
void emitMessage(j_common_ptr info, int level)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    // Negative levels are warnings and positive ones trace messages; all are dropped except the
    // end-of-data warning.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        errors->endedEarly = true;
}

class Reader
{
public:
    // Keeps only a reference to bytes, so the data must outlive the Reader; jpeg_mem_src reads it
    // in place.
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes)
    {
        // The error manager is installed before jpeg_create_decompress, as libjpeg expects err to
        // be set first.
        m_info.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = errorExit;
        m_errors.pub.emit_message = emitMessage;
        jpeg_create_decompress(&m_info);
    }
    // Also cleans up after a failed step, since the decompressor stays valid after a longjmp.
    ~Reader() { jpeg_destroy_decompress(&m_info); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool readHeader()
    {
        if (setjmp(m_errors.jump))
            return false;
        jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char *>(m_bytes.constData()),
                     static_cast<unsigned long>(m_bytes.size()));
        // Keeps APP1 markers of up to 0xFFFF bytes, which is a whole segment, so headerOf can find
        // the EXIF one; this must come before jpeg_read_header.
        jpeg_save_markers(&m_info, JPEG_APP0 + 1, 0xFFFF);
        // TRUE requires an image, so a tables-only stream raises an error, jumps back and makes
        // this step return false.
        jpeg_read_header(&m_info, TRUE);
        return true;
    }

    bool start(int reduction)
    {
        if (setjmp(m_errors.jump))
            return false;
        // libjpeg scales by scale_num/scale_denom inside the DCT; for example, reduction 4 on a
        // 4000 x 3000 picture gives 1000 x 750 output.
        m_info.scale_num = 1;
        m_info.scale_denom = static_cast<unsigned int>(reduction);
        // Chosen from the header's colour space, so readHeader must already have run.
        m_info.out_color_space = outputSpace();
        jpeg_start_decompress(&m_info);
        return true;
    }

    bool readRows(QImage &picture)
    {
        if (setjmp(m_errors.jump))
            return false;
        // Each scanline goes straight into the matching row of picture, which must be output_width
        // x output_height in the format decode chose.
        while (m_info.output_scanline < m_info.output_height) {
            JSAMPROW row = picture.scanLine(static_cast<int>(m_info.output_scanline));
            jpeg_read_scanlines(&m_info, &row, 1);
        }
        // Skipped when a row fails; the destructor then releases the unfinished decompressor.
        jpeg_finish_decompress(&m_info);
        return true;
    }

    // Grey stays grey; CMYK is read as it is and turned into RGB after.
    J_COLOR_SPACE outputSpace() const
    {
        if (m_info.jpeg_color_space == JCS_GRAYSCALE)
            return JCS_GRAYSCALE;
        if (m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK)
            return JCS_CMYK;
        // These libjpeg-turbo spaces write four bytes a pixel in the memory order of Qt's
        // 0xAARRGGBB word, so RGB32 rows need no conversion afterwards.
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    }

    // Public because decode reads the output size and colour space directly.
    jpeg_decompress_struct m_info{};
    ErrorManager m_errors;

private:
    const QByteArray &m_bytes;
};

// Inverted CMYK, as Adobe's programs write it, into RGB32 in place.
void cmykToRgb(QImage &picture)
{
    // CMYK output also takes four bytes a pixel, so each pixel's bytes are read before its RGB
    // word replaces them, which lets this work in place.
    for (int y = 0; y < picture.height(); ++y) {
        auto *pixel = reinterpret_cast<QRgb *>(picture.scanLine(y));
        const uchar *cmyk = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x, cmyk += 4) {
            // Inverted data stores 255 for no ink, so each channel times k/255 gives the colour:
            // c=255, m=128, y=0, k=255 gives 255, 128, 0.
            const int k = cmyk[3];
            pixel[x] = qRgb(cmyk[0] * k / 255, cmyk[1] * k / 255, cmyk[2] * k / 255);
        }
    }
}

Header headerOf(const jpeg_decompress_struct &info)
{
    Header header;
    header.size = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        const QByteArrayView data(marker->data, marker->data_length);
        // The first APP1 marker that starts with the EXIF identifier wins; other APP1 markers are
        // passed over.
        if (marker->marker == JPEG_APP0 + 1 && data.startsWith(QByteArrayView("Exif\0\0", 6))) {
            header.orientation = exifOrientation(data);
            break;
        }
    }
    return header;
}

} // namespace

bool isJpeg(const QByteArray &bytes)
{
    // The SOI marker followed by the 0xFF that begins the next marker.
    return bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3));
}

bool readHeader(const QByteArray &bytes, Header &header)
{
    Reader reader(bytes);
    if (!reader.readHeader())
        return false;
    // headerOf must run while reader is alive, because the marker list belongs to the
    // decompressor.
    header = headerOf(reader.m_info);
    return true;
}

Pixels decode(const QByteArray &bytes, int reduction)
{
    Pixels pixels;
    Reader reader(bytes);
    // The && keeps the step order: start runs only after a good header.
    if (reader.readHeader() && reader.start(reduction)) {
        // Matches outputSpace: grey becomes Grayscale8, and both RGB and CMYK become RGB32, whose
        // four bytes a pixel hold CMYK until cmykToRgb runs.
        const QImage::Format format =
            reader.m_info.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
        QImage picture(static_cast<int>(reader.m_info.output_width),
                       static_cast<int>(reader.m_info.output_height), format);
        // QImage is null when the bitmap cannot be allocated; this is reported here because
        // libjpeg has no message for it.
        if (picture.isNull()) {
            pixels.error = QStringLiteral("no memory for %1 x %2 pixels")
                               .arg(reader.m_info.output_width)
                               .arg(reader.m_info.output_height);
        } else if (reader.readRows(picture)) {
            if (reader.m_info.out_color_space == JCS_CMYK)
                cmykToRgb(picture);
            pixels.picture = std::move(picture);
        }
    }
    // Copied whether or not a picture came out, so a truncated picture that libjpeg padded still
    // reports the early end.
    pixels.endedEarly = reader.m_errors.endedEarly;
    if (pixels.picture.isNull() && pixels.error.isEmpty())
        pixels.error = QString::fromLatin1(reader.m_errors.message);
    return pixels;
}

// An APP1 segment: "Exif\0\0", then a TIFF header (byte order, 42, offset of
// the first directory) and directory entries of 12 bytes: tag, type, count,
// value. Orientation is tag 0x0112, a short.
QImageIOHandler::Transformations exifOrientation(QByteArrayView app1)
{
    // Skips the six-byte identifier; shorter data gives an empty view.
    const QByteArrayView tiff = app1.sliced(qMin<qsizetype>(6, app1.size()));
    // The TIFF header alone takes 8 bytes: byte-order mark, 42 and the directory offset.
    if (tiff.size() < 8)
        return QImageIOHandler::TransformationNone;
    const bool little = tiff.startsWith("II");
    const auto *base = reinterpret_cast<const uchar *>(tiff.data());
    auto read16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(base + at) : qFromBigEndian<quint16>(base + at);
    };
    auto read32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(base + at) : qFromBigEndian<quint32>(base + at);
    };
    if (!little && !tiff.startsWith("MM"))
        return QImageIOHandler::TransformationNone;
    // Offsets count from the start of the TIFF header; qint64 keeps directory + 2 from
    // overflowing.
    const qint64 directory = read32(4);
    if (directory + 2 > tiff.size())
        return QImageIOHandler::TransformationNone;
    const int entries = read16(directory);
    for (int i = 0; i < entries; ++i) {
        // Entries follow the 2-byte count; for example, with the directory at 8, entry 3 starts at
        // 8 + 2 + 36 = 46.
        const qint64 entry = directory + 2 + 12 * qint64(i);
        // Stops at the first entry that would run past the data.
        if (entry + 12 > tiff.size())
            break;
        if (read16(entry) != 0x0112)
            continue;
        static const QImageIOHandler::Transformations kByTag[] = {
            QImageIOHandler::TransformationNone,
            QImageIOHandler::TransformationMirror,
            QImageIOHandler::TransformationRotate180,
            QImageIOHandler::TransformationFlip,
            QImageIOHandler::TransformationFlipAndRotate90,
            QImageIOHandler::TransformationRotate90,
            QImageIOHandler::TransformationMirrorAndRotate90,
            QImageIOHandler::TransformationRotate270};
        // The value field sits at entry + 8; a short fills its first two bytes in either byte
        // order.
        const int tag = read16(entry + 8);
        // The tag indexes the table from 1: EXIF 6 gives kByTag[5], Rotate90.
        return tag >= 1 && tag <= 8 ? kByTag[tag - 1] : QImageIOHandler::TransformationNone;
    }
    return QImageIOHandler::TransformationNone;
}

} // namespace JpegDecoder
