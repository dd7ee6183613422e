// The engine's picture input: pictures whose header claims more pixels than
// the engine decodes are refused from the header, whatever the format; large
// ones are decoded reduced, small ones at their size; a JPEG's EXIF
// orientation turns it upright.

#include "OrientedJpeg.h"
#include "PictureDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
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

// 64 x 32, upright: dark in its top-left corner, light elsewhere.
QImage cornerPicture()
{
    QImage picture(64, 32, QImage::Format_Grayscale8);
    picture.fill(230);
    QPainter(&picture).fillRect(0, 0, 16, 16, Qt::black);
    return picture;
}

alpr::DecodedPicture decoded(const QByteArray &bytes)
{
    return alpr::decodeForReading(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                  std::size_t(bytes.size()));
}

} // namespace

class PictureDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("whole"); // empty: refused
        QTest::addColumn<QSize>("pixels");

        const QSize none(0, 0);
        QTest::newRow("RLE BMP of 30000 x 30000") << rleBmp(30000, 30000) << none << none;
        QTest::newRow("RLE BMP of 30000 x 30000, top down") << rleBmp(30000, -30000) << none << none;
        QTest::newRow("OS/2 BMP of 65535 x 65535") << rleBmp(65535, 65535, true) << none << none;
        QTest::newRow("RLE BMP of 40 x 30") << rleBmp(40, 30) << QSize(40, 30) << QSize(40, 30);
        QTest::newRow("RLE BMP of 40 x 30, top down") << rleBmp(40, -30) << QSize(40, 30) << QSize(40, 30);
        QTest::newRow("RLE BMP of 8000 x 6000: reduced")
            << rleBmp(8000, 6000) << QSize(8000, 6000) << QSize(4000, 3000);
        QTest::newRow("BMP with its header cut") << rleBmp(40, 30).left(20) << none << none;
        QTest::newRow("progressive JPEG of 10000 x 10000")
            << jpegClaiming(10000, 10000, true) << none << none;
        QTest::newRow("progressive JPEG of 16 x 16")
            << jpegClaiming(0, 0, true) << QSize(16, 16) << QSize(16, 16);
        QTest::newRow("progressive JPEG of 640 x 480")
            << jpegClaiming(640, 480, true) << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("progressive JPEG of 8000 x 6000: reduced")
            << jpegClaiming(8000, 6000, true) << QSize(8000, 6000) << QSize(4000, 3000);
        QTest::newRow("baseline JPEG of 640 x 480")
            << jpegClaiming(640, 480, false) << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("baseline JPEG of 6000 x 4000: whole")
            << jpegClaiming(6000, 4000, false) << QSize(6000, 4000) << QSize(6000, 4000);
        QTest::newRow("baseline JPEG of 8000 x 6000: a half")
            << jpegClaiming(8000, 6000, false) << QSize(8000, 6000) << QSize(4000, 3000);
        QTest::newRow("baseline JPEG of 16330 x 12250: a quarter")
            << jpegClaiming(16330, 12250, false) << QSize(16330, 12250) << QSize(4083, 3063);
        QTest::newRow("baseline JPEG of 16000 x 16000") << jpegClaiming(16000, 16000, false) << none << none;
    }

    void sizes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, whole);
        QFETCH(QSize, pixels);
        const alpr::DecodedPicture picture = decoded(bytes);
        QCOMPARE(QSize(picture.size.width, picture.size.height), whole);
        QCOMPARE(QSize(picture.grey.cols, picture.grey.rows), pixels);
    }

    // The stored pixels are turned as the tag says; a tag that cannot be
    // read leaves them as stored.
    void orientation_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("upright");

        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("%d", orientation) << orientedJpeg(cornerPicture(), orientation) << true;
        QTest::newRow("6, big-endian") << orientedJpeg(cornerPicture(), 6, true) << true;
        QByteArray jpeg = orientedJpeg(cornerPicture(), 6);
        QByteArray beyond = jpeg;
        beyond[16] = char(0xF0); // the IFD past the segment's end
        QTest::newRow("6, its IFD past the segment") << beyond << false;
        const qsizetype value = jpeg.indexOf(QByteArray("\x12\x01\x03\x00", 4)) + 8;
        jpeg[value] = 9;
        QTest::newRow("9: no orientation") << jpeg << false;
    }

    void orientation()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, upright);
        const alpr::DecodedPicture picture = decoded(bytes);
        QCOMPARE(picture.size, picture.grey.size());
        // As stored, the picture of orientation 6 is turned a quarter
        // anticlockwise: its dark corner at the bottom left.
        QCOMPARE(picture.grey.cols, upright ? 64 : 32);
        const cv::Rect dark = upright ? cv::Rect(0, 0, 16, 16) : cv::Rect(0, 48, 16, 16);
        QVERIFY(cv::mean(picture.grey(dark))[0] < 60);
        QVERIFY(cv::mean(picture.grey)[0] > 150);
    }
};

QTEST_GUILESS_MAIN(PictureDecoderTest)
#include "tst_picture_decoder.moc"
