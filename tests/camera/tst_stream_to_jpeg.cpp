// Decoding a camera's answer: JPEG only, whatever else the bytes may be.
#include "../openalpr/PictureFixtures.h"
#include "camera/StreamToJPEG.h"
#include "CameraTestData.h"
#include "Error.h"
#include "openalpr/PictureFile.h"

#include <QTest>

class TestStreamToJPEG : public QObject
{
    Q_OBJECT

private slots:
    void decodesJpeg()
    {
        const QImage image = StreamToJPEG(cameratest::jpegBytes());
        QCOMPARE(image.size(), cameratest::sampleImage().size());
        const QColor centre = image.pixelColor(16, 12);
        QVERIFY(qAbs(centre.red() - 200) < 16 && qAbs(centre.green() - 40) < 16 &&
                qAbs(centre.blue() - 40) < 16);
    }

    // What is no complete JPEG picture: the operator's text, and the start of
    // the cause in the details, which name the address.
    void rejectsOtherData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cause");
        const QString noPicture = QStringLiteral("La cámara no envió una foto. Compruebe la dirección de la "
                                                 "cámara en Configuración (F12).");
        const QString notJpeg = QStringLiteral("la respuesta no es una foto JPEG");
        QTest::newRow("empty") << QByteArray() << noPicture << QStringLiteral("la respuesta está vacía");
        QTest::newRow("png") << cameratest::pngBytes() << noPicture << notJpeg;
        QTest::newRow("bmp") << cameratest::bmpBytes() << noPicture << notJpeg;
        QTest::newRow("html error page")
            << QByteArray("<html><body>401 Unauthorized</body></html>") << noPicture << notJpeg;
        QTest::newRow("jpeg start marker then garbage")
            << QByteArray("\xFF\xD8\xFF\xE0garbage", 11) << noPicture << notJpeg;
        // Qt decodes what there is and fills the rest without an error.
        QTest::newRow("jpeg cut in half")
            << cameratest::halfEncoded("JPEG")
            << QStringLiteral("La imagen está dañada o incompleta. Tome otra foto (Ctrl+P).")
            << QStringLiteral("la foto JPEG termina antes de su final");
    }

    void rejectsOtherData()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        QFETCH(QString, cause);
        try {
            StreamToJPEG(data, QStringLiteral("http://127.0.0.1/x"));
            QFAIL("no error");
        } catch (const rtl::Error &e) {
            QCOMPARE(e.message(), text);
            QVERIFY2(e.details().startsWith(QStringLiteral("Dirección: http://127.0.0.1/x\nCausa: ") + cause),
                     qPrintable(e.details()));
        }
    }

    // Whatever follows the end marker (zero padding, a maker's trailer) is
    // no damage.
    void dataAfterTheEnd_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("zero padding") << QByteArray(64, '\0');
        QByteArray junk(1 << 20, '\0');
        for (qsizetype i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 131 + i / 7) & 0xFF);
        QTest::newRow("1 MB of other data") << junk;
    }

    void dataAfterTheEnd()
    {
        QFETCH(QByteArray, after);
        const QImage image = StreamToJPEG(cameratest::jpegBytes() + after);
        QCOMPARE(image.size(), cameratest::sampleImage().size());
    }

    // A still the camera stored turned, with its EXIF orientation: upright,
    // and the engine gets the upright bitmap, not the bytes.
    void turnedStill()
    {
        QImage stored(24, 32, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        for (int y = 24; y < 32; ++y) // turned clockwise: the top left
            for (int x = 0; x < 8; ++x)
                stored.setPixelColor(x, y, Qt::red);
        const QByteArray bytes = picturetest::withOrientation(picturetest::encoded(stored, "JPEG", 95), 6);
        const QImage image = StreamToJPEG(bytes);
        QCOMPARE(image.size(), QSize(32, 24));
        QVERIFY(image.pixelColor(3, 3).red() > 120);
        QVERIFY(image.pixelColor(27, 20).red() < 60);
        QVERIFY(EncodedPicture::fromBytes(image, bytes).bytes.isEmpty());
    }

    void userInformationNeverShown()
    {
        try {
            StreamToJPEG(QByteArray("x"), QStringLiteral("http://admin:secret@127.0.0.1/x"));
            QFAIL("no error");
        } catch (const rtl::Error &e) {
            QVERIFY2(e.details().startsWith(QStringLiteral("Dirección: http://127.0.0.1/x\n")),
                     qPrintable(e.details()));
        }
    }
};

QTEST_GUILESS_MAIN(TestStreamToJPEG)
#include "tst_stream_to_jpeg.moc"
