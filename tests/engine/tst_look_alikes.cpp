// An H told from an M or a W by where the strokes between its outer ones
// meet: rendered sharp and soft, small and large, an H's inner ink leans
// neither way in any typeface, while an M's and a W's lean well one way or
// the other in bold and monospace cuts.

#include "GlyphFeatures.h"
#include "GreyPicture.h"
#include "ReadingPolicy.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <opencv2/imgproc.hpp>

namespace
{

// One dark character on white, blurred by sigma pixels, as the segmenter
// gives it: its ink (255) cropped to its box.
cv::Mat glyphMask(QChar character, const QString &family, bool bold, int pixelSize, double sigma)
{
    QImage picture(pixelSize * 3, pixelSize * 3, QImage::Format_Grayscale8);
    picture.fill(255);
    {
        QPainter p(&picture);
        QFont font(family);
        font.setBold(bold);
        font.setPixelSize(pixelSize);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(picture.rect(), Qt::AlignCenter, QString(character));
    }
    cv::Mat grey = greyPicture(picture);
    if (sigma > 0)
        cv::GaussianBlur(grey, grey, cv::Size(), sigma);
    cv::Mat ink;
    cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    return ink(cv::boundingRect(ink)).clone();
}

} // namespace

class LookAlikesTest : public QObject
{
    Q_OBJECT

private slots:
    // An H leans neither way in any typeface, size or softness: a right H
    // is never doubted.
    void anHNeverLeans_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("sigma");
        // The faces scripts/setup installs for the tests.
        const std::pair<const char *, bool> faces[] = {
            {"DejaVu Sans", false},      {"DejaVu Sans", true},     {"DejaVu Sans Mono", true},
            {"DejaVu Sans Mono", false}, {"Liberation Sans", true}, {"Liberation Sans Narrow", false},
            {"FreeSans", false}};
        for (const auto &[family, bold] : faces)
            for (const int size : {20, 40})
                for (const double sigma : {0.0, 0.06 * size})
                    QTest::addRow("%s%s, %d px%s", family, bold ? " bold" : "", size,
                                  sigma > 0 ? ", soft" : "")
                        << QString::fromLatin1(family) << bold << size << sigma;
    }
    void anHNeverLeans()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(int, pixelSize);
        QFETCH(double, sigma);
        const double h = alpr::innerInkLean(glyphMask(QLatin1Char('H'), family, bold, pixelSize, sigma));
        QVERIFY2(std::abs(h) <= alpr::ReadingPolicy().leaningHLean, QByteArray::number(h).constData());
    }

    // Where the typeface meets an M's or a W's inner strokes well above or
    // below the middle, the lean tells it from an H, sharp or soft.
    void anMOrAWLeans_data()
    {
        QTest::addColumn<QChar>("character");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<bool>("up");
        for (const double sigma : {0.0, 2.4}) {
            const char *soft = sigma > 0 ? ", soft" : "";
            QTest::addRow("M, mono%s", soft)
                << QChar(u'M') << "DejaVu Sans Mono" << false << 40 << sigma << true;
            QTest::addRow("W, mono%s", soft)
                << QChar(u'W') << "DejaVu Sans Mono" << false << 40 << sigma << false;
            QTest::addRow("M, bold%s", soft) << QChar(u'M') << "DejaVu Sans" << true << 40 << sigma << true;
            QTest::addRow("W, bold%s", soft) << QChar(u'W') << "DejaVu Sans" << true << 40 << sigma << false;
            QTest::addRow("W, Liberation bold%s", soft)
                << QChar(u'W') << "Liberation Sans" << true << 40 << sigma << false;
        }
    }
    void anMOrAWLeans()
    {
        QFETCH(QChar, character);
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(int, pixelSize);
        QFETCH(double, sigma);
        QFETCH(bool, up);
        const double lean = alpr::innerInkLean(glyphMask(character, family, bold, pixelSize, sigma));
        QVERIFY2(up ? lean > alpr::ReadingPolicy().leaningHLean : lean < -alpr::ReadingPolicy().leaningHLean,
                 QByteArray::number(lean).constData());
    }

    // A blob too small to measure, or one filled solid (characters fused
    // by blur), leans neither way: it proves nothing.
    void filledOrTinyBlobsDoNotLean()
    {
        QCOMPARE(alpr::innerInkLean(cv::Mat(2, 2, CV_8U, cv::Scalar(255))), 0.0);
        QCOMPARE(alpr::innerInkLean(cv::Mat(30, 20, CV_8U, cv::Scalar(255))), 0.0);
        QCOMPARE(alpr::innerInkLean(cv::Mat(30, 20, CV_8U, cv::Scalar(0))), 0.0);
    }
};

QTEST_MAIN(LookAlikesTest)
#include "tst_look_alikes.moc"
