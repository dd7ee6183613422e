// Whether a read row is reported as a plate: its shape, measured on the
// character classifier's blobs, or a clear reading of the learned reader,
// which reads the row whole.

#include "PlateVerifier.h"

#include <QTest>

namespace
{

// Seven blobs in a regular row, or with small stacked characters and a
// state name's pieces among them, as on many US plates.
std::vector<cv::Rect> blobs(bool regular)
{
    std::vector<cv::Rect> boxes;
    for (int i = 0; i < 7; ++i)
        boxes.emplace_back(10 + 26 * i, 20, 20, 40);
    if (!regular) {
        boxes[2] = cv::Rect(62, 22, 14, 18);
        boxes[5] = cv::Rect(140, 48, 16, 14);
    }
    return boxes;
}

} // namespace

class PlateVerifierTest : public QObject
{
    Q_OBJECT

private slots:
    void rowJudged_data()
    {
        QTest::addColumn<bool>("regular");
        QTest::addColumn<bool>("readWhole");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<bool>("fitsPattern");
        QTest::addColumn<bool>("overlaid");
        QTest::addColumn<bool>("plate");
        QTest::newRow("regular row, clear") << true << false << 90.0 << true << false << true;
        QTest::newRow("regular row, fits a pattern, not clear")
            << true << true << 50.0 << true << false << true;
        QTest::newRow("irregular blobs, classifier's reading")
            << false << false << 95.0 << true << false << false;
        QTest::newRow("irregular blobs, reader's clear reading")
            << false << true << 95.0 << true << false << true;
        QTest::newRow("irregular blobs, reader not clear") << false << true << 60.0 << true << false << false;
        QTest::newRow("irregular blobs, reader clear, no pattern")
            << false << true << 95.0 << false << false << false;
        QTest::newRow("below the confidence floor") << true << true << 20.0 << true << false << false;
        QTest::newRow("laid over the picture, clear and fitting")
            << true << true << 99.0 << true << true << false;
    }
    void rowJudged()
    {
        QFETCH(bool, regular);
        QFETCH(bool, readWhole);
        QFETCH(double, confidence);
        QFETCH(bool, fitsPattern);
        QFETCH(bool, overlaid);
        QFETCH(bool, plate);
        alpr::RowEvidence row;
        row.characters = 7;
        row.confidence = confidence;
        row.fitsPattern = fitsPattern;
        row.fitsFormat = fitsPattern;
        row.glyphDistance = 0.2;
        row.readWhole = readWhole;
        row.boxes = blobs(regular);
        row.overlaid = overlaid;
        QCOMPARE(alpr::judgeRow(row, alpr::EngineConfig()) != alpr::Plateness::None, plate);
    }
};

QTEST_MAIN(PlateVerifierTest)
#include "tst_plate_verifier.moc"
