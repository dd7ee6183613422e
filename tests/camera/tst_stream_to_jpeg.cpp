// Decoding a camera's answer: JPEG only, whatever else the bytes may be.
#include "camera/StreamToJPEG.h"
#include "CameraTestData.h"
#include "Error.h"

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

    void rejectsOtherData_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("start");
        const QString notJpeg =
            QStringLiteral("The camera's answer from http://127.0.0.1/x is not a JPEG picture");
        QTest::newRow("empty") << QByteArray()
                               << QStringLiteral(
                                      "The camera's answer from http://127.0.0.1/x is empty, not a JPEG "
                                      "picture");
        QTest::newRow("png") << cameratest::pngBytes() << notJpeg;
        QTest::newRow("bmp") << cameratest::bmpBytes() << notJpeg;
        QTest::newRow("html error page")
            << QByteArray("<html><body>401 Unauthorized</body></html>") << notJpeg;
        QTest::newRow("jpeg start marker then garbage")
            << QByteArray("\xFF\xD8\xFF\xE0garbage", 11) << notJpeg;
    }

    void rejectsOtherData()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, start);
        try {
            StreamToJPEG(data, QStringLiteral("http://127.0.0.1/x"));
            QFAIL("no error");
        } catch (const rtl::Error &e) {
            QVERIFY2(e.message().startsWith(start), qPrintable(e.message()));
        }
    }

    void passwordInSourceNeverShown()
    {
        try {
            StreamToJPEG(QByteArray("x"), QStringLiteral("http://admin:secret@127.0.0.1/x"));
            QFAIL("no error");
        } catch (const rtl::Error &e) {
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("The camera's answer from http://admin@127.0.0.1/x is not")),
                     qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestStreamToJPEG)
#include "tst_stream_to_jpeg.moc"
