// The engine's picture input: pictures whose header claims more pixels than
// the engine decodes are refused from the header, whatever the format, and
// small pictures of every format still decode.

#include "PictureDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <cstring>

namespace
{

void putLe(QByteArray &bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An 8-bit RLE BMP of the given size holding only the end-of-picture code:
// a few dozen bytes whatever the size. A 12-byte (OS/2) header holds 16-bit
// sizes.
QByteArray rleBmp(qint32 width, qint32 height, bool coreHeader = false)
{
    const int header = coreHeader ? 12 : 40;
    const int paletteEntry = coreHeader ? 3 : 4;
    const QByteArray rle("\x00\x01", 2);
    QByteArray bytes(14 + header + 2 * paletteEntry, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLe(bytes, 10, quint32(bytes.size()), 4);
    putLe(bytes, 14, quint32(header), 4);
    if (coreHeader) {
        putLe(bytes, 18, quint32(width), 2);
        putLe(bytes, 20, quint32(height), 2);
        putLe(bytes, 22, 1, 2);
        putLe(bytes, 24, 8, 2);
    } else {
        putLe(bytes, 18, quint32(width), 4);
        putLe(bytes, 22, quint32(height), 4);
        putLe(bytes, 26, 1, 2);
        putLe(bytes, 28, 8, 2);
        putLe(bytes, 30, 1, 4); // BI_RLE8
        putLe(bytes, 34, quint32(rle.size()), 4);
        putLe(bytes, 46, 2, 4); // colours used
    }
    bytes += rle;
    putLe(bytes, 2, quint32(bytes.size()), 4);
    return bytes;
}

// A small grey JPEG with its frame header's size replaced: the scans are cut
// short of such a size, which the decoder fills in.
QByteArray jpegClaiming(int width, int height, bool progressive)
{
    QImage picture(16, 16, QImage::Format_Grayscale8);
    picture.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(picture))
        qFatal("cannot write a JPEG");
    if (width > 0) {
        const char marker[2] = {'\xFF', progressive ? '\xC2' : '\xC0'};
        const qsizetype frame = bytes.indexOf(QByteArray(marker, 2));
        if (frame < 0)
            qFatal("no frame header");
        bytes[frame + 5] = char(height >> 8);
        bytes[frame + 6] = char(height & 0xFF);
        bytes[frame + 7] = char(width >> 8);
        bytes[frame + 8] = char(width & 0xFF);
    }
    return bytes;
}

} // namespace

class PictureDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width"); // 0: refused
        QTest::addColumn<int>("height");

        QTest::newRow("RLE BMP of 30000 x 30000") << rleBmp(30000, 30000) << 0 << 0;
        QTest::newRow("RLE BMP of 30000 x 30000, top down") << rleBmp(30000, -30000) << 0 << 0;
        QTest::newRow("OS/2 BMP of 65535 x 65535") << rleBmp(65535, 65535, true) << 0 << 0;
        QTest::newRow("RLE BMP of 40 x 30") << rleBmp(40, 30) << 40 << 30;
        QTest::newRow("RLE BMP of 40 x 30, top down") << rleBmp(40, -30) << 40 << 30;
        QTest::newRow("BMP with its header cut") << rleBmp(40, 30).left(20) << 0 << 0;
        QTest::newRow("progressive JPEG of 10000 x 10000") << jpegClaiming(10000, 10000, true) << 0 << 0;
        QTest::newRow("progressive JPEG of 16 x 16") << jpegClaiming(0, 0, true) << 16 << 16;
        QTest::newRow("progressive JPEG of 640 x 480") << jpegClaiming(640, 480, true) << 640 << 480;
        QTest::newRow("baseline JPEG of 10001 x 10000") << jpegClaiming(10001, 10000, false) << 0 << 0;
        QTest::newRow("baseline JPEG of 640 x 480") << jpegClaiming(640, 480, false) << 640 << 480;
    }

    void sizes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, height);
        const cv::Mat picture = alpr::decodePicture(
            reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
        QCOMPARE(picture.cols, width);
        QCOMPARE(picture.rows, height);
    }
};

QTEST_GUILESS_MAIN(PictureDecoderTest)
#include "tst_picture_decoder.moc"
