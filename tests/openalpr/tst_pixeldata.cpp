// Raw pixel rows handed to the engine for a bitmap: bytes per pixel by
// pixel format, channel order, and rows without padding.

#include "Error.h"
#include "openalpr/openalpr.h"

#include <QImage>
#include <QTest>

#include <functional>

namespace
{

// Drawn in ARGB32 with alpha varying as x * y before conversion. Formats without alpha drop it,
// and premultiplied formats scale the colour by it.
QImage picture(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgba(x * 7 & 255, (y * 13 + 5) & 255, (x + 3 * y + 100) & 255, (x * y) & 255));
    }
    return image.convertToFormat(format);
}

// The expected bytes, built pixel by pixel through QImage's own accessors.
QByteArray perPixel(const QImage &image, const std::function<QByteArray(int x, int y)> &bytes)
{
    // Concatenates each pixel's bytes in row order, with no row padding.
    QByteArray all;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            all += bytes(x, y);
    }
    return all;
}

QByteArray blueGreenRed(const QImage &image)
{
    // Always blue, green, red, whatever order the format stores. RGB888 and BGR888 therefore
    // expect the same layout.
    return perPixel(image, [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        const char bytes[] = {char(c.blue()), char(c.green()), char(c.red())};
        return QByteArray(bytes, 3);
    });
}

QByteArray blueGreenRedAlpha(const QImage &image)
{
    // pixel() gives the stored value, premultiplied where the format is.
    return perPixel(image, [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        // Four bytes per pixel: blue, green, red, alpha. Formats without alpha give 0xff.
        const char bytes[] = {char(qBlue(p)), char(qGreen(p)), char(qRed(p)), char(qAlpha(p))};
        return QByteArray(bytes, 4);
    });
}

QByteArray paletteIndices(const QImage &image)
{
    // One byte per pixel holding the palette index, not the palette colour.
    return perPixel(image, [&](int x, int y) { return QByteArray(1, char(image.pixelIndex(x, y))); });
}

// The packed pixels as the bitmap holds them, rows without their padding.
QByteArray packed(const QImage &image, int bytesPerPixel)
{
    // Copies only width * bytesPerPixel bytes of each scan line. The line's padding up to a 4-byte
    // boundary is skipped.
    QByteArray all;
    for (int y = 0; y < image.height(); ++y)
        all.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * bytesPerPixel);
    return all;
}

QImage indexed(int width, int height)
{
    // Palette entries differ from their indices, and indices run (x * 3 + y * 5) % 256.
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette << qRgb(i / 2, 255 - i, i);
    image.setColorTable(palette);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x * 3 + y * 5) % 256));
    }
    return image;
}

} // namespace

class PixelDataTest : public QObject
{
    Q_OBJECT

private slots:
    void supported_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("bytesPerPixel");
        QTest::addColumn<QByteArray>("expected");

        // 100 x 50 is 5000 pixels. At 3 bytes a row is 300 bytes, already a multiple of 4, so
        // these rows have no padding.
        const QImage rgb888 = picture(100, 50, QImage::Format_RGB888);
        const QImage bgr888 = picture(100, 50, QImage::Format_BGR888);
        const QImage rgb32 = picture(100, 50, QImage::Format_RGB32);
        const QImage argb32 = picture(100, 50, QImage::Format_ARGB32);
        const QImage argb32pm = picture(100, 50, QImage::Format_ARGB32_Premultiplied);
        const QImage rgba8888 = picture(100, 50, QImage::Format_RGBA8888);
        const QImage rgbx8888 = picture(100, 50, QImage::Format_RGBX8888);
        const QImage rgba8888pm = picture(100, 50, QImage::Format_RGBA8888_Premultiplied);
        const QImage index8 = indexed(100, 50);
        const QImage gray8 = picture(100, 50, QImage::Format_Grayscale8);
        const QImage rgb16 = picture(100, 50, QImage::Format_RGB16);
        const QImage gray16 = picture(100, 50, QImage::Format_Grayscale16);
        // Widths whose rows the bitmap pads to four bytes.
        const QImage narrow24 = picture(3, 5, QImage::Format_RGB888);
        const QImage narrow8 = indexed(3, 5);
        const QImage narrow16 = picture(3, 5, QImage::Format_RGB16);

        QTest::newRow("24-bit RGB888") << rgb888 << 3 << blueGreenRed(rgb888);
        QTest::newRow("24-bit BGR888") << bgr888 << 3 << blueGreenRed(bgr888);
        QTest::newRow("32-bit RGB32") << rgb32 << 4 << blueGreenRedAlpha(rgb32);
        QTest::newRow("32-bit ARGB32") << argb32 << 4 << blueGreenRedAlpha(argb32);
        QTest::newRow("32-bit ARGB32 premultiplied") << argb32pm << 4 << blueGreenRedAlpha(argb32pm);
        QTest::newRow("32-bit RGBA8888") << rgba8888 << 4 << blueGreenRedAlpha(rgba8888);
        QTest::newRow("32-bit RGBX8888") << rgbx8888 << 4 << blueGreenRedAlpha(rgbx8888);
        QTest::newRow("32-bit RGBA8888 premultiplied") << rgba8888pm << 4 << blueGreenRedAlpha(rgba8888pm);
        QTest::newRow("8-bit indexed") << index8 << 1 << paletteIndices(index8);
        // Grayscale and 16-bit formats are expected in their stored layout, only without padding.
        QTest::newRow("8-bit grayscale") << gray8 << 1 << packed(gray8, 1);
        QTest::newRow("16-bit RGB16") << rgb16 << 2 << packed(rgb16, 2);
        QTest::newRow("16-bit grayscale") << gray16 << 2 << packed(gray16, 2);
        QTest::newRow("24-bit padded rows") << narrow24 << 3 << blueGreenRed(narrow24);
        QTest::newRow("8-bit padded rows") << narrow8 << 1 << paletteIndices(narrow8);
        QTest::newRow("16-bit padded rows") << narrow16 << 2 << packed(narrow16, 2);
    }

    void supported()
    {
        QFETCH(QImage, image);
        QFETCH(int, bytesPerPixel);
        QFETCH(QByteArray, expected);
        // Checks the expectation itself first. For example, 100 x 50 x 3 gives 15000 bytes.
        QCOMPARE(expected.size(), qsizetype(image.width()) * image.height() * bytesPerPixel);
        // Starts at -1 so the comparison proves the call wrote it.
        int actualBytesPerPixel = -1;
        const QByteArray bytes = TOpenALPR::BitmapToPixelData(image, actualBytesPerPixel);
        QCOMPARE(actualBytesPerPixel, bytesPerPixel);
        QCOMPARE(bytes.size(), expected.size());
        QCOMPARE(bytes, expected);
    }

    // The figures a mask of 100 x 50 gives, with values checked by hand.
    void knownBytes()
    {
        QImage rgb(100, 50, QImage::Format_RGB888);
        // Filling red 0x11, green 0x22, blue 0x33 must show up reversed, as 33 22 11.
        rgb.fill(QColor(0x11, 0x22, 0x33));
        QImage argb(100, 50, QImage::Format_ARGB32);
        argb.fill(qRgba(0x44, 0x55, 0x66, 0x77));
        QImage gray(100, 50, QImage::Format_Indexed8);
        gray.setColorTable({qRgb(0, 0, 0), qRgb(9, 9, 9)});
        gray.fill(1);
        int bytesPerPixel = 0;
        QByteArray bytes = TOpenALPR::BitmapToPixelData(rgb, bytesPerPixel);
        QCOMPARE(bytes.size(), 15000);
        QCOMPARE(bytes.left(6), QByteArray("\x33\x22\x11\x33\x22\x11"));
        bytes = TOpenALPR::BitmapToPixelData(argb, bytesPerPixel);
        // 100 x 50 x 4 = 20000. The last pixel's bytes are blue, green, red, then alpha 0x77, with
        // no premultiplying for ARGB32.
        QCOMPARE(bytes.size(), 20000);
        QCOMPARE(bytes.right(4), QByteArray("\x66\x55\x44\x77"));
        bytes = TOpenALPR::BitmapToPixelData(gray, bytesPerPixel);
        // Every pixel is index 1; the palette's grey 9 must not appear.
        QCOMPARE(bytes, QByteArray(5000, '\x01'));
    }

    void noBitmap()
    {
        int bytesPerPixel = -1;
        // A null image gives no bytes and sets bytesPerPixel to 0 rather than leaving -1.
        QVERIFY(TOpenALPR::BitmapToPixelData(QImage(), bytesPerPixel).isEmpty());
        QCOMPARE(bytesPerPixel, 0);
    }

    void unsupported_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("1-bit") << QImage::Format_Mono;
        QTest::newRow("1-bit LSB") << QImage::Format_MonoLSB;
        QTest::newRow("15-bit RGB555") << QImage::Format_RGB555;
        QTest::newRow("12-bit RGB444") << QImage::Format_RGB444;
        QTest::newRow("16-bit ARGB4444") << QImage::Format_ARGB4444_Premultiplied;
        QTest::newRow("18-bit RGB666") << QImage::Format_RGB666;
        QTest::newRow("24-bit ARGB8565") << QImage::Format_ARGB8565_Premultiplied;
        QTest::newRow("30-bit RGB30") << QImage::Format_RGB30;
        QTest::newRow("64-bit RGBA64") << QImage::Format_RGBA64;
        QTest::newRow("float RGBA32FPx4") << QImage::Format_RGBA32FPx4;
    }

    void unsupported()
    {
        QFETCH(QImage::Format, format);
        QImage image(8, 4, format);
        image.fill(Qt::red);
        int bytesPerPixel = -1;
        try {
            TOpenALPR::BitmapToPixelData(image, bytesPerPixel);
            // Reached only if no error is raised.
            QFAIL("no error raised");
        } catch (const rtl::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("Unsupported bitmap format"));
        }
        // Even on failure bytesPerPixel is set to 0, not left at -1.
        QCOMPARE(bytesPerPixel, 0);
    }
};

QTEST_MAIN(PixelDataTest)
#include "tst_pixeldata.moc"
