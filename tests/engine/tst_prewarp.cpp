// The prewarp of a fixed camera: its string is read or refused, its view
// has the geometry its values name, and a plate the camera sees tilted is
// read with it, its corners given in the picture as taken.

#include "EngineFixture.h"
#include "Prewarp.h"

#include <opencv2/imgproc.hpp>

#include <QTest>

namespace
{

using json = nlohmann::json;

// A gate camera's view: turned about all three axes, from near.
const char kGate[] = "planar,800,600,18,-32,14,1.1,650,-20,15";

alpr::Prewarp prewarpOf(const std::string &text)
{
    std::string error;
    const std::optional<alpr::Prewarp> p = alpr::Prewarp::parse(text, error);
    if (!p)
        qFatal("%s: %s", text.c_str(), error.c_str());
    return *p;
}

cv::Point2f mapped(const cv::Mat &transform, cv::Point2f p)
{
    std::vector<cv::Point2f> in{p}, out;
    cv::perspectiveTransform(in, out, transform);
    return out.front();
}

double distance(cv::Point2f a, cv::Point2f b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The picture as the tilted camera took it: the prewarp's view undone.
cv::Mat tiltedPicture(const QImage &picture, const cv::Mat &toView)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat straight(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
                           static_cast<std::size_t>(grey.bytesPerLine()));
    cv::Mat tilted;
    cv::warpPerspective(straight, tilted, toView.inv(), straight.size(), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    return tilted;
}

} // namespace

class PrewarpTest : public QObject
{
    Q_OBJECT

    EngineApi api;

    json read(void *engine, const cv::Mat &grey)
    {
        return api.take(
            api.recognizeRaw(engine, grey.data, 1, grey.cols, grey.rows, {0, 0, grey.cols, grey.rows}));
    }

private slots:
    void initTestCase() { QVERIFY2(api.isBound(), api.error().c_str()); }

    void malformedStringsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("another kind") << QByteArray("curved,800,600,0,0,0,1,500,0,0");
        QTest::newRow("no kind") << QByteArray("800,600,0,0,0,1,500,0,0");
        QTest::newRow("a number short") << QByteArray("planar,800,600,0,0,0,1,500,0");
        QTest::newRow("a number over") << QByteArray("planar,800,600,0,0,0,1,500,0,0,0");
        QTest::newRow("empty field") << QByteArray("planar,800,600,0,,0,1,500,0,0");
        QTest::newRow("not a number") << QByteArray("planar,800,600,0,x,0,1,500,0,0");
        QTest::newRow("number and text") << QByteArray("planar,800,600,0,5deg,0,1,500,0,0");
        QTest::newRow("not finite") << QByteArray("planar,800,600,0,inf,0,1,500,0,0");
        QTest::newRow("not a number at all") << QByteArray("planar,800,600,0,nan,0,1,500,0,0");
        QTest::newRow("too large") << QByteArray("planar,800,600,0,1e999,0,1,500,0,0");
        QTest::newRow("no distance") << QByteArray("planar,800,600,0,0,0,1,0,0,0");
        QTest::newRow("negative distance") << QByteArray("planar,800,600,0,0,0,1,-500,0,0");
        QTest::newRow("no width") << QByteArray("planar,0,600,0,0,0,1,500,0,0");
        QTest::newRow("edge-on") << QByteArray("planar,800,600,90,0,0,1,500,0,0");
        QTest::newRow("behind the viewer") << QByteArray("planar,800,600,0,80,0,1,300,0,0");
        QTest::newRow("no width stretch") << QByteArray("planar,800,600,0,0,0,0,500,0,0");
    }
    void malformedStringsAreRefused()
    {
        QFETCH(QByteArray, text);
        std::string error;
        QVERIFY(!alpr::Prewarp::parse(text.toStdString(), error));
        QVERIFY(!error.empty());
    }

    void blanksAroundValuesAreAllowed()
    {
        std::string error;
        QVERIFY2(alpr::Prewarp::parse(" planar , 800,600 ,0,0, 0,1,500,0,0 ", error), error.c_str());
    }

    // Where a point of the picture lands in the view.
    void viewGeometry_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("viewed");
        QTest::newRow("straight") << QByteArray("planar,800,600,0,0,0,1,500,0,0") << QPointF(123, 456)
                                  << QPointF(123, 456);
        QTest::newRow("panned") << QByteArray("planar,800,600,0,0,0,1,500,30,-20") << QPointF(100, 100)
                                << QPointF(130, 80);
        QTest::newRow("stretched about the centre")
            << QByteArray("planar,800,600,0,0,0,2,500,0,0") << QPointF(500, 300) << QPointF(600, 300);
        QTest::newRow("turned a quarter in the plane")
            << QByteArray("planar,800,600,0,0,90,1,500,0,0") << QPointF(500, 300) << QPointF(400, 400);
        // Scaled from the size the values were set for.
        QTest::newRow("set for half the size")
            << QByteArray("planar,400,300,0,0,0,1,500,30,-20") << QPointF(100, 100) << QPointF(160, 60);
        QTest::newRow("tilted, centre stays") << QByteArray(kGate) << QPointF(400, 300) << QPointF(380, 315);
    }
    void viewGeometry()
    {
        QFETCH(QByteArray, text);
        QFETCH(QPointF, point);
        QFETCH(QPointF, viewed);
        const cv::Mat t = prewarpOf(text.toStdString()).transform(cv::Size(800, 600));
        const cv::Point2f p = mapped(t, cv::Point2f(point.toPoint().x(), point.toPoint().y()));
        QVERIFY2(distance(p, cv::Point2f(viewed.toPoint().x(), viewed.toPoint().y())) < 0.5,
                 qPrintable(QStringLiteral("(%1, %2)").arg(p.x).arg(p.y)));
    }

    // Turned about an axis, the side turned towards the viewer is seen
    // larger than the side turned away.
    void nearSideLooksLarger_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("aboutY"); // else about x
        QTest::newRow("about y") << QByteArray("planar,800,600,0,30,0,1,600,0,0") << true;
        QTest::newRow("about x") << QByteArray("planar,800,600,30,0,0,1,600,0,0") << false;
    }
    void nearSideLooksLarger()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, aboutY);
        const std::array<cv::Point2f, 4> c = prewarpOf(text.toStdString()).viewedCorners();
        // TL, TR, BR, BL: the right and left edges, or the top and bottom.
        const double first = aboutY ? distance(c[1], c[2]) : distance(c[0], c[1]);
        const double second = aboutY ? distance(c[0], c[3]) : distance(c[3], c[2]);
        QVERIFY(std::abs(first - second) > 20);
        // A half-scaled picture has the same view at half its size.
        const std::string half =
            aboutY ? "planar,400,300,0,30,0,1,300,0,0" : "planar,400,300,30,0,0,1,300,0,0";
        const cv::Mat full = prewarpOf(text.toStdString()).transform(cv::Size(800, 600));
        const cv::Mat scaled = prewarpOf(half).transform(cv::Size(800, 600));
        QVERIFY(cv::norm(full - scaled) < 1e-6);
    }

    // The plate a tilted camera sees is read through the prewarp, and its
    // corners are given on the plate in the picture the camera took.
    void tiltedPlateIsReadAndPlacedInThePicture()
    {
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        const cv::Mat toView = prewarpOf(kGate).transform(cv::Size(800, 600));
        const cv::Mat tilted = tiltedPicture(r.picture, toView);
        void *engine = api.start("br");
        api.setPrewarp(engine, kGate);
        const json answer = read(engine, tilted);
        api.cleanup(engine);
        QVERIFY(!answer["results"].empty());
        const json &best = answer["results"][0];
        QCOMPARE(best["plate"].get<std::string>(), std::string("KXR4728"));
        // The plate's outline as the camera saw it.
        const cv::Mat toPicture = toView.inv();
        std::vector<cv::Point2f> plate;
        for (const QPoint &q :
             {r.plate.topLeft(), r.plate.topRight(), r.plate.bottomRight(), r.plate.bottomLeft()})
            plate.push_back(
                mapped(toPicture, cv::Point2f(static_cast<float>(q.x()), static_cast<float>(q.y()))));
        QCOMPARE(best["coordinates"].size(), std::size_t(4));
        for (const json &c : best["coordinates"]) {
            const cv::Point2f corner(c["x"].get<float>(), c["y"].get<float>());
            QVERIFY2(cv::pointPolygonTest(plate, corner, true) > -8,
                     qPrintable(QStringLiteral("corner (%1, %2) off the plate").arg(corner.x).arg(corner.y)));
        }
    }

    // A refused prewarp leaves the one in force; an empty one turns it off.
    void refusedPrewarpKeepsTheOneInForce()
    {
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        const cv::Mat tilted = tiltedPicture(r.picture, prewarpOf(kGate).transform(cv::Size(800, 600)));
        const QImage straightImage = r.picture.convertToFormat(QImage::Format_Grayscale8);
        const cv::Mat straight(straightImage.height(), straightImage.width(), CV_8UC1,
                               const_cast<uchar *>(straightImage.constBits()),
                               static_cast<std::size_t>(straightImage.bytesPerLine()));
        void *engine = api.start("br");
        const json plain = read(engine, straight);
        api.setPrewarp(engine, kGate);
        api.setPrewarp(engine, "planar,800,600,0,0,0,1,-1,0,0");
        QCOMPARE(api.isLoaded(engine), 1);
        const json through = read(engine, tilted);
        QVERIFY(!through["results"].empty());
        QCOMPARE(through["results"][0]["plate"].get<std::string>(), std::string("KXR4728"));
        api.setPrewarp(engine, "");
        const json off = read(engine, straight);
        api.cleanup(engine);
        QVERIFY(!plain["results"].empty());
        QVERIFY(!off["results"].empty());
        QVERIFY(off["results"][0]["coordinates"] == plain["results"][0]["coordinates"]);
    }
};

QTEST_MAIN(PrewarpTest)
#include "tst_prewarp.moc"
