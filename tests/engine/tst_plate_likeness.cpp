// The built-in engine reports a row as a plate only when it looks like one:
// rendered scenes with one plate and a row of other marks (blobs, a word, a
// caption on the plate) answer that plate alone, and text laid over the
// picture near its edge (a photographer's mark) is never reported.

#include "EngineFixture.h"

#include <QPainter>
#include <QTest>

namespace
{

using json = nlohmann::json;

enum class Clutter {
    Blobs,        // blobs of random size and height
    SignWord,     // a word as large as the plate's characters
    PlateCaption, // a state name in small letters on the plate
};

} // namespace

Q_DECLARE_METATYPE(Clutter)

namespace
{

// Light panel below the plate, where the clutter goes.
const QRect kPanel(180, 400, 480, 110);

void drawBlobs(QPainter &p)
{
    p.fillRect(kPanel, QColor(205, 205, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 25, 25));
    // Fixed "random" sizes and offsets: the scene is the same on every run.
    const int sizes[][3] = {{14, 40, -12}, {30, 22, 10}, {9, 55, 0},   {26, 30, -18},
                            {18, 48, 14},  {34, 26, -4}, {12, 36, 20}, {22, 52, -10}};
    int x = kPanel.left() + 30;
    for (const auto &s : sizes) {
        p.drawEllipse(QRect(x, kPanel.center().y() - s[1] / 2 + s[2], s[0], s[1]));
        x += s[0] + 22;
    }
}

void drawText(QPainter &p, const QRect &box, const QString &text, int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
}

// The plate made taller, with a caption above its characters.
void drawCaptionedPlate(QPainter &p, const QRect &plate, const QString &text, const QString &caption)
{
    const QRect tall = plate.adjusted(0, -30, 0, 0);
    p.fillRect(tall, Qt::white);
    p.setPen(QPen(Qt::black, 3));
    p.drawRect(tall.adjusted(2, 2, -3, -3));
    drawText(p, plate, text, 46);
    drawText(p, QRect(tall.left(), tall.top() + 6, tall.width(), 26), caption, 18);
}

// White, partly see-through text as photographers lay over their pictures.
void drawMark(QPainter &p, const QRect &box, const QString &text)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(box.height() * 3 / 4);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(box, Qt::AlignCenter, text);
}

// Readings this sure or surer are green at the capture window's usual
// threshold.
constexpr double kGreen = 86;

} // namespace

class PlateLikeness : public QObject
{
    Q_OBJECT

    EngineApi api;

    // The engine's answer for the whole picture under the country; null
    // when the engine does not start.
    json answerOf(const char *country, const QImage &picture) const
    {
        void *engine = api.start(country);
        if (!engine)
            return json();
        QByteArray bytes = encoded(picture);
        const json answer =
            api.take(api.recognizeEncoded(engine, reinterpret_cast<unsigned char *>(bytes.data()),
                                          bytes.size(), {0, 0, picture.width(), picture.height()}));
        api.cleanup(engine);
        return answer;
    }

private slots:
    void initTestCase() { QVERIFY2(api.isBound(), api.error().c_str()); }

    void onlyThePlateIsReported_data()
    {
        QTest::addColumn<QByteArray>("country");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<Clutter>("clutter");
        QTest::newRow("random blobs") << QByteArray("br") << QStringLiteral("KXR4728") << Clutter::Blobs;
        QTest::newRow("word on a sign") << QByteArray("br") << QStringLiteral("KXR4728") << Clutter::SignWord;
        QTest::newRow("caption on the plate")
            << QByteArray("us") << QStringLiteral("ABC1234") << Clutter::PlateCaption;
    }
    void onlyThePlateIsReported()
    {
        QFETCH(QByteArray, country);
        QFETCH(QString, plate);
        QFETCH(Clutter, clutter);
        RenderedPlate r = renderPlate(plate);
        {
            QPainter p(&r.picture);
            switch (clutter) {
            case Clutter::Blobs:
                drawBlobs(p);
                break;
            case Clutter::SignWord:
                p.fillRect(kPanel, QColor(230, 230, 225));
                drawText(p, kPanel, QStringLiteral("PARKING"), 46);
                break;
            case Clutter::PlateCaption:
                drawCaptionedPlate(p, r.plate, plate, QStringLiteral("TEXAS"));
                break;
            }
        }
        const json answer = answerOf(country.constData(), r.picture);
        QVERIFY(!answer.is_null());
        QCOMPARE(answer["results"].size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(answer["results"][0]["plate"].get<std::string>()), plate);
    }

    // A camera or a phone is aimed at one car: a plate half as tall again as
    // a farther car's is the only plate reported (a host takes the surest,
    // and the farther one ranks as well), while lettering as tall (a sign's
    // word) does not push the plate aside.
    void theNearerCarsPlateIsReported_data()
    {
        QTest::addColumn<QString>("near"); // drawn large below the far plate
        QTest::addColumn<bool>("nearIsPlate");
        QTest::newRow("a nearer car's plate") << QStringLiteral("6KTR581") << true;
        QTest::newRow("a sign's word") << QStringLiteral("PARKING") << false;
    }
    void theNearerCarsPlateIsReported()
    {
        QFETCH(QString, near);
        QFETCH(bool, nearIsPlate);
        const QString far = QStringLiteral("KXR4728");
        QImage picture(1000, 700, QImage::Format_RGB888);
        picture.fill(QColor(110, 115, 120));
        {
            QPainter p(&picture);
            drawPlate(p, far, QPoint(80, 80), 30);
            if (nearIsPlate) {
                drawPlate(p, near, QPoint(220, 420), 48);
            } else {
                const QRect sign(220, 400, 720, 110);
                p.fillRect(sign, QColor(230, 230, 225));
                drawText(p, sign, near, 48);
            }
        }
        const json answer = answerOf("us", picture);
        QVERIFY(!answer.is_null());
        const json &results = answer["results"];
        QVERIFY2(results.size() == 1, results.dump().c_str());
        QCOMPARE(QString::fromStdString(results[0]["plate"].get<std::string>()), nearIsPlate ? near : far);
    }

    // Under py the mark fits a format: it is never reported, beside a plate
    // (even one that fits none, whose picture is searched for light text
    // too) or alone, also on a camera's caption band across the picture,
    // while a plate near the picture's edge, on its own panel, is as sure
    // as anywhere.
    void textLaidOverThePictureIsNeverReported_data()
    {
        QTest::addColumn<QString>("plate"); // empty: none
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QRect>("mark"); // empty: none
        QTest::addColumn<QRect>("band"); // a dark caption band under the mark; empty: none
        const QRect corner(600, 548, 180, 36), side(610, 300, 180, 36), top(150, 10, 180, 36);
        const QRect topBand(0, 0, 800, 56);
        QTest::newRow("mark in a corner beside a plate")
            << QStringLiteral("BK7WX2") << QPoint(250, 260) << corner << QRect();
        QTest::newRow("mark by a side beside a plate")
            << QStringLiteral("BK7WX2") << QPoint(200, 160) << side << QRect();
        QTest::newRow("mark on a caption band beside a plate")
            << QStringLiteral("BK7WX2") << QPoint(250, 260) << top << topBand;
        QTest::newRow("mark in a corner alone") << QString() << QPoint() << corner << QRect();
        QTest::newRow("mark by a side alone") << QString() << QPoint() << side << QRect();
        QTest::newRow("mark on a caption band alone") << QString() << QPoint() << top << topBand;
        QTest::newRow("plate by a side")
            << QStringLiteral("KXR4728") << QPoint(490, 300) << QRect() << QRect();
        QTest::newRow("plate by the bottom")
            << QStringLiteral("KXR4728") << QPoint(250, 520) << QRect() << QRect();
    }
    void textLaidOverThePictureIsNeverReported()
    {
        QFETCH(QString, plate);
        QFETCH(QPoint, at);
        QFETCH(QRect, mark);
        QFETCH(QRect, band);
        RenderedPlate r = renderPlate(plate, QSize(800, 600), plate.isEmpty() ? QPoint(-1000, -1000) : at);
        if (!mark.isEmpty()) {
            QPainter p(&r.picture);
            if (!band.isEmpty())
                p.fillRect(band, QColor(25, 25, 25));
            drawMark(p, mark, QStringLiteral("SWF 722"));
        }
        const json answer = answerOf("py", r.picture);
        QVERIFY(!answer.is_null());
        const json &results = answer["results"];
        QVERIFY2(results.size() == (plate.isEmpty() ? 0u : 1u), results.dump().c_str());
        if (plate.isEmpty())
            return;
        QCOMPARE(QString::fromStdString(results[0]["plate"].get<std::string>()), plate);
        if (mark.isEmpty())
            QVERIFY2(results[0]["confidence"].get<double>() >= kGreen, results.dump().c_str());
    }
};

QTEST_MAIN(PlateLikeness)
#include "tst_plate_likeness.moc"
