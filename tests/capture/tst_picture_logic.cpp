// The capture window's picture logic without a window: the mask picture's
// rules and painting, and the annotated picture of a reading.

#include "capture/MaskPicture.h"
#include "capture/PlateDrawing.h"
#include "openalpr/openalpr.h"

#include <QTest>

namespace
{

QImage greys(QSize size, int grey)
{
    QImage picture(size, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, i, i);
    picture.setColorTable(table);
    picture.fill(uint(grey));
    return picture;
}

// An answer of the engine's shape: plates with their boxes, in order.
std::unique_ptr<TOpenALPRResult> resultWith(const QList<QRect> &boxes)
{
    QString plates;
    for (const QRect &b : boxes) {
        if (!plates.isEmpty())
            plates += u',';
        plates += QStringLiteral(
                      R"({"plate":"ABC123","confidence":90,"matches_template":1,"plate_index":0,)"
                      R"("region":"","region_confidence":0,"processing_time_ms":1,"requested_topn":1,)"
                      R"("coordinates":[{"x":%1,"y":%2},{"x":%3,"y":%2},{"x":%3,"y":%4},{"x":%1,"y":%4}],)"
                      R"("candidates":[{"plate":"ABC123","confidence":90,"matches_template":1}]})")
                      .arg(b.left())
                      .arg(b.top())
                      .arg(b.left() + b.width())
                      .arg(b.top() + b.height());
    }
    auto result = std::make_unique<TOpenALPRResult>();
    result->ParseJSON(
        QStringLiteral(R"({"version":2,"data_type":"alpr_results","epoch_time":0,"img_width":400,)"
                       R"("img_height":300,"processing_time_ms":1,"regions_of_interest":[],)"
                       R"("results":[%1]})")
            .arg(plates));
    return result;
}

} // namespace

class TestPictureLogic : public QObject
{
    Q_OBJECT

private slots:
    void maskHidesEverything_data();
    void maskHidesEverything();
    void stampAndFlood_data();
    void stampAndFlood();
    void annotate_data();
    void annotate();
    void labelPlaces_data();
    void labelPlaces();
};

// The engine searches where a pixel's channels average 128 or more.
void TestPictureLogic::maskHidesEverything_data()
{
    QTest::addColumn<QImage>("mask");
    QTest::addColumn<bool>("hides");

    QImage oneWhite = greys(QSize(40, 30), 0);
    oneWhite.setPixel(39, 29, 255);
    QImage colour(40, 30, QImage::Format_RGB32);
    colour.fill(QColor(200, 30, 40)); // mean 90
    QTest::newRow("untouched black") << greys(QSize(1280, 720), 0) << true;
    QTest::newRow("one white pixel in a corner") << oneWhite << false;
    QTest::newRow("grey 127") << greys(QSize(40, 30), 127) << true;
    QTest::newRow("grey 128") << greys(QSize(40, 30), 128) << false;
    QTest::newRow("bright red, dark on average") << colour << true;
    QTest::newRow("open mask") << MaskPicture::open(QSize(40, 30)) << false;
    QTest::newRow("no picture") << QImage() << true;
}

void TestPictureLogic::maskHidesEverything()
{
    QFETCH(QImage, mask);
    QFETCH(bool, hides);
    QCOMPARE(MaskPicture::hidesEverything(mask), hides);
}

// A disc stamped wholly in the colour (the palette's nearest entry), clipped
// at the picture's edge; a flood covers everything.
void TestPictureLogic::stampAndFlood_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRgb>("white");

    QImage twoGreys(50, 40, QImage::Format_Indexed8);
    twoGreys.setColorTable({qRgb(10, 10, 10), qRgb(240, 240, 240)});
    twoGreys.fill(0u);
    QImage rgb(50, 40, QImage::Format_RGB32);
    rgb.fill(Qt::black);
    QTest::newRow("grey palette") << greys(QSize(50, 40), 0) << qRgb(255, 255, 255);
    QTest::newRow("two-entry palette") << twoGreys << qRgb(240, 240, 240);
    QTest::newRow("true colour") << rgb << qRgb(255, 255, 255);
}

void TestPictureLogic::stampAndFlood()
{
    QFETCH(QImage, picture);
    QFETCH(QRgb, white);
    const QRgb black = picture.pixel(0, 0);

    MaskPicture::stampEllipse(picture, QRect(10, 10, 15, 15), Qt::white);
    QCOMPARE(picture.pixel(17, 17), white);
    QCOMPARE(picture.pixel(10, 10), black); // the box's corner lies outside the disc
    QCOMPARE(picture.pixel(30, 17), black);
    MaskPicture::stampEllipse(picture, QRect(42, 32, 15, 15), Qt::white); // partly outside
    QCOMPARE(picture.pixel(49, 39), white);
    MaskPicture::flood(picture, Qt::white);
    QCOMPARE(picture.pixel(0, 0), white);
    QCOMPARE(picture.pixel(49, 39), white);
}

// The chosen plate in yellow with a thick pen, the others thin and grey; the
// input stays as it was.
void TestPictureLogic::annotate_data()
{
    QTest::addColumn<int>("chosen");
    QTest::newRow("first chosen") << 0;
    QTest::newRow("second chosen") << 1;
    QTest::newRow("none chosen") << -1;
}

void TestPictureLogic::annotate()
{
    QFETCH(int, chosen);
    QImage input(400, 300, QImage::Format_RGB888);
    input.fill(QColor(20, 40, 90));
    const QImage before = input;
    const QList<QRect> boxes{QRect(40, 60, 120, 40), QRect(220, 200, 120, 40)};

    const QImage drawn = PlateDrawing::annotate(input, *resultWith(boxes), chosen);
    QCOMPARE(input, before);
    QCOMPARE(drawn.size(), input.size());
    for (int i = 0; i < boxes.size(); ++i) {
        const QRect box = boxes[i];
        const int midY = box.center().y();
        const bool yellow = drawn.pixel(box.left(), midY) == qRgb(255, 255, 0);
        QCOMPARE(yellow, i == chosen);
        QVERIFY(drawn.pixel(box.left(), midY) != before.pixel(box.left(), midY));
        QCOMPARE(drawn.pixel(box.center()), before.pixel(box.center()));
        // The thick pen reaches a pixel inside the edge, the thin one not.
        QCOMPARE(drawn.pixel(box.left() + 1, midY) != before.pixel(box.left() + 1, midY), i == chosen);
    }
}

Q_DECLARE_METATYPE(QList<QRectF>)

// Labels lie inside the picture, clear of other plates and labels, above
// their plate where there is room.
void TestPictureLogic::labelPlaces_data()
{
    QTest::addColumn<QList<QRectF>>("outlines");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("firstAbove");

    QTest::newRow("room above") << QList<QRectF>{QRectF(100, 100, 120, 40)} << 0 << true;
    QTest::newRow("plate at the top edge") << QList<QRectF>{QRectF(100, 2, 120, 40)} << 0 << false;
    QTest::newRow("plate at the right edge") << QList<QRectF>{QRectF(350, 150, 50, 20)} << 0 << true;
    QTest::newRow("plate in the bottom-left corner") << QList<QRectF>{QRectF(0, 270, 60, 30)} << -1 << true;
    // The second plate sits where the first one's label would go.
    QTest::newRow("plate above a plate")
        << QList<QRectF>{QRectF(100, 150, 120, 40), QRectF(100, 110, 120, 35)} << 0 << false;
    // The chosen plate's label is placed first and takes the room above.
    QTest::newRow("side by side, the second chosen")
        << QList<QRectF>{QRectF(100, 150, 80, 30), QRectF(185, 150, 80, 30)} << 1 << false;
}

void TestPictureLogic::labelPlaces()
{
    QFETCH(QList<QRectF>, outlines);
    QFETCH(int, chosen);
    QFETCH(bool, firstAbove);

    const QRectF bounds(0, 0, 400, 300);
    QList<PlateDrawing::Mark> marks;
    QList<QSizeF> sizes;
    for (int i = 0; i < outlines.size(); ++i) {
        marks << PlateDrawing::Mark{QPolygonF(outlines[i]), QStringLiteral("ABC-1234"), i == chosen};
        sizes << QSizeF(90, 20);
    }
    const QList<QRectF> labels = PlateDrawing::placeLabels(marks, sizes, bounds);
    QCOMPARE(labels.size(), marks.size());
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(labels[i].size(), sizes[i]);
        QVERIFY(bounds.contains(labels[i]));
        for (int j = 0; j < labels.size(); ++j) {
            if (j == i)
                continue;
            QVERIFY2(!labels[i].intersects(labels[j]), "labels overlap");
            QVERIFY2(!labels[i].intersects(outlines[j]), "a label covers another plate");
        }
    }
    QCOMPARE(labels[0].bottom() <= outlines[0].top(), firstAbove);
}

QTEST_MAIN(TestPictureLogic)
#include "tst_picture_logic.moc"
