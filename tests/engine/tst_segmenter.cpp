// Cutting a row of plate characters into glyphs where the plate's border
// touches them: the border is taken off and every character comes out
// alone, in reading order; and a row the detector found only in part.

#include "GreyPicture.h"
#include "PlateSegmenter.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace
{

enum class Border {
    None,
    TopAndBottom, // a frame line along the characters' tops and bottoms
    Bottom,       // a frame line along their feet only
};

struct RenderedRow {
    cv::Mat grey;
    std::vector<cv::Rect> chars; // each character's ink box, left to right
};

// Boxes of the dark blobs of a grey picture, left to right.
std::vector<cv::Rect> inkBoxes(const cv::Mat &grey)
{
    cv::Mat ink, labels, stats, centroids;
    cv::threshold(grey, ink, 128, 255, cv::THRESH_BINARY_INV);
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<cv::Rect> boxes;
    for (int i = 1; i < count; ++i)
        boxes.emplace_back(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    std::sort(boxes.begin(), boxes.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.x < b.x; });
    return boxes;
}

// Dark characters on a white plate in a grey picture; the characters' boxes
// are taken before the border is drawn, as a detector that saw them apart
// would give them.
RenderedRow renderRow(const QString &text, Border border)
{
    QImage picture(640, 200, QImage::Format_Grayscale8);
    picture.fill(255);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(46);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6); // characters apart, as on plates
    const QRect plate(60, 50, 520, 100);
    {
        QPainter p(&picture);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(plate, Qt::AlignCenter, text);
    }
    RenderedRow row;
    row.chars = inkBoxes(greyPicture(picture));
    int top = plate.bottom(), bottom = plate.top();
    for (const cv::Rect &r : row.chars) {
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y + r.height);
    }
    {
        // Lines 3 pixels thick that overlap the characters' outer rows.
        QPainter p(&picture);
        if (border == Border::TopAndBottom)
            p.fillRect(QRect(plate.left(), top - 2, plate.width(), 3), Qt::black);
        if (border != Border::None)
            p.fillRect(QRect(plate.left(), bottom - 1, plate.width(), 3), Qt::black);
        // The grey around the plate.
        p.fillRect(QRect(0, 0, picture.width(), plate.top() - 20), QColor(110, 110, 110));
        p.fillRect(QRect(0, plate.bottom() + 20, picture.width(), picture.height()), QColor(110, 110, 110));
    }
    row.grey = greyPicture(picture);
    return row;
}

double aspect(const cv::Rect &r)
{
    return static_cast<double>(r.width) / r.height;
}

} // namespace

Q_DECLARE_METATYPE(Border)

class Segmenter : public QObject
{
    Q_OBJECT

private slots:
    void glyphsOfATouchingBorder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Border>("border");
        QTest::addColumn<int>("missedAtEnds"); // characters the detector did not give at each end
        QTest::newRow("no border") << QStringLiteral("HM1K472") << Border::None << 0;
        QTest::newRow("border at top and bottom") << QStringLiteral("HM1K472") << Border::TopAndBottom << 0;
        QTest::newRow("border at the bottom") << QStringLiteral("KXR4728") << Border::Bottom << 0;
        QTest::newRow("border at top and bottom, end characters missed")
            << QStringLiteral("KXR4728") << Border::TopAndBottom << 1;
    }
    void glyphsOfATouchingBorder()
    {
        QFETCH(QString, text);
        QFETCH(Border, border);
        QFETCH(int, missedAtEnds);
        const RenderedRow row = renderRow(text, border);
        QCOMPARE(row.chars.size(), std::size_t(text.size()));
        const std::vector<cv::Rect> given(row.chars.begin() + missedAtEnds, row.chars.end() - missedAtEnds);

        const auto plates = alpr::PlateSegmenter().segment(row.grey, given);
        QCOMPARE(plates.size(), std::size_t(1));
        const alpr::SegmentedPlate *plate = &plates.front();
        QCOMPARE(plate->glyphs.size(), row.chars.size());
        QCOMPARE(plate->glyphBoxes.size(), row.chars.size());
        for (std::size_t i = 0; i < row.chars.size(); ++i) {
            const cv::Rect &box = plate->glyphBoxes[i];
            if (i > 0)
                QVERIFY2(box.x >= plate->glyphBoxes[i - 1].x + plate->glyphBoxes[i - 1].width,
                         qPrintable(QStringLiteral("glyph %1 overlaps the one before").arg(i)));
            // The same shape as the character drawn there: nothing of the
            // border left on it, nothing of it lost.
            QVERIFY2(std::abs(aspect(box) - aspect(row.chars[i])) < 0.1,
                     qPrintable(QStringLiteral("glyph %1 is %2 wide a height, its character %3")
                                    .arg(i)
                                    .arg(aspect(box))
                                    .arg(aspect(row.chars[i]))));
        }
    }

    // A detector that found only the row's last characters: where the cut
    // splits a character at its end, the characters beyond it come as a
    // second row, as far as they stand close; a row found whole, or cut
    // between characters, comes once.
    void rowFollowedOnPastASplitCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("firstGiven"); // the first character the detector gave
        QTest::addColumn<int>("followedTo"); // the second row's first character; -1: no second row
        QTest::newRow("found whole") << QStringLiteral("HM1K472") << 0 << -1;
        QTest::newRow("found from the fifth") << QStringLiteral("HM1K472") << 4 << 0;
        QTest::newRow("cut before a far group") << QStringLiteral("HM    1K472") << 4 << -1;
    }
    void rowFollowedOnPastASplitCharacter()
    {
        QFETCH(QString, text);
        QFETCH(int, firstGiven);
        QFETCH(int, followedTo);
        const RenderedRow row = renderRow(text, Border::None);
        const std::vector<cv::Rect> given(row.chars.begin() + firstGiven, row.chars.end());

        const auto plates = alpr::PlateSegmenter().segment(row.grey, given);
        QCOMPARE(plates.size(), std::size_t(followedTo < 0 ? 1 : 2));
        if (followedTo < 0)
            return;
        // Whole characters, the split one too.
        const std::vector<cv::Rect> &boxes = plates.back().glyphBoxes;
        QCOMPARE(boxes.size(), row.chars.size() - std::size_t(followedTo));
        for (std::size_t i = 0; i < boxes.size(); ++i)
            QVERIFY2(std::abs(aspect(boxes[i]) - aspect(row.chars[i + std::size_t(followedTo)])) < 0.1,
                     qPrintable(QStringLiteral("glyph %1").arg(i)));
    }

    // A row narrowed to a part of its length keeps the glyphs centred in
    // that part, and its box and outline become that part.
    void rowNarrowedToAPart()
    {
        const RenderedRow row = renderRow(QStringLiteral("HM1K472"), Border::None);
        auto plates = alpr::PlateSegmenter().segment(row.grey, row.chars);
        QVERIFY(!plates.empty());
        alpr::SegmentedPlate *plate = &plates.front();
        QCOMPARE(plate->glyphs.size(), std::size_t(7));
        const float left = plate->row[0].x, right = plate->row[1].x;
        const float outlineHeight = plate->corners[3].y - plate->corners[0].y;

        const std::vector<std::size_t> kept = alpr::PlateSegmenter::narrow(*plate, 0.0, 0.5);
        const float middle = (left + right) / 2;
        std::vector<std::size_t> centredBefore;
        for (std::size_t i = 0; i < row.chars.size(); ++i)
            if (row.chars[i].x + row.chars[i].width / 2.0f < middle)
                centredBefore.push_back(i);
        QCOMPARE(kept, centredBefore);
        QCOMPARE(plate->glyphs.size(), kept.size());
        QCOMPARE(plate->glyphBoxes.size(), kept.size());
        QCOMPARE(plate->detected.size(), kept.size());
        QVERIFY(std::abs(plate->row[0].x - left) < 1.5f);
        QVERIFY2(std::abs(plate->row[1].x - middle) < 1.5f, std::to_string(plate->row[1].x).c_str());
        QVERIFY(plate->corners[1].x > plate->row[1].x && plate->corners[1].x < right);
        QVERIFY(std::abs(plate->corners[3].y - plate->corners[0].y - outlineHeight) < 1.5f);

        // A part with fewer than two glyphs leaves the plate as it is.
        const auto before = plate->glyphBoxes;
        QVERIFY(alpr::PlateSegmenter::narrow(*plate, 0.0, 0.05).empty());
        QVERIFY(alpr::PlateSegmenter::narrow(*plate, 0.6, 0.4).empty());
        QCOMPARE(plate->glyphBoxes, before);
    }

    // A glyph at an end much wider or lower than the others (a frame's edge
    // or a bolt taken in with a character) is left out of the part of the
    // row read again; glyphs between the ends are kept whatever they are.
    void oddEndsLeftOut_data()
    {
        QTest::addColumn<QString>("shapes");  // per glyph: '.' as drawn, 'w' twice as wide, 'l' half as high
        QTest::addColumn<QList<int>>("kept"); // empty: nothing left out
        QTest::newRow("alike") << QStringLiteral(".......") << QList<int>{};
        QTest::newRow("wide first") << QStringLiteral("w......") << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("low last") << QStringLiteral("......l") << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("both ends") << QStringLiteral("l.....w") << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("odd glyphs inside only") << QStringLiteral(".w.l...") << QList<int>{};
    }
    void oddEndsLeftOut()
    {
        QFETCH(QString, shapes);
        QFETCH(QList<int>, kept);
        const RenderedRow row = renderRow(QStringLiteral("HM1K472"), Border::None);
        auto plates = alpr::PlateSegmenter().segment(row.grey, row.chars);
        QVERIFY(!plates.empty());
        alpr::SegmentedPlate *plate = &plates.front();
        QCOMPARE(plate->glyphBoxes.size(), std::size_t(shapes.size()));
        for (int i = 0; i < shapes.size(); ++i) {
            cv::Rect &box = plate->glyphBoxes[std::size_t(i)];
            if (shapes[i] == QLatin1Char('w')) // widened away from its neighbours
                box = i == 0 ? cv::Rect(box.x - box.width, box.y, 2 * box.width, box.height)
                             : cv::Rect(box.x, box.y, 2 * box.width, box.height);
            if (shapes[i] == QLatin1Char('l'))
                box.height /= 2;
        }
        const auto part = alpr::PlateSegmenter::withoutOddEnds(*plate, 1.4, 0.9, 3);
        QCOMPARE(bool(part), !kept.isEmpty());
        if (!part)
            return;
        const std::vector<std::size_t> left = alpr::PlateSegmenter::narrow(*plate, part->first, part->second);
        QCOMPARE(QList<int>(left.begin(), left.end()), kept);
    }
};

QTEST_MAIN(Segmenter)
#include "tst_segmenter.moc"
