// How steep a picture's edges are: what decides whether a picture without a
// clear plate is worth reading again sharpened.

#include "EdgeSteepness.h"
#include "ReadingPolicy.h"

#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace
{

// A scene of patches of every grey, drawn with hard edges.
cv::Mat patches()
{
    cv::Mat picture(480, 640, CV_8U, cv::Scalar(128));
    std::mt19937 rng(11); // the same scene on every run
    std::uniform_int_distribution<int> x(0, 640), y(0, 480), side(6, 60), grey(0, 255);
    for (int i = 0; i < 500; ++i)
        cv::rectangle(picture, cv::Rect(x(rng), y(rng), side(rng), side(rng)), cv::Scalar(grey(rng)),
                      cv::FILLED);
    return picture;
}

cv::Mat blurred(const cv::Mat &picture, double sigma)
{
    cv::Mat out;
    cv::GaussianBlur(picture, out, cv::Size(), sigma);
    return out;
}

} // namespace

class TestEdgeSteepness : public QObject
{
    Q_OBJECT

private slots:
    void sharpAndSoft_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<bool>("soft");
        QTest::newRow("sharp") << 0.0 << false;
        QTest::newRow("slight blur") << 1.2 << true;
        QTest::newRow("strong blur") << 3.0 << true;
    }

    void sharpAndSoft()
    {
        QFETCH(double, sigma);
        QFETCH(bool, soft);
        const cv::Mat sharp = patches();
        const cv::Mat picture = sigma > 0 ? blurred(sharp, sigma) : sharp;
        QCOMPARE(alpr::edgeSteepness(picture) < alpr::ReadingPolicy{}.softEdges, soft);
    }

    // Dusk or a grey day lowers the contrast, not the sharpness; colour
    // pictures are measured on their grey.
    void contrastAndChannels()
    {
        const cv::Mat sharp = patches();
        const double steepness = alpr::edgeSteepness(sharp);
        cv::Mat dim, colour, withAlpha;
        sharp.convertTo(dim, CV_8U, 0.4, 20);
        cv::cvtColor(sharp, colour, cv::COLOR_GRAY2BGR);
        cv::cvtColor(sharp, withAlpha, cv::COLOR_GRAY2BGRA);
        QVERIFY(std::abs(alpr::edgeSteepness(dim) - steepness) < 0.05 * steepness);
        QCOMPARE(alpr::edgeSteepness(colour), steepness);
        QCOMPARE(alpr::edgeSteepness(withAlpha), steepness);
    }

    void nothingToMeasure()
    {
        QCOMPARE(alpr::edgeSteepness(cv::Mat()), 0.0);
        QCOMPARE(alpr::edgeSteepness(cv::Mat(40, 60, CV_8U, cv::Scalar(90))), 0.0);
    }
};

QTEST_APPLESS_MAIN(TestEdgeSteepness)
#include "tst_edge_steepness.moc"
