// Picture files decoded upright, whatever follows their end, and within
// bounded memory however large the photo.

#include "Error.h"
#include "openalpr/PictureDecoder.h"
#include "openalpr/PictureFile.h"
#include "PictureFixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace picturetest;

namespace
{

// Upright size of every test picture: 48 x 32, so the quadrants split at x = 24 and y = 16.
const QSize kUpright(48, 32);

// Quadrants of four colours: any turn or mirror moves one of them.
QColor quadrantColour(int x, int y)
{
    // A point lies on the right at x >= 24 and at the bottom at y >= 16. For example, (40, 8) is
    // top right and shows green.
    const bool right = x >= kUpright.width() / 2;
    const bool bottom = y >= kUpright.height() / 2;
    if (!bottom)
        return right ? QColor(20, 200, 20) : QColor(220, 20, 20);
    return right ? QColor(240, 240, 30) : QColor(20, 20, 220);
}

// The upright point shown at stored point (x, y), as EXIF defines each
// orientation (stored width and height swap from 5 on).
QPoint uprightPoint(int orientation, int x, int y)
{
    // Maps a stored pixel to the upright pixel it must show. For 6 the stored picture is 32 x 48,
    // and stored (0, 0) becomes upright (47, 0), the green top-right corner. Every case keeps the
    // result inside 48 x 32.
    const int w = kUpright.width(), h = kUpright.height();
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {w - 1 - y, x}; // stored turned a quarter counter-clockwise
    case 7:
        return {w - 1 - y, h - 1 - x};
    case 8:
        return {y, h - 1 - x}; // stored turned a quarter clockwise
    default:
        return {x, y};
    }
}

// The JPEG a phone writes: pixels as the sensor saw them, and the tag.
QByteArray storedJpeg(int orientation)
{
    // Orientations 5 to 8 store the picture with width and height swapped, here 32 x 48.
    const QSize size = orientation >= 5 ? kUpright.transposed() : kUpright;
    QImage stored(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QPoint at = uprightPoint(orientation, x, y);
            stored.setPixelColor(x, y, quadrantColour(at.x(), at.y()));
        }
    // Encoded at quality 95 so that the colour check after decoding has little loss to allow for.
    // The tag is then set on the encoded bytes.
    return withOrientation(encoded(stored, "JPEG", 95), orientation);
}

bool isUpright(const QImage &picture)
{
    // A picture left transposed (32 x 48) fails here before any colour is read.
    if (picture.size() != kUpright)
        return false;
    // One sample near the middle of each quadrant: red top left, green top right, blue bottom
    // left, yellow bottom right. Any two of these colours differ by about 200 in some channel. The
    // tolerance of 24 per channel therefore absorbs JPEG loss but never accepts a swapped
    // quadrant.
    for (const QPoint at : {QPoint(8, 8), QPoint(40, 8), QPoint(8, 24), QPoint(40, 24)}) {
        const QColor shown = picture.pixelColor(at), expected = quadrantColour(at.x(), at.y());
        if (qAbs(shown.red() - expected.red()) > 24 || qAbs(shown.green() - expected.green()) > 24 ||
            qAbs(shown.blue() - expected.blue()) > 24)
            return false;
    }
    return true;
}

// Fills every pixel with a different colour mix, so the encoded files are of ordinary photo size
// and not trivially compressible.
QImage photoLike(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256));
    return image;
}

} // namespace

class TestPictureFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes into the temporary directory, replacing any earlier file of the same name. A failed
    // or short write ends the whole run, so no test reads a partial file.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Empty when loading succeeds, else the rtl::Error message. Other exception types pass through
    // and fail the test.
    static QString errorOf(const QString &path)
    {
        try {
            loadEncodedPictureFile(path);
        } catch (const rtl::Error &e) {
            return e.message();
        }
        return {};
    }

private slots:
    void orientation_data()
    {
        QTest::addColumn<int>("orientation");
        // Indexed by orientation - 1, so each row's name matches its tag value.
        const char *names[] = {
            "1 as stored",  "2 mirrored",          "3 half turn",  "4 flipped",
            "5 transposed", "6 quarter clockwise", "7 transverse", "8 quarter counter-clockwise"};
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::newRow(names[orientation - 1]) << orientation;
    }

    // Shown upright; the engine reads the file's bytes only when they need
    // no turning, so its coordinates are the shown picture's.
    void orientation()
    {
        QFETCH(int, orientation);
        const QByteArray bytes = storedJpeg(orientation);
        const EncodedPicture picture = loadEncodedPictureFile(write(QStringLiteral("turned.jpg"), bytes));
        QVERIFY(isUpright(picture.picture));
        // The file's own bytes survive only for orientation 1. Every turned picture keeps no
        // bytes, so nothing can read the unturned pixels.
        QCOMPARE(picture.bytes, orientation == 1 ? bytes : QByteArray());
        // A still handed over with its bytes, as a camera's is.
        QCOMPARE(EncodedPicture::fromBytes(picture.picture, bytes).bytes, picture.bytes);
    }

    // Data after a picture's end (a phone's trailer, padding) is no damage;
    // a picture whose data ends early is.
    void endOfPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("damaged");
        const QImage image = photoLike(QSize(320, 240));
        // One MiB of random data. The fixed seed 7 makes every run see the same bytes. Since 1 <<
        // 20 is a multiple of 4, fillRange covers the whole array.
        QByteArray junk(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(junk.data()), junk.size() / 4);
        const QByteArray jpeg = encoded(image, "JPEG"), png = encoded(image, "PNG");
        QTest::newRow("JPEG, 1 MB after its end") << jpeg + junk << false;
        QTest::newRow("JPEG, zeros after its end") << jpeg + QByteArray(64, '\0') << false;
        // The explicit length 12 keeps the four leading bytes, which include zeros that would
        // otherwise end the literal.
        QTest::newRow("JPEG, video after its end") << jpeg +
                                                          QByteArray("\0\0\0\x18"
                                                                     "ftypmp42",
                                                                     12) +
                                                          junk
                                                   << false;
        QTest::newRow("PNG, bytes after IEND") << png + junk.first(4096) << false;
        QTest::newRow("JPEG cut in half") << jpeg.first(jpeg.size() / 2) << true;
        // Dropping the last two bytes removes the end marker. The junk that follows must not make
        // up for it.
        QTest::newRow("JPEG without its end marker") << jpeg.first(jpeg.size() - 2) + junk << true;
        QTest::newRow("PNG cut in half") << png.first(png.size() / 2) << true;
    }

    void endOfPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, damaged);
        // Every row writes the same name, which has no extension.
        const QString path = write(QStringLiteral("picture"), bytes);
        if (damaged) {
            // Damaged data must give exactly this message, not a partly decoded picture.
            QCOMPARE(errorOf(path), QStringLiteral("La imagen está dañada o incompleta. Elija otra imagen."));
            return;
        }
        const EncodedPicture picture = loadEncodedPictureFile(path);
        QCOMPARE(picture.picture.size(), QSize(320, 240));
        // An intact picture keeps all its bytes, trailer included, unchanged.
        QCOMPARE(picture.bytes, bytes);
    }

    // A 48 MP photo is decoded at half size, in its DCT: no 192 MB bitmap.
    void largePhotoReduced()
    {
        const QString path = m_dir.filePath(QStringLiteral("large.jpg"));
        // Called once per row y with 8000 RGB triples to fill.
        const auto paint = [](int y, uchar *rgb) {
            for (int x = 0; x < 8000; ++x, rgb += 3) {
                // The red block covers the last quarter of the width and of the height. Outside
                // it, red rises as x / 64, reaching at most 124.
                const bool plate = x >= 6000 && y >= 4500; // the bottom right quarter
                rgb[0] = plate ? 230 : uchar(x / 64);
                rgb[1] = plate ? 20 : uchar(y / 48);
                rgb[2] = plate ? 20 : 128;
            }
        };
        // Quality 50 keeps the 8000 x 6000 file small.
        QVERIFY(writeLargeJpeg(path, 8000, 6000, paint, 50));
        const EncodedPicture picture = loadEncodedPictureFile(path);
        // 48 MP halves to 4000 x 3000, so a full-size bitmap is never built.
        QCOMPARE(picture.picture.size(), QSize(4000, 3000));
        // A reduced picture no longer matches the file, so no bytes are kept.
        QVERIFY(picture.bytes.isEmpty());
        // Shown point (3500, 2000) is stored (7000, 4000), above the block: red 7000 / 64 = 109.
        // Shown point (3500, 2600) is stored (7000, 5200), inside the block: red 230.
        QVERIFY(picture.picture.pixelColor(3500, 2000).red() < 150);
        QVERIFY(picture.picture.pixelColor(3500, 2600).red() > 200);
    }

    // The smallest of 1/2, 1/4 and 1/8 that keeps 12 MP.
    void reduction_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("reduction");
        // 4032 x 3024 is about 12.19 MP, and halving gives about 3 MP, too few, so 1.
        QTest::newRow("12 MP phone") << QSize(4032, 3024) << 1;
        // Halving gives 3999 x 3000 = 11,997,000 pixels, just under 12 MP, so the picture is kept
        // whole.
        QTest::newRow("just under 48 MP") << QSize(7999, 6000) << 1;
        // Halving gives 4000 x 3000 = exactly 12,000,000, which still counts as enough.
        QTest::newRow("48 MP") << QSize(8000, 6000) << 2;
        QTest::newRow("108 MP") << QSize(12000, 9000) << 2;
        // A quarter is 4080 x 3060 = 12,484,800, enough; an eighth would be 2040 x 1530, too few.
        QTest::newRow("200 MP") << QSize(16320, 12240) << 4;
    }

    void reduction()
    {
        QFETCH(QSize, size);
        QFETCH(int, reduction);
        QCOMPARE(PictureDecoder::reduction(size), reduction);
    }

    // Headers that claim more than any camera takes are refused unread.
    void tooLarge_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The real pixels are only 64 x 48; only the size claimed in the header is large.
        const QImage image = photoLike(QSize(64, 48));
        const QString bomb =
            QStringLiteral("La imagen es demasiado grande (%1 x %2 píxeles); se admiten hasta "
                           "250 megapíxeles. Elija otra imagen.");
        // 20000 x 15000 = 300 MP, over the general 250 MP limit.
        QTest::newRow("JPEG claiming 300 MP")
            << claimingJpegSize(encoded(image, "JPEG"), 20000, 15000) << bomb.arg(20000).arg(15000);
        // 10 gigapixels is over 250 MP, so the general message applies even though the file is a
        // PNG.
        QTest::newRow("PNG claiming 10 gigapixels")
            << claimingPngSize(encoded(image, "PNG"), 100000, 100000) << bomb.arg(100000).arg(100000);
        // 60 MP is under 250 MP but over the 50 MP allowed for PNG, so the PNG-specific message
        // applies.
        QTest::newRow("PNG of 60 MP")
            << claimingPngSize(encoded(image, "PNG"), 10000, 6000)
            << QStringLiteral("La imagen PNG es demasiado grande (10000 x 6000 píxeles); en PNG se admiten "
                              "hasta 50 megapíxeles. Guárdela como JPEG. Elija otra imagen.");
    }

    void tooLarge()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(errorOf(write(QStringLiteral("large"), bytes)), text);
    }
};

QTEST_GUILESS_MAIN(TestPictureFile)
#include "tst_picture_file.moc"
