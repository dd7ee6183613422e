// Encoded pictures as cameras and telephones make them, through the C
// interface: the EXIF orientation is applied, large pictures are read in
// bounded memory and small ones enlarged, with the answer in the whole
// picture's pixels.

#include "EngineFixture.h"
#include "OrientedJpeg.h"

#include <QTemporaryDir>
#include <QTest>

namespace
{

using json = nlohmann::json;

// The outline of a result, from its four corners.
QRect outlineOf(const json &result)
{
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const json &c : result["coordinates"]) {
        x0 = std::min(x0, c["x"].get<int>());
        y0 = std::min(y0, c["y"].get<int>());
        x1 = std::max(x1, c["x"].get<int>());
        y1 = std::max(y1, c["y"].get<int>());
    }
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// A grey picture of the given size with a plate the given share of its
// width, its top-left corner at the given share of the picture, and its
// characters as tall as the detection size needs them.
RenderedPlate largePlate(const QString &text, QSize size, double share, QPointF at)
{
    RenderedPlate r;
    r.picture = QImage(size, QImage::Format_Grayscale8);
    r.picture.fill(QColor(112, 112, 112));
    QPainter p(&r.picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    const int width = int(size.width() * share);
    font.setPixelSize(width / 4);
    while (QFontMetrics(font).horizontalAdvance(text) > width * 85 / 100)
        font.setPixelSize(font.pixelSize() - 1);
    r.plate =
        QRect(QPoint(int(at.x() * size.width()), int(at.y() * size.height())), QSize(width, width * 11 / 40));
    p.fillRect(r.plate, Qt::white);
    p.setPen(QPen(Qt::black, std::max(3, width / 100)));
    p.drawRect(r.plate.adjusted(2, 2, -3, -3));
    p.setFont(font);
    p.drawText(r.plate, Qt::AlignCenter, text);
    return r;
}

} // namespace

class EncodedPictures : public QObject
{
    Q_OBJECT

    EngineApi api;

    json answerOf(const char *country, QByteArray bytes, AlprCRegionOfInterest roi)
    {
        void *engine = api.start(country);
        const json a = api.take(
            api.recognizeEncoded(engine, reinterpret_cast<unsigned char *>(bytes.data()), bytes.size(), roi));
        api.cleanup(engine);
        return a;
    }

    static void expectSize(const json &a, QSize size)
    {
        QCOMPARE(a["img_width"].get<int>(), size.width());
        QCOMPARE(a["img_height"].get<int>(), size.height());
    }

    // The plate read first, its outline inside the expected box (a few
    // pixels of slack), and the answer's size the given one.
    void expectPlate(const json &a, const QString &plate, const QRect &box, QSize size)
    {
        expectSize(a, size);
        QVERIFY(!a["results"].empty());
        QCOMPARE(QString::fromStdString(a["results"][0]["plate"].get<std::string>()), plate);
        const QRect outline = outlineOf(a["results"][0]);
        const int slack = std::max(6, box.width() / 40);
        QVERIFY2(box.adjusted(-slack, -slack, slack, slack).contains(outline),
                 qPrintable(QStringLiteral("outline %1,%2 %3x%4 outside the plate %5,%6 %7x%8")
                                .arg(outline.x())
                                .arg(outline.y())
                                .arg(outline.width())
                                .arg(outline.height())
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())));
        // The outline covers most of the plate's characters, not a part.
        QVERIFY(outline.width() > box.width() / 2);
    }

private slots:
    void initTestCase() { QVERIFY2(api.isBound(), api.error().c_str()); }

    // Telephones store the sensor's pixels and tag how to show them: the
    // plate is read upright and located in the upright picture.
    void orientationIsApplied_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("1: upright") << 1 << false;
        QTest::newRow("2: mirrored") << 2 << false;
        QTest::newRow("3: upside down") << 3 << false;
        QTest::newRow("4: mirrored upside down") << 4 << false;
        QTest::newRow("5: transposed") << 5 << false;
        QTest::newRow("6: held upright") << 6 << false;
        QTest::newRow("6: held upright, big-endian tag") << 6 << true;
        QTest::newRow("7: transposed the other way") << 7 << false;
        QTest::newRow("8: held upright the other way") << 8 << false;
    }
    void orientationIsApplied()
    {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        const QByteArray bytes = orientedJpeg(r.picture, orientation, bigEndian);
        // The region is given in the upright picture: its lower part holds
        // the plate.
        const json a = answerOf("br", bytes, {0, 200, 800, 400});
        expectPlate(a, QStringLiteral("KXR4728"), r.plate, r.picture.size());
        QCOMPARE(a["regions_of_interest"][0]["y"].get<int>(), 200);
        QCOMPARE(a["regions_of_interest"][0]["height"].get<int>(), 400);
    }

    // A picture far larger than detection needs is decoded reduced; the
    // plate keeps enough pixels to be read, and the answer is in the whole
    // picture's pixels, its region too.
    void largePictureIsAnsweredInItsOwnPixels()
    {
        const RenderedPlate r =
            largePlate(QStringLiteral("KXR4728"), QSize(8000, 6000), 1.0 / 14, QPointF(0.61, 0.57));
        const json a = answerOf("br", encoded(r.picture, "JPEG"), {100, 100, 20000, 20000});
        expectPlate(a, QStringLiteral("KXR4728"), r.plate, r.picture.size());
        const json region = a["regions_of_interest"][0];
        QCOMPARE(region["x"].get<int>(), 100);
        QCOMPARE(region["width"].get<int>(), 7900);
        QCOMPARE(region["height"].get<int>(), 5900);
    }

    // A gate camera's small still: characters about 7 pixels tall and
    // soft, too small to be found at the picture's own size. The engine
    // reads it enlarged (min_reading_side) and answers in its own pixels.
    void smallSoftPictureIsReadEnlarged_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<bool>("read");
        QTest::newRow("shipped configuration") << QByteArray() << true;
        QTest::newRow("enlarging turned off") << QByteArray("min_reading_side = 0") << false;
    }
    void smallSoftPictureIsReadEnlarged()
    {
        QFETCH(QByteArray, setting);
        QFETCH(bool, read);
        // Drawn four times larger and scaled down smoothly: soft edges.
        const RenderedPlate large =
            largePlate(QStringLiteral("KXR4728"), QSize(1280, 960), 0.17, QPointF(0.4, 0.55));
        const QImage small = large.picture.scaled(320, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRect plate(large.plate.topLeft() / 4, large.plate.size() / 4);

        QTemporaryDir dir;
        QByteArray conf = shippedConfig();
        QVERIFY(conf.contains("\nmin_reading_side = 1280\n"));
        if (!setting.isEmpty())
            conf.replace("min_reading_side = 1280", setting);
        const QString confFile = writtenConfig(dir.path(), conf);
        QVERIFY(!confFile.isEmpty());

        void *engine = api.init("br", confFile.toUtf8().constData(), EngineApi::runtimeDir().c_str());
        QCOMPARE(api.isLoaded(engine), 1);
        QByteArray bytes = encoded(small, "JPEG");
        const json a = api.take(api.recognizeEncoded(engine, reinterpret_cast<unsigned char *>(bytes.data()),
                                                     bytes.size(), {0, 0, 320, 240}));
        api.cleanup(engine);
        if (read) {
            expectPlate(a, QStringLiteral("KXR4728"), plate, small.size());
            QCOMPARE(a["regions_of_interest"][0]["width"].get<int>(), 320);
        } else {
            expectSize(a, small.size());
            QVERIFY(a["results"].empty() || a["results"][0]["plate"] != "KXR4728");
        }
    }
};

QTEST_MAIN(EncodedPictures)
#include "tst_encoded_pictures.moc"
