// Finding a plate's row of characters in a rendered scene, on a plain and
// on a busy background, with dark or light characters; a masked-out plate
// is not searched.

#include "GreyPicture.h"
#include "PlateDetector.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <random>

namespace
{

// Each scene starts as a plain mid-grey picture. Busy adds clutter before the plate is drawn.
// Touching and Framed add a band at the characters' feet after the text is drawn, so the band
// overlaps the ink.
enum class Background {
    Plain,
    Busy,     // patches, bars and lines of every grey
    Touching, // plain, a mid-grey caption bar touching the characters' feet
    Framed,   // plain, a dealer's frame as dark as the characters touching their feet
};

struct Scene {
    QImage picture;
    QRect characters; // where the plate's characters are drawn
};

// Draws 400 shapes with random greys and boxes of 4 to 70 pixels. A box may start at the picture's
// far edge and run past it, and the painter clips it.
void drawClutter(QPainter &p, const QSize &size)
{
    std::mt19937 rng(7); // the same scene on every run
    std::uniform_int_distribution<int> x(0, size.width()), y(0, size.height()), side(4, 70), grey(0, 255);
    for (int i = 0; i < 400; ++i) {
        const QColor colour(grey(rng), grey(rng), grey(rng));
        const QRect box(x(rng), y(rng), side(rng), side(rng));
        // Cycling on i % 3 splits the shapes into 134 filled rectangles, 133 filled ellipses and
        // 133 two-pixel lines.
        switch (i % 3) {
        case 0:
            p.fillRect(box, colour);
            break;
        case 1:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(box);
            break;
        default:
            p.setPen(QPen(colour, 2));
            p.drawLine(box.topLeft(), box.bottomRight());
            break;
        }
    }
}

// The plate's box is the text's advance plus one pixelSize wide and 1.5 pixelSize high. For 46
// that is 69 rows at (260, 280) in an 800×600 picture. Light characters go on a near-black plate,
// dark ones on white.
Scene renderScene(Background background, bool lightCharacters, int pixelSize)
{
    Scene s;
    s.picture = QImage(800, 600, QImage::Format_RGB888);
    s.picture.fill(QColor(120, 125, 130));
    QPainter p(&s.picture);
    if (background == Background::Busy)
        drawClutter(p, s.picture.size());
    const QString text = QStringLiteral("KXR4728");
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    const QRect plate(260, 280, metrics.horizontalAdvance(text) + pixelSize, pixelSize * 3 / 2);
    p.fillRect(plate, lightCharacters ? QColor(25, 30, 35) : QColor(Qt::white));
    p.setFont(font);
    p.setPen(lightCharacters ? Qt::white : Qt::black);
    p.drawText(plate, Qt::AlignCenter, text);
    // The same font, box and alignment as drawText give the box the drawn text occupies. The test
    // expects the detector's row inside it.
    s.characters = metrics.boundingRect(plate, Qt::AlignCenter, text);
    if (background == Background::Touching || background == Background::Framed) {
        // Found by the ink's bounds: the font's box has room below the feet.
        const cv::Mat grey = greyPicture(s.picture);
        // Ends at the lowest row holding a pixel darker than 128. Only dark ink counts, which fits
        // the dark-character rows that use these backgrounds. With no such pixel, feet stays at
        // the box's top.
        int feet = s.characters.top();
        for (int y = s.characters.top(); y <= s.characters.bottom(); ++y)
            for (int x = s.characters.left(); x <= s.characters.right(); ++x)
                if (grey.at<uchar>(y, x) < 128)
                    feet = y;
        if (background == Background::Touching) {
            // Starting one row above the feet makes the bar overlap the ink. Its height is
            // pixelSize / 5, so 6 rows for 30.
            p.fillRect(QRect(plate.left(), feet - 1, plate.width(), pixelSize / 5), QColor(150, 150, 150));
        } else {
            // The frame reaches 10 pixels past the plate on each side and is pixelSize / 2 high,
            // so 12 rows for 24. It is as black as the characters and carries a smaller white
            // caption.
            const QRect band(plate.left() - 10, feet - 1, plate.width() + 20, pixelSize / 2);
            p.fillRect(band, Qt::black);
            QFont small = font;
            small.setPixelSize(pixelSize / 3);
            p.setFont(small);
            p.setPen(Qt::white);
            p.drawText(band, Qt::AlignCenter, QStringLiteral("MOTORS"));
        }
    }
    return s;
}

cv::Rect boundsOf(const std::vector<cv::Rect> &chars)
{
    // Starts from front(), so chars must not be empty.
    cv::Rect b = chars.front();
    for (const cv::Rect &r : chars)
        b |= r;
    return b;
}

} // namespace

// Lets Background be a QTest data column.
Q_DECLARE_METATYPE(Background)

class Detector : public QObject
{
    Q_OBJECT

private slots:
    void findsThePlatesRow_data()
    {
        QTest::addColumn<Background>("background");
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain background") << Background::Plain << false << 46 << false << true;
        QTest::newRow("busy background") << Background::Busy << false << 46 << false << true;
        QTest::newRow("busy background, light characters") << Background::Busy << true << 46 << false << true;
        QTest::newRow("plain background, small characters")
            << Background::Plain << false << 18 << false << true;
        QTest::newRow("busy background, small characters")
            << Background::Busy << false << 18 << false << true;
        QTest::newRow("characters touching a caption bar")
            << Background::Touching << false << 30 << false << true;
        QTest::newRow("characters touching a dark frame")
            << Background::Framed << false << 24 << false << true;
        QTest::newRow("plate masked out") << Background::Plain << false << 46 << true << false;
    }
    void findsThePlatesRow()
    {
        QFETCH(Background, background);
        QFETCH(bool, light);
        QFETCH(int, pixelSize);
        QFETCH(bool, masked);
        QFETCH(bool, found);
        const Scene scene = renderScene(background, light, pixelSize);
        const cv::Mat grey = greyPicture(scene.picture);
        cv::Mat mask;
        if (masked) {
            // The mask is 255 everywhere except the characters' box grown by 20 pixels on each
            // side. Unmasked rows pass an empty mat.
            mask = cv::Mat(grey.size(), CV_8U, cv::Scalar(255));
            const QRect c = scene.characters.adjusted(-20, -20, 20, 20);
            mask(cv::Rect(c.x(), c.y(), c.width(), c.height())).setTo(0);
        }
        // As many rows as the engine reads.
        const alpr::DetectedRows rows = alpr::PlateDetector().detect(grey, mask, 6, 2);
        const cv::Rect characters(scene.characters.x(), scene.characters.y(), scene.characters.width(),
                                  scene.characters.height());
        bool onThePlate = false;
        // Light characters are sought only among the light rows, dark ones only among the dark
        // rows.
        for (const alpr::PlateCandidate &row : light ? rows.light : rows.dark) {
            // Within the characters' box and across most of it.
            const cv::Rect bounds = boundsOf(row.chars);
            // A row counts when at least 80% of its bounds lie inside the characters' box and it
            // spans at least 60% of the box's width. For a 200-pixel box, a row 130 wide and
            // wholly inside passes. Any one such row is enough.
            onThePlate = onThePlate || ((bounds & characters).area() >= 0.8 * bounds.area() &&
                                        bounds.width >= 0.6 * characters.width);
        }
        QCOMPARE(onThePlate, found);
    }
};

// QTEST_MAIN provides the GUI application object that the font and painter calls in renderScene
// use.
QTEST_MAIN(Detector)
#include "tst_detector.moc"
