// The built-in engine's C interface: what the plug-in and any other caller
// may rely on, checked on plates rendered here.

#include "EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <thread>
#include <unistd.h>

namespace
{

using json = nlohmann::json;

#define JSON_EQ(actual, expected)                                                                            \
    QVERIFY2(json(actual) == json(expected), (json(actual).dump() + " != " + json(expected).dump()).c_str())

// Region of interest covering the whole picture, from 0,0 at its full size; for the standard
// rendered plate that is 0,0,800,600, as answerHasTheMembersAndTypes checks.
AlprCRegionOfInterest whole(const QImage &picture)
{
    return {0, 0, picture.width(), picture.height()};
}

// Collects the "plate" text of every result into a set, so order and repeats are lost; tests use
// it to ask whether a reading appears at all, not where it ranks.
QSet<QString> readings(const json &answer)
{
    QSet<QString> out;
    for (const auto &r : answer["results"])
        out.insert(QString::fromStdString(r["plate"].get<std::string>()));
    return out;
}

// Captures what the process writes to its standard output and error.
class OutputCapture
{
public:
    // The stdio buffers are flushed first so text already written goes to the real console, not
    // into the capture. Descriptors 1 and 2 are then pointed at one temporary file, with
    // duplicates of the originals kept for restoring. Because this works at the descriptor level,
    // it also catches writes that bypass the C++ streams, such as those made from the engine's own
    // code.
    OutputCapture()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_savedOut = dup(1);
        m_savedErr = dup(2);
        dup2(fileno(m_file), 1);
        dup2(fileno(m_file), 2);
    }
    // Restores the console if finish was never called, for example when a failing QVERIFY returns
    // from the test early.
    ~OutputCapture()
    {
        if (m_file)
            finish();
    }
    // Flushes again so bytes still buffered in stdout and stderr land in the file before the
    // descriptors are switched back. The file is then read from its start in 512-byte chunks.
    // Setting m_file to null marks the capture as finished, so the destructor does nothing more.
    QByteArray finish()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_savedOut, 1);
        dup2(m_savedErr, 2);
        close(m_savedOut);
        close(m_savedErr);
        QByteArray text;
        std::rewind(m_file);
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            text.append(buffer, static_cast<qsizetype>(n));
        std::fclose(m_file);
        m_file = nullptr;
        return text;
    }

private:
    // Temporary file that receives both streams while the capture is active; null once finished.
    std::FILE *m_file = nullptr;
    // Duplicates of the original descriptors 1 and 2, restored and closed by finish.
    int m_savedOut = -1;
    int m_savedErr = -1;
};

} // namespace

// Each private slot is one Qt Test case against the engine's C entry points, reached through api.
// initTestCase stops the run before any case if the entry points are not bound.
class EngineContract : public QObject
{
    Q_OBJECT

    EngineApi api;

    // Encodes the picture, then hands the bytes and region to the engine. The byte array lives
    // until the call returns. Tests that check the literal form of the answer pass text to receive
    // it alongside the parsed json.
    json recognise(void *engine, const QImage &picture, AlprCRegionOfInterest roi,
                   std::string *text = nullptr)
    {
        QByteArray bytes = encoded(picture);
        return api.take(
            api.recognizeEncoded(engine, reinterpret_cast<unsigned char *>(bytes.data()), bytes.size(), roi),
            text);
    }

    // The instance's answer on the whole picture, its last: it is cleaned up.
    json lastAnswer(void *engine, const QImage &picture)
    {
        // The answer is taken before cleanup; the handle must not be used after this returns.
        const json answer = recognise(engine, picture, whole(picture));
        api.cleanup(engine);
        return answer;
    }

    // A new instance's answer for the country on the whole picture.
    json answerOf(const char *country, const QImage &picture)
    {
        return lastAnswer(api.start(country), picture);
    }

    // The plates a new instance for the country reads in the whole picture,
    // first plate first.
    QStringList platesRead(const char *country, const QImage &picture)
    {
        // Results keep the engine's order, so the first entry is the one it ranks best.
        const json answer = answerOf(country, picture);
        QStringList plates;
        for (const json &plate : answer["results"])
            plates << QString::fromStdString(plate["plate"].get<std::string>());
        return plates;
    }

    // An instance that is not loaded still answers, without results.
    void expectNotLoaded(const char *country, const char *config, const char *runtime)
    {
        // Even when loading fails, init must hand back a non-null handle. Recognising with it
        // still gives a well-formed answer carrying data_type, just with no results.
        void *engine = api.init(country, config, runtime);
        QVERIFY(engine);
        QCOMPARE(api.isLoaded(engine), 0);
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        const json a = recognise(engine, r.picture, whole(r.picture));
        JSON_EQ(a["data_type"], json("alpr_results"));
        QVERIFY(a["results"].empty());
        api.cleanup(engine);
    }

private slots:
    // On failure, api.error() supplies the reason, and Qt Test then runs no further case.
    void initTestCase() { QVERIFY2(api.isBound(), api.error().c_str()); }

    void exportsOnlyTheTwelveEntryPoints()
    {
        // Without nm the exported symbols cannot be listed, so the case is skipped rather than
        // failed.
        const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
        if (nm.isEmpty())
            QSKIP("nm is not installed");
        QProcess process;
        // nm -D --defined-only lists only the dynamic symbols the library itself defines. The last
        // whitespace-separated field of each line is the symbol's name.
        process.start(
            nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(ENGINE_LIBRARY)});
        QVERIFY(process.waitForFinished(30000));
        QSet<QString> names;
        const auto lines =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            names.insert(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).last());
        const QSet<QString> expected{QStringLiteral("openalpr_init"),
                                     QStringLiteral("openalpr_is_loaded"),
                                     QStringLiteral("openalpr_set_country"),
                                     QStringLiteral("openalpr_set_prewarp"),
                                     QStringLiteral("openalpr_set_mask"),
                                     QStringLiteral("openalpr_set_detect_region"),
                                     QStringLiteral("openalpr_set_topn"),
                                     QStringLiteral("openalpr_set_default_region"),
                                     QStringLiteral("openalpr_recognize_rawimage"),
                                     QStringLiteral("openalpr_recognize_encodedimage"),
                                     QStringLiteral("openalpr_free_response_string"),
                                     QStringLiteral("openalpr_cleanup")};
        // Comparing whole sets fails on any extra export as well as on any missing one.
        QCOMPARE(names, expected);
    }

    void readsRenderedPlates_data()
    {
        QTest::addColumn<QByteArray>("country");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("region");
        // The country column's case varies ("BR", "Py") while the expected region is lower case.
        // So each row also checks that a country name is accepted whatever its case.
        QTest::newRow("br old") << QByteArray("br") << QStringLiteral("KXR4728") << QStringLiteral("br");
        QTest::newRow("br mercosul") << QByteArray("BR") << QStringLiteral("RTA3B72")
                                     << QStringLiteral("br-mercosul");
        QTest::newRow("py old") << QByteArray("py") << QStringLiteral("BCD365") << QStringLiteral("py");
        QTest::newRow("py mercosur") << QByteArray("Py") << QStringLiteral("AAEK382")
                                     << QStringLiteral("py-mercosur");
        QTest::newRow("ar mercosur") << QByteArray("ar") << QStringLiteral("AB123CD")
                                     << QStringLiteral("ar-mercosur");
        // Brazilian plates are common in the neighbouring countries: read
        // whole, not cut or bent into the country's own formats.
        QTest::newRow("br old in py")
            << QByteArray("py") << QStringLiteral("KXR4728") << QStringLiteral("br");
        QTest::newRow("br mercosul in ar")
            << QByteArray("ar") << QStringLiteral("RTA3B72") << QStringLiteral("br-mercosul");
        // So are the other neighbours' plates at a Paraguayan gate, and a
        // clear one is to be trusted.
        QTest::newRow("ar mercosur in py")
            << QByteArray("py") << QStringLiteral("AB123CD") << QStringLiteral("ar-mercosur");
        QTest::newRow("py mercosur motorcycle")
            << QByteArray("py") << QStringLiteral("482KRTA") << QStringLiteral("py-mercosur");
        QTest::newRow("bo in py") << QByteArray("py") << QStringLiteral("2781KTB") << QStringLiteral("bo");
        QTest::newRow("uy") << QByteArray("uy") << QStringLiteral("SBT4728") << QStringLiteral("uy");
    }
    void readsRenderedPlates()
    {
        QFETCH(QByteArray, country);
        QFETCH(QString, plate);
        QFETCH(QString, region);
        // The instance must load for each country before anything is recognised.
        void *engine = api.start(country.constData());
        QVERIFY(engine);
        QCOMPARE(api.isLoaded(engine), 1);
        const RenderedPlate r = renderPlate(plate);
        const json answer = lastAnswer(engine, r.picture);
        QVERIFY(!answer["results"].empty());
        const json &best = answer["results"][0];
        QCOMPARE(QString::fromStdString(best["plate"].get<std::string>()), plate);
        QCOMPARE(best["matches_template"].get<int>(), 1);
        // A clean plate that fits its format is one to trust (the capture
        // window's default threshold).
        QVERIFY2(best["confidence"].get<double>() >= 86,
                 std::to_string(best["confidence"].get<double>()).c_str());
        QCOMPARE(QString::fromStdString(best["region"].get<std::string>()), region);
        // The outline lies on the rendered plate.
        const QRect outline = QRect(QPoint(best["coordinates"][0]["x"], best["coordinates"][0]["y"]),
                                    QPoint(best["coordinates"][2]["x"], best["coordinates"][2]["y"]));
        // Rectangles that do not overlap intersect in an empty rectangle, whose area of zero fails
        // the check.
        const QRect shared = outline & r.plate;
        QVERIFY2(shared.width() * shared.height() > 0.5 * r.plate.width() * r.plate.height(),
                 qPrintable(QStringLiteral("outline %1,%2 %3x%4")
                                .arg(outline.x())
                                .arg(outline.y())
                                .arg(outline.width())
                                .arg(outline.height())));
    }

    // On US plates the letter O and the digit 0 are one character: the
    // plate is given with 0, once. The letter O is rare there, so such a
    // reading does not match a letter's place in a format.
    void usPlatesGiveTheLetterOAsZero()
    {
        // The picture carries a letter O in second place, yet the expected reading is "60AB123".
        const json answer = answerOf("us", renderPlate(QStringLiteral("6OAB123")).picture);
        QVERIFY(!answer["results"].empty());
        const json &best = answer["results"][0];
        QCOMPARE(QString::fromStdString(best["plate"].get<std::string>()), QStringLiteral("60AB123"));
        QCOMPARE(best["matches_template"].get<int>(), 0);
        QStringList candidates;
        for (const json &c : best["candidates"])
            candidates << QString::fromStdString(c["plate"].get<std::string>());
        // filter keeps every candidate containing a capital O, so any candidate spelled with the
        // letter fails the check.
        QCOMPARE(candidates.filter(QStringLiteral("O")), QStringList());
        // removeDuplicates returns how many entries it dropped; zero means no candidate text
        // repeats, for instance once with O and once with 0.
        QCOMPARE(candidates.removeDuplicates(), 0);
    }

    // A reading that fits no format is less likely a plate when it is of
    // one kind only: words and numbers are printed near plates.
    void oneKindReadingsAreDoubted_data()
    {
        QTest::addColumn<QString>("plate");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("letters and digits") << QStringLiteral("HD7K4R") << true;
        QTest::newRow("letters only") << QStringLiteral("CARPET") << false;
        QTest::newRow("digits only") << QStringLiteral("3768750") << false;
    }
    // A trusted row needs 86 or more, an untrusted one 50 or less. A confidence in between fails
    // either row.
    void oneKindReadingsAreDoubted()
    {
        QFETCH(QString, plate);
        QFETCH(bool, trusted);
        const json answer = answerOf("us", renderPlate(plate).picture);
        QVERIFY(!answer["results"].empty());
        const json &best = answer["results"][0];
        QCOMPARE(QString::fromStdString(best["plate"].get<std::string>()), plate);
        const double confidence = best["confidence"].get<double>();
        QVERIFY2(trusted ? confidence >= 86 : confidence <= 50, std::to_string(confidence).c_str());
    }

    // Under py, where ABC1234 (Brazil) and ABCD123 (Paraguay's Mercosur
    // plate) are both formats, a plain bar read as an I in the fourth place
    // may be an older Brazilian plate's 1: such a reading is not trusted.
    void letterIWhereAnotherFormatHasADigitIsDoubted_data()
    {
        QTest::addColumn<QString>("plate");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("an I where Brazil has a 1") << QStringLiteral("KXRI728") << false;
        QTest::newRow("another letter there") << QStringLiteral("KXRT728") << true;
        QTest::newRow("the 1 itself") << QStringLiteral("KXR1728") << true;
    }
    void letterIWhereAnotherFormatHasADigitIsDoubted()
    {
        QFETCH(QString, plate);
        QFETCH(bool, trusted);
        const json answer = answerOf("py", renderPlate(plate).picture);
        QVERIFY(!answer["results"].empty());
        const json &best = answer["results"][0];
        QCOMPARE(QString::fromStdString(best["plate"].get<std::string>()), plate);
        QCOMPARE(best["matches_template"].get<int>(), 1);
        const double confidence = best["confidence"].get<double>();
        QVERIFY2(trusted == (confidence >= 86), std::to_string(confidence).c_str());
    }

    void answerHasTheMembersAndTypes()
    {
        void *engine = api.start("br");
        // The topN of 5 set here is what requested_topn must report and what bounds the number of
        // candidates.
        api.setTopN(engine, 5);
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        std::string text;
        const json a = recognise(engine, r.picture, whole(r.picture), &text);
        api.cleanup(engine);

        JSON_EQ(a["version"], json(2));
        JSON_EQ(a["data_type"], json("alpr_results"));
        // epoch_time must be an integer; the bound only holds for a time counted in milliseconds.
        QVERIFY(a["epoch_time"].is_number_integer());
        QVERIFY(a["epoch_time"].get<long long>() > 1600000000000LL);
        JSON_EQ(a["img_width"], json(800));
        JSON_EQ(a["img_height"], json(600));
        // Floating-point members must stay floating even when their value is whole, and integer
        // members integral.
        QVERIFY(a["processing_time_ms"].is_number_float());
        // regions_of_interest echoes the region that was given, here the whole picture.
        JSON_EQ(a["regions_of_interest"], json::parse(R"([{"x":0,"y":0,"width":800,"height":600}])"));
        QCOMPARE(a["results"].size(), std::size_t(1));
        const json &p = a["results"][0];
        QVERIFY(p["plate"].is_string());
        QVERIFY(p["confidence"].is_number_float());
        QVERIFY(p["confidence"].get<double>() > 0 && p["confidence"].get<double>() <= 100);
        QVERIFY(p["matches_template"].is_number_integer());
        JSON_EQ(p["plate_index"], json(0));
        QVERIFY(p["region"].is_string());
        QVERIFY(p["region_confidence"].is_number_float());
        QVERIFY(p["processing_time_ms"].is_number_float());
        JSON_EQ(p["requested_topn"], json(5));
        QCOMPARE(p["coordinates"].size(), std::size_t(4));
        for (const auto &c : p["coordinates"]) {
            // Each corner is exactly an x and a y, with no further members.
            QCOMPARE(c.size(), std::size_t(2));
            QVERIFY(c["x"].is_number_integer() && c["y"].is_number_integer());
        }
        // Corners go round: top-left, top-right, bottom-right, bottom-left.
        QVERIFY(p["coordinates"][0]["x"] < p["coordinates"][1]["x"]);
        QVERIFY(p["coordinates"][1]["y"] < p["coordinates"][2]["y"]);
        QVERIFY(p["coordinates"][3]["x"] < p["coordinates"][2]["x"]);
        // There is at least one candidate and never more than topN. The first candidate repeats
        // the result's own plate, confidence and match.
        QVERIFY(!p["candidates"].empty() && p["candidates"].size() <= 5);
        JSON_EQ(p["candidates"][0]["plate"], p["plate"]);
        JSON_EQ(p["candidates"][0]["confidence"], p["confidence"]);
        JSON_EQ(p["candidates"][0]["matches_template"], p["matches_template"]);
        double previous = 101;
        // No two candidates may share a plate text.
        QSet<std::string> seen;
        for (const auto &c : p["candidates"]) {
            // Each candidate has exactly plate, confidence and matches_template.
            QCOMPARE(c.size(), std::size_t(3));
            QVERIFY(c["plate"].is_string() && c["confidence"].is_number_float() &&
                    c["matches_template"].is_number_integer());
            QVERIFY(!seen.contains(c["plate"].get<std::string>()));
            seen.insert(c["plate"].get<std::string>());
            Q_UNUSED(previous);
        }
        // Literal form: decimals with six places and a point, whole numbers bare.
        QVERIFY(QRegularExpression(QStringLiteral(R"("processing_time_ms":\d+\.\d{6}[,}])"))
                    .match(QString::fromStdString(text))
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral(R"("confidence":\d+\.\d{6}[,}])"))
                    .match(QString::fromStdString(text))
                    .hasMatch());
        // A whole number such as the width appears bare, as 800 followed directly by a comma.
        QVERIFY(QString::fromStdString(text).contains(QStringLiteral("\"img_width\":800,")));
    }

    void numbersUseAPointUnderACommaLocale()
    {
#ifdef Q_OS_WIN
        // newlocale and uselocale are POSIX calls, so the comma-locale case runs only where they
        // exist.
        QSKIP("the thread's own C locale is POSIX's (newlocale, uselocale)");
#else
        // The locale of this thread, where the engine runs (setting the
        // process locale back and forth leaks inside the C library).
        const locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        // Systems without a German locale installed cannot show the problem, so the case is
        // skipped there.
        if (!comma)
            QSKIP("no comma-decimal locale available");
        const locale_t saved = uselocale(comma);
        char probe[16];
        // The probe proves the thread really formats decimals with a comma; without it the answer
        // check could pass only because the locale had no effect.
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        void *engine = api.start("br");
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        std::string text;
        const json a = recognise(engine, r.picture, whole(r.picture), &text);
        api.cleanup(engine);
        // The thread's locale is restored and freed before any check, so a failing check cannot
        // leave this thread formatting with commas.
        uselocale(saved);
        freelocale(comma);
        QCOMPARE(QByteArray(probe), QByteArray("1,5"));
        QVERIFY(!a["results"].empty());
        QVERIFY(a["results"][0]["confidence"].is_number_float());
        // Separators between members here follow a digit and precede a quote or brace, so any
        // digit, comma, digit sequence in the text is a decimal comma.
        QVERIFY(!QString::fromStdString(text).contains(QRegularExpression(QStringLiteral(R"(\d,\d)"))));
#endif
    }

    void regionIsClippedToThePicture_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("clipped");
        QTest::addColumn<bool>("found");
        // Plate at 250,260 in an 800 x 600 picture.
        QTest::newRow("negative corner clamped")
            << -100 << -50 << 900 << 700 << QRect(0, 0, 800, 600) << true;
        QTest::newRow("far edges clipped") << 200 << 200 << 5000 << 5000 << QRect(200, 200, 600, 400) << true;
        QTest::newRow("beside the plate") << 0 << 0 << 200 << 600 << QRect(0, 0, 200, 600) << false;
        // A zero width keeps its corner and size but can find nothing.
        QTest::newRow("zero width") << 250 << 260 << 0 << 200 << QRect(250, 260, 0, 200) << false;
        // A negative height is reported as zero.
        QTest::newRow("negative height") << 0 << 0 << 800 << -5 << QRect(0, 0, 800, 0) << false;
        // A region wholly outside has its corner clamped to the picture's far corner, 800,600, and
        // its size to zero.
        QTest::newRow("outside the picture") << 900 << 700 << 100 << 100 << QRect(800, 600, 0, 0) << false;
    }
    void regionIsClippedToThePicture()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRect, clipped);
        QFETCH(bool, found);
        void *engine = api.start("br");
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        const json a = recognise(engine, r.picture, {x, y, width, height});
        api.cleanup(engine);
        const json &roi = a["regions_of_interest"][0];
        QCOMPARE(QRect(roi["x"], roi["y"], roi["width"], roi["height"]), clipped);
        QCOMPARE(readings(a).contains(QStringLiteral("KXR4728")), found);
        // Every row that cannot reach the plate must give no results at all, not merely a
        // different reading.
        if (!found)
            QVERIFY(a["results"].empty());
        for (const auto &p : a["results"])
            for (const auto &c : p["coordinates"])
                QVERIFY(c["x"].get<int>() >= clipped.x() - 40); // in picture pixels, not region pixels
    }

    void maskLimitsTheSearch_data()
    {
        QTest::addColumn<int>("bytesPerPixel");
        QTest::addColumn<QSize>("maskSize");
        QTest::addColumn<bool>("plateSide"); // which side of the mask is white
        QTest::addColumn<bool>("found");
        // Each of the three pixel sizes the mask accepts is tried both with the plate's half
        // searched and with it ignored.
        for (const int bpp : {1, 3, 4}) {
            QTest::addRow("%d bytes, plate side searched", bpp) << bpp << QSize(800, 600) << true << true;
            QTest::addRow("%d bytes, plate side ignored", bpp) << bpp << QSize(800, 600) << false << false;
        }
        // Masks of another size than the picture are scaled to it. A tenth-size mask with the
        // plate side white still lets the plate be found.
        QTest::newRow("smaller mask scaled up") << 3 << QSize(80, 60) << true << true;
        QTest::newRow("smaller mask scaled up, ignored") << 1 << QSize(80, 60) << false << false;
        // At double size the plate's side is black, so after scaling down the plate must stay
        // unfound.
        QTest::newRow("larger mask scaled down") << 1 << QSize(1600, 1200) << false << false;
    }
    void maskLimitsTheSearch()
    {
        QFETCH(int, bytesPerPixel);
        QFETCH(QSize, maskSize);
        QFETCH(bool, plateSide);
        QFETCH(bool, found);
        // The plate (250..~560, 260..330) lies in the lower half.
        QImage mask(maskSize, QImage::Format_RGB888);
        mask.fill(plateSide ? Qt::black : Qt::white);
        // The lower band starts at two fifths of the height, row 240 of 600, so it covers the
        // plate's rows 260..330. The fill's overhang past the bottom is clipped by the painter.
        // White marks what is searched, which is why found follows plateSide.
        QPainter(&mask).fillRect(QRect(0, maskSize.height() * 2 / 5, maskSize.width(), maskSize.height()),
                                 plateSide ? Qt::white : Qt::black);
        QByteArray pixels = pixelRows(mask, bytesPerPixel);
        void *engine = api.start("br");
        api.setMask(engine, reinterpret_cast<unsigned char *>(pixels.data()), bytesPerPixel, mask.width(),
                    mask.height());
        // Zeroing makes the caller's buffer an all-black mask. An engine that still read it would
        // ignore the plate in the rows where it should be found.
        pixels.fill('\0'); // the engine keeps its own copy
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        const json a = recognise(engine, r.picture, whole(r.picture));
        QCOMPARE(readings(a).contains(QStringLiteral("KXR4728")), found);
        // An empty mask searches everywhere again.
        api.setMask(engine, nullptr, 0, 0, 0);
        QVERIFY(readings(recognise(engine, r.picture, whole(r.picture))).contains(QStringLiteral("KXR4728")));
        api.cleanup(engine);
    }

    void topNLimitsTheCandidates_data()
    {
        QTest::addColumn<int>("topN");
        QTest::addColumn<int>("expected"); // requested_topn reported
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("twenty") << 20 << 20;
        // A topN of zero must be reported, and limit the candidates, as one.
        QTest::newRow("zero taken as one") << 0 << 1;
    }
    void topNLimitsTheCandidates()
    {
        QFETCH(int, topN);
        QFETCH(int, expected);
        void *engine = api.start("br");
        api.setTopN(engine, topN);
        const json a = lastAnswer(engine, renderPlate(QStringLiteral("KXR4728")).picture);
        QVERIFY(!a["results"].empty());
        for (const auto &p : a["results"]) {
            QCOMPARE(p["requested_topn"].get<int>(), expected);
            QVERIFY(!p["candidates"].empty());
            QVERIFY(static_cast<int>(p["candidates"].size()) <= expected);
        }
        // With room for three or more, a clear plate must still offer alternatives, so a single
        // candidate would mean topN is ignored.
        if (topN >= 3)
            QVERIFY(a["results"][0]["candidates"].size() >= 2);
    }

    void defaultTopNIsTen()
    {
        void *engine = api.start("br");
        const json a = lastAnswer(engine, renderPlate(QStringLiteral("KXR4728")).picture);
        QVERIFY(!a["results"].empty());
        QCOMPARE(a["results"][0]["requested_topn"].get<int>(), 10);
        // Without setTopN, the default of ten is both reported and fully used: exactly ten
        // candidates.
        QCOMPARE(a["results"][0]["candidates"].size(), std::size_t(10));
    }

    void instanceWithoutItsDataIsNotLoaded_data()
    {
        QTest::addColumn<QByteArray>("country");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("runtime");
        const QByteArray config = QByteArray::fromStdString(EngineApi::configFile());
        const QByteArray runtime = QByteArray::fromStdString(EngineApi::runtimeDir());
        // Each row breaks one of country, configuration or runtime folder while the other two stay
        // valid.
        QTest::newRow("unknown country") << QByteArray("zz") << config << runtime;
        QTest::newRow("empty country") << QByteArray("") << config << runtime;
        // A country given as a relative path into the runtime data is refused, though such a file
        // exists.
        QTest::newRow("country as a path") << QByteArray("../postprocess/br") << config << runtime;
        // At init, one unknown or empty name fails the whole list. Compare setCountry on a loaded
        // instance, where the country in force is kept.
        QTest::newRow("unknown country in a list") << QByteArray("br,zz") << config << runtime;
        QTest::newRow("empty name in a list") << QByteArray("br,") << config << runtime;
        QTest::newRow("missing configuration")
            << QByteArray("br") << QByteArray("/nonexistent/openalpr.conf") << runtime;
        QTest::newRow("missing runtime folder")
            << QByteArray("br") << config << QByteArray("/nonexistent/runtime_data");
    }
    void instanceWithoutItsDataIsNotLoaded()
    {
        QFETCH(QByteArray, country);
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, runtime);
        expectNotLoaded(country.constData(), config.constData(), runtime.constData());
    }

    void nullArgumentsAreHarmless()
    {
        // With every argument null, init still returns a handle, one that is not loaded.
        void *engine = api.init(nullptr, nullptr, nullptr);
        QVERIFY(engine);
        QCOMPARE(api.isLoaded(engine), 0);
        api.cleanup(engine);
        // Each call below gets a null handle and must return without effect. Recognising returns a
        // null answer rather than one to free.
        QCOMPARE(api.isLoaded(nullptr), 0);
        api.setCountry(nullptr, "br");
        api.setTopN(nullptr, 3);
        api.setMask(nullptr, nullptr, 1, 1, 1);
        QVERIFY(!api.recognizeEncoded(nullptr, nullptr, 0, {0, 0, 1, 1}));
        api.freeResponse(nullptr);
        api.cleanup(nullptr);
    }

    void countryCanChangeLater()
    {
        // "zz" is unknown, so the instance starts out not loaded.
        void *engine = api.start("zz");
        QCOMPARE(api.isLoaded(engine), 0);
        // A later setCountry loads it, in a different case from the one the tests use elsewhere.
        api.setCountry(engine, "PY");
        QCOMPARE(api.isLoaded(engine), 1);
        const json a = lastAnswer(engine, renderPlate(QStringLiteral("BCD365")).picture);
        QVERIFY(!a["results"].empty());
        JSON_EQ(a["results"][0]["region"], json("py"));
    }

    // A host stops calling an instance that is not loaded: an unknown
    // country leaves the one in force, and a known one is taken after it.
    void unknownCountryKeepsTheOneInForce_data()
    {
        QTest::addColumn<QByteArray>("unknown");
        QTest::newRow("unknown") << QByteArray("nowhere");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("unknown in a list") << QByteArray("py,nowhere");
        // A list with a blank entry between valid names is refused as a whole, like one unknown
        // name.
        QTest::newRow("empty in a list") << QByteArray("py, ,ar");
    }
    void unknownCountryKeepsTheOneInForce()
    {
        QFETCH(QByteArray, unknown);
        void *engine = api.start("br");
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        // The refused country must neither unload the instance nor change how it reads. The br
        // plate still reads with region br.
        api.setCountry(engine, unknown.constData());
        QCOMPARE(api.isLoaded(engine), 1);
        const json a = recognise(engine, r.picture, whole(r.picture));
        QVERIFY(!a["results"].empty());
        JSON_EQ(a["results"][0]["plate"], json("KXR4728"));
        JSON_EQ(a["results"][0]["region"], json("br"));
        // A known country given afterwards is taken at once.
        api.setCountry(engine, "py");
        QCOMPARE(api.isLoaded(engine), 1);
        const json b = lastAnswer(engine, renderPlate(QStringLiteral("BCD365")).picture);
        QVERIFY(!b["results"].empty());
        JSON_EQ(b["results"][0]["region"], json("py"));
    }

    // Several countries at once: each plate read in the format it fits.
    void countryListsReadEveryCountrysFormats_data()
    {
        QTest::addColumn<QByteArray>("countries");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("region");
        // The region names the format the plate fits, in either country.
        QTest::newRow("br first") << QByteArray("br,py") << QStringLiteral("RTA3B72")
                                  << QStringLiteral("br-mercosul");
        QTest::newRow("py second") << QByteArray("br,py") << QStringLiteral("BCD365") << QStringLiteral("py");
        QTest::newRow("ar second") << QByteArray("py,ar") << QStringLiteral("AB123CD")
                                   << QStringLiteral("ar-mercosur");
        // eu knows the format as a rare Polish one.
        QTest::newRow("commoner at home")
            << QByteArray("eu,br") << QStringLiteral("KXR4728") << QStringLiteral("br");
        // Blanks around names and a capitalised name are accepted in lists too.
        QTest::newRow("blanks around names")
            << QByteArray(" py , AR ") << QStringLiteral("AB123CD") << QStringLiteral("ar-mercosur");
    }
    void countryListsReadEveryCountrysFormats()
    {
        QFETCH(QByteArray, countries);
        QFETCH(QString, plate);
        QFETCH(QString, region);
        const RenderedPlate r = renderPlate(plate);
        // Each list is tried twice: given to init, and set later on an instance started for "us".
        // Both routes must read alike.
        for (const bool atStart : {true, false}) {
            void *engine = api.start(atStart ? countries.constData() : "us");
            if (!atStart)
                api.setCountry(engine, countries.constData());
            QCOMPARE(api.isLoaded(engine), 1);
            const json a = lastAnswer(engine, r.picture);
            QVERIFY(!a["results"].empty());
            JSON_EQ(a["results"][0]["plate"], json(plate.toStdString()));
            JSON_EQ(a["results"][0]["region"], json(region.toStdString()));
        }
    }

    // Empty paths at the start: the configuration and the runtime data
    // beside the library.
    void emptyPathsTakeTheFilesBesideTheLibrary_data()
    {
        QTest::addColumn<bool>("nullPaths");
        QTest::addColumn<bool>("configGiven");
        QTest::addColumn<bool>("runtimeGiven");
        // Rows mix empty strings and nulls: none is the value of a path not given, chosen by
        // nullPaths. "configuration given" pairs the real file with an empty runtime folder.
        // "runtime data given" pairs a null configuration with the real folder.
        QTest::newRow("both empty") << false << false << false;
        QTest::newRow("both null") << true << false << false;
        QTest::newRow("configuration given") << false << true << false;
        QTest::newRow("runtime data given") << true << false << true;
    }
    void emptyPathsTakeTheFilesBesideTheLibrary()
    {
        QFETCH(bool, nullPaths);
        QFETCH(bool, configGiven);
        QFETCH(bool, runtimeGiven);
        const std::string config = EngineApi::configFile(), runtime = EngineApi::runtimeDir();
        const char *none = nullPaths ? nullptr : "";
        void *engine =
            api.init("br", configGiven ? config.c_str() : none, runtimeGiven ? runtime.c_str() : none);
        QCOMPARE(api.isLoaded(engine), 1);
        const json a = lastAnswer(engine, renderPlate(QStringLiteral("KXR4728")).picture);
        QVERIFY(!a["results"].empty());
        JSON_EQ(a["results"][0]["plate"], json("KXR4728"));
    }

    // The engine's readers (runtime_data/ocr) copied into another runtime
    // folder.
    static bool copyReaders(const QString &runtime)
    {
        // Only plain files in the ocr folder are copied, not subfolders. QFile::copy does not
        // overwrite, so the target folder should be fresh.
        const QString from = QString::fromStdString(EngineApi::runtimeDir() + "/ocr/");
        if (!QDir().mkpath(runtime + QStringLiteral("/ocr")))
            return false;
        // Stops at the first file that fails to copy and reports false.
        for (const QString &name : QDir(from).entryList(QDir::Files))
            if (!QFile::copy(from + name, runtime + QStringLiteral("/ocr/") + name))
                return false;
        return true;
    }

    // A runtime folder in dir with the engine's readers and one country,
    // "zz", of the given patterns; empty when it cannot be made.
    static QString countryRuntime(const QTemporaryDir &dir, const QByteArray &patterns)
    {
        // The checks run in order and stop at the first failure. The patterns file is opened only
        // after its folder and the readers exist. A short write also counts as failure, and the
        // caller checks for an empty path.
        const QString runtime = dir.filePath(QStringLiteral("runtime_data"));
        QFile file(runtime + QStringLiteral("/postprocess/zz.patterns"));
        if (!dir.isValid() || !QDir().mkpath(runtime + QStringLiteral("/postprocess")) ||
            !copyReaders(runtime) || !file.open(QIODevice::WriteOnly) ||
            file.write(patterns) != patterns.size())
            return {};
        return runtime;
    }

    void damagedRowReaderLeavesTheEngineNotLoaded_data()
    {
        QTest::addColumn<QByteArray>("model"); // the reader file's bytes; null: no file
        // The shipped reader model is the base for the damaged variants.
        QFile good(QString::fromStdString(EngineApi::runtimeDir() + "/ocr/reader.onnx"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        const QByteArray bytes = good.readAll();
        // A model of some size ensures that halving and scrambling change real content.
        QVERIFY(bytes.size() > 1000);
        // A null array means no file at all, kept apart from an empty file by isNull in the test.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("cut short") << bytes.left(bytes.size() / 2);
        QTest::newRow("not a model") << QByteArray("<html>Not found</html>\n");
        QByteArray scrambled = bytes;
        // Flips the bits of every 97th byte from byte 64 on, keeping the length. The model is then
        // still a file of the right size with broken contents.
        for (qsizetype i = 64; i < scrambled.size(); i += 97)
            scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
        QTest::newRow("scrambled") << scrambled;
    }
    void damagedRowReaderLeavesTheEngineNotLoaded()
    {
        QFETCH(QByteArray, model);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A runtime folder with only br's patterns and the readers, so the reader file is the only
        // thing wrong.
        const QString runtime = dir.filePath(QStringLiteral("runtime_data"));
        QVERIFY(QDir().mkpath(runtime + QStringLiteral("/postprocess")));
        QVERIFY(QFile::copy(QString::fromStdString(EngineApi::runtimeDir() + "/postprocess/br.patterns"),
                            runtime + QStringLiteral("/postprocess/br.patterns")));
        QVERIFY(copyReaders(runtime));
        QFile file(runtime + QStringLiteral("/ocr/reader.onnx"));
        // The copied model is removed first, so the null row leaves no file. The other rows write
        // the damaged bytes in its place.
        QVERIFY(file.remove());
        if (!model.isNull()) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(model);
            file.close();
        }
        expectNotLoaded("br", EngineApi::configFile().c_str(), runtime.toUtf8().constData());
    }

    void emptyReaderModelLeavesTheEngineNotLoaded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray conf = shippedConfig();
        // Verifying the exact line first ensures the replace below really empties the setting,
        // instead of silently leaving the shipped model in use.
        QVERIFY(conf.contains("\nocr_reader_model = ocr/reader.onnx\n"));
        conf.replace("\nocr_reader_model = ocr/reader.onnx\n", "\nocr_reader_model =\n");
        const QString confFile = writtenConfig(dir.path(), conf);
        QVERIFY(!confFile.isEmpty());
        expectNotLoaded("br", confFile.toUtf8().constData(), EngineApi::runtimeDir().c_str());
    }

    void unmatchedReadingTakesTheDefaultRegion()
    {
        // A country whose only pattern no rendered plate fits.
        QTemporaryDir dir;
        // countryRuntime returns an empty path when it cannot build the folder, which the next
        // check reports.
        const QString runtime = countryRuntime(dir, "# nothing fits\nzz-only  ####@@@@@\n");
        QVERIFY(!runtime.isEmpty());
        void *engine = api.init("zz", EngineApi::configFile().c_str(), runtime.toUtf8().constData());
        QCOMPARE(api.isLoaded(engine), 1);
        // The default region is what an unmatched reading's region becomes. Every candidate must
        // also report no template match.
        api.setDefaultRegion(engine, "home");
        const json a = lastAnswer(engine, renderPlate(QStringLiteral("KXR4728")).picture);
        QVERIFY(!a["results"].empty());
        JSON_EQ(a["results"][0]["plate"], json("KXR4728"));
        JSON_EQ(a["results"][0]["matches_template"], json(0));
        JSON_EQ(a["results"][0]["region"], json("home"));
        for (const auto &c : a["results"][0]["candidates"])
            JSON_EQ(c["matches_template"], json(0));
    }

    // A format of "?" only takes any reading of its length: a reading that
    // fits only such a format keeps its region but matches no template,
    // unless the configuration says otherwise.
    void lengthOnlyFormat_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("matches");
        // The default row replaces the shipped line with nothing, removing the setting so the
        // engine's own default applies.
        QTest::newRow("default") << QString() << 0;
        QTest::newRow("counted as a match") << QStringLiteral("loose_format_matches_template = 1") << 1;
        QTest::newRow("not counted") << QStringLiteral("loose_format_matches_template = 0") << 0;
    }
    void lengthOnlyFormat()
    {
        QFETCH(QString, setting);
        QFETCH(int, matches);
        QTemporaryDir dir;
        // "zz-any" is seven "?", so KXR4728, seven characters, fits it. The expected region is
        // zz-any whatever the setting.
        const QString runtime = countryRuntime(dir, "zz-strict  ####@@@\nzz-any  ???????\n");
        QVERIFY(!runtime.isEmpty());
        QByteArray conf = shippedConfig();
        QVERIFY(!conf.isEmpty());
        // The setting only changes matches_template, not which format is reported.
        conf.replace("loose_format_matches_template = 0", setting.toUtf8());
        const QString confFile = writtenConfig(dir.path(), conf);
        QVERIFY(!confFile.isEmpty());

        void *engine = api.init("zz", confFile.toUtf8().constData(), runtime.toUtf8().constData());
        QCOMPARE(api.isLoaded(engine), 1);
        const json a = lastAnswer(engine, renderPlate(QStringLiteral("KXR4728")).picture);
        QVERIFY(!a["results"].empty());
        JSON_EQ(a["results"][0]["plate"], json("KXR4728"));
        JSON_EQ(a["results"][0]["matches_template"], json(matches));
        JSON_EQ(a["results"][0]["region"], json("zz-any"));
    }

    void rawPixels_data()
    {
        QTest::addColumn<int>("bytesPerPixel");
        QTest::addColumn<bool>("found");
        QTest::newRow("grey") << 1 << true;
        QTest::newRow("blue-green-red") << 3 << true;
        QTest::newRow("blue-green-red-alpha") << 4 << true;
        QTest::newRow("two bytes: not a pixel format") << 2 << false;
    }
    void rawPixels()
    {
        QFETCH(int, bytesPerPixel);
        QFETCH(bool, found);
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        // The two-byte row has no pixel layout of its own, so it starts from one-byte rows.
        QByteArray pixels = pixelRows(r.picture, bytesPerPixel == 2 ? 1 : bytesPerPixel);
        // Makes the buffer exactly width × height × bytesPerPixel, the length the call is told.
        // For the two-byte row that doubles the grey buffer, so the engine reads within it. The
        // answer must still be well-formed, without the plate.
        pixels.resize(r.picture.width() * r.picture.height() * bytesPerPixel);
        void *engine = api.start("br");
        const json a =
            api.take(api.recognizeRaw(engine, reinterpret_cast<unsigned char *>(pixels.data()), bytesPerPixel,
                                      r.picture.width(), r.picture.height(), whole(r.picture)));
        api.cleanup(engine);
        JSON_EQ(a["data_type"], json("alpr_results"));
        QCOMPARE(readings(a).contains(QStringLiteral("KXR4728")), found);
    }

    void badPicturesGiveEmptyAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each row is bytes that fail to decode: text, a PNG cut at 200 bytes, a JPEG cut at 300,
        // the bare eight-byte PNG signature, and nothing.
        QTest::newRow("not a picture") << QByteArray("certainly not a picture");
        QTest::newRow("truncated PNG") << encoded(renderPlate(QStringLiteral("KXR4728")).picture).left(200);
        QTest::newRow("JPEG header only")
            << encoded(renderPlate(QStringLiteral("KXR4728")).picture, "JPEG").left(300);
        // The explicit length keeps all eight signature bytes exactly.
        QTest::newRow("PNG signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("empty") << QByteArray();
    }
    void badPicturesGiveEmptyAnswers()
    {
        QFETCH(QByteArray, bytes);
        void *engine = api.start("br");
        const json a = api.take(api.recognizeEncoded(engine, reinterpret_cast<unsigned char *>(bytes.data()),
                                                     bytes.size(), {0, 0, 100, 100}));
        api.cleanup(engine);
        JSON_EQ(a["data_type"], json("alpr_results"));
        QVERIFY(a["results"].empty());
        // Even an undecodable picture gives an integer img_width, so callers can read the member
        // without a type check.
        QVERIFY(a["img_width"].is_number_integer());
    }

    // A picture of several cars: every plate is reported, however clearly
    // the first reads.
    void everyPlateOfAPictureIsReported()
    {
        // All three are Brazilian, in more than one format, and share one instance for br.
        const QStringList plates{QStringLiteral("KXR4728"), QStringLiteral("BRA2E19"),
                                 QStringLiteral("PQD3051")};
        QImage picture(1280, 720, QImage::Format_RGB888);
        picture.fill(QColor(110, 115, 120));
        {
            QPainter p(&picture);
            const QPoint at[] = {{60, 100}, {480, 420}, {860, 160}};
            // Each plate is drawn at its own spot in the 1280 x 720 scene, well apart.
            for (int i = 0; i < plates.size(); ++i)
                p.drawImage(at[i], renderPlate(plates[i], QSize(380, 160), QPoint(20, 40)).picture);
        }
        const QStringList read = platesRead("br", picture);
        // Compared as sets, since this case asks that none is left out, not how they rank.
        QCOMPARE(QSet<QString>(read.begin(), read.end()), QSet<QString>(plates.begin(), plates.end()));
    }

    // A plate the picture's edge cuts off reads short: a whole plate beside
    // it, read as clearly, is the first.
    void wholePlateBeforeOneTheEdgeCuts()
    {
        QImage picture(900, 300, QImage::Format_RGB888);
        picture.fill(QColor(110, 115, 120));
        {
            QPainter p(&picture);
            // Drawn at x 680 and 420 wide, this plate runs to 1100 in a 900-wide picture. Its
            // right part is lost, while RK482ET at x 40 lies whole.
            p.drawImage(QPoint(680, 60),
                        renderPlate(QStringLiteral("RK306LN"), QSize(420, 160), QPoint(20, 40)).picture);
            p.drawImage(QPoint(40, 60),
                        renderPlate(QStringLiteral("RK482ET"), QSize(420, 160), QPoint(20, 40)).picture);
        }
        const QStringList read = platesRead("eu", picture);
        QVERIFY(!read.empty());
        QCOMPARE(read.front(), QStringLiteral("RK482ET"));
    }

    // A plate whose row takes in stickers before and after the characters
    // reads poorly as a whole: the part where the glyph classifier sees
    // characters is read again.
    void plateBetweenStickersIsRead()
    {
        const QString text = QStringLiteral("HT548K");
        QImage picture(800, 600, QImage::Format_RGB888);
        picture.fill(QColor(110, 115, 120));
        {
            QPainter p(&picture);
            // A dark rectangle away from the plate is in the picture as well.
            p.fillRect(QRect(40, 40, 120, 300), QColor(60, 60, 60));
            QFont font(QStringLiteral("Liberation Sans Narrow"));
            font.setPixelSize(56);
            // The plate is 220 pixels wider than the text, and the text starts 80 pixels in,
            // leaving room for a sticker on each side.
            const QRect plate(250, 260, QFontMetrics(font).horizontalAdvance(text) + 220, 90);
            p.fillRect(plate, Qt::white);
            p.setPen(QPen(Qt::black, 3));
            p.drawRect(plate.adjusted(1, 1, -2, -2));
            p.setFont(font);
            const QPoint at(plate.x() + 80, plate.y() + 68);
            p.drawText(at, text);
            // Stickers as tall as the characters and in line with them,
            // before and after.
            const QRect characters = QFontMetrics(font).tightBoundingRect(text).translated(at);
            // The first sticker starts 14 pixels into the plate: at 264, 48 wide, it ends at 312,
            // before the text at 330. The second starts 30 pixels past the last character. Both
            // take the characters' own top and height.
            for (const int x : {plate.x() + 14, characters.right() + 30}) {
                const QRect sticker(x, characters.y(), 48, characters.height());
                p.fillRect(sticker, QColor(40, 40, 40));
                p.fillRect(sticker.adjusted(8, 8, -8, -8), Qt::white);
                p.setPen(QPen(QColor(40, 40, 40), 4));
                p.drawLine(sticker.topLeft(), sticker.bottomRight());
            }
        }
        const QStringList read = platesRead("us", picture);
        QVERIFY(!read.empty());
        QCOMPARE(read.front(), text);
    }

    // Light characters on a dark plate are looked for when no dark row
    // reads as a plate, and are read from the inverted picture.
    void readsLightCharactersOnADarkPlate()
    {
        QImage picture = renderPlate(QStringLiteral("KXR4728")).picture;
        // The same rendered plate with every pixel inverted, so the characters are light on a dark
        // plate.
        picture.invertPixels();
        const QStringList read = platesRead("br", picture);
        QVERIFY(!read.empty());
        QCOMPARE(read.front(), QStringLiteral("KXR4728"));
    }

    // A telephone held upright takes a portrait picture: it is searched at
    // the detection size turned, not shrunk until its plate is too small.
    void portraitPictureIsSearchedUpright()
    {
        const RenderedPlate scene = renderPlate(QStringLiteral("KXR4728"));
        // The standard 800 x 600 scene sits inside an upright 1800 x 3200 picture, at 500,1400.
        QImage portrait(1800, 3200, QImage::Format_RGB888);
        portrait.fill(QColor(110, 115, 120));
        QPainter(&portrait).drawImage(QPoint(500, 1400), scene.picture);
        const QStringList read = platesRead("br", portrait);
        QVERIFY(!read.empty());
        QCOMPARE(read.front(), QStringLiteral("KXR4728"));
    }

    void tinyPicturesGiveNoResults_data()
    {
        QTest::addColumn<QSize>("size");
        // Each size is too small for a plate, including a single row and a single column.
        QTest::newRow("one pixel") << QSize(1, 1);
        QTest::newRow("one row") << QSize(300, 1);
        QTest::newRow("one column") << QSize(1, 300);
        QTest::newRow("small square") << QSize(9, 9);
    }
    void tinyPicturesGiveNoResults()
    {
        QFETCH(QSize, size);
        QImage picture(size, QImage::Format_RGB888);
        picture.fill(Qt::gray);
        // Three bytes per pixel, the layout the raw call below is told.
        QByteArray pixels = pixelRows(picture, 3);
        void *engine = api.start("br");
        const json raw = api.take(api.recognizeRaw(engine, reinterpret_cast<unsigned char *>(pixels.data()),
                                                   3, size.width(), size.height(), whole(picture)));
        const json decoded = recognise(engine, picture, whole(picture));
        api.cleanup(engine);
        QVERIFY(raw["results"].empty());
        QVERIFY(decoded["results"].empty());
        // Even with no results the encoded path reports the decoded picture's true width.
        JSON_EQ(decoded["img_width"], json(size.width()));
    }

    void instancesOnSeveralThreadsAreIndependent()
    {
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        const QByteArray bytes = encoded(r.picture);
        // One slot per thread, each thread writing only its own, so the threads need no lock
        // between them.
        std::vector<std::string> plates(3);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < plates.size(); ++i)
            threads.emplace_back([&, i] {
                // Each thread starts its own instance; the middle one is for py, so instances for
                // different countries run side by side.
                void *engine = api.start(i == 1 ? "py" : "br");
                for (int k = 0; k < 3; ++k) {
                    // Each call gets its own copy of the bytes, since the call takes a writable
                    // pointer.
                    QByteArray copy = bytes;
                    char *answer =
                        api.recognizeEncoded(engine, reinterpret_cast<unsigned char *>(copy.data()),
                                             copy.size(), whole(r.picture));
                    // The answer is parsed before it is freed; the text must not be used after
                    // freeResponse.
                    const json a = json::parse(answer);
                    api.freeResponse(answer);
                    plates[i] =
                        a["results"].empty() ? std::string() : a["results"][0]["plate"].get<std::string>();
                }
                api.cleanup(engine);
            });
        for (auto &t : threads)
            t.join();
        // Only the two br instances' readings are compared.
        QCOMPARE(plates[0], std::string("KXR4728"));
        QCOMPARE(plates[2], std::string("KXR4728"));
    }

    // One instance shared by several threads: its calls take turns, so
    // every thread gets the answer for its own picture.
    void sharedInstanceServesSeveralThreads()
    {
        const QStringList plates{QStringLiteral("KXR4728"), QStringLiteral("RTA3B72"),
                                 QStringLiteral("PQD3051"), QStringLiteral("BRA2E19")};
        // One instance for all four threads, created before any thread starts and cleaned up only
        // after all have joined.
        void *engine = api.start("br");
        std::vector<QStringList> read(static_cast<std::size_t>(plates.size()));
        std::vector<std::thread> threads;
        for (int i = 0; i < plates.size(); ++i)
            threads.emplace_back([&, i] {
                const RenderedPlate r = renderPlate(plates[i]);
                QByteArray pixels = pixelRows(r.picture, 3);
                for (int k = 0; k < 2; ++k) {
                    // Each thread sets its own topN just before recognising, so the calls
                    // interleave on a shared setting too. Only the plate text is checked, since
                    // another thread may change topN in between.
                    api.setTopN(engine, 5 + i);
                    const json a =
                        api.take(api.recognizeRaw(engine, reinterpret_cast<unsigned char *>(pixels.data()), 3,
                                                  r.picture.width(), r.picture.height(), whole(r.picture)));
                    read[std::size_t(i)]
                        << (a["results"].empty()
                                ? QString()
                                : QString::fromStdString(a["results"][0]["plate"].get<std::string>()));
                }
            });
        for (auto &t : threads)
            t.join();
        api.cleanup(engine);
        for (int i = 0; i < plates.size(); ++i)
            QCOMPARE(read[std::size_t(i)], QStringList({plates[i], plates[i]}));
    }

    void writesNothingToTheConsole()
    {
        // An instance whose row reader cannot be loaded is the loudest case.
        QTemporaryDir dir;
        // A configuration with a reader model that does not exist, in a folder that lives only for
        // this case.
        const QString config = dir.filePath(QStringLiteral("openalpr.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("max_detection_input_width = 1280\nmax_detection_input_height = 720\nocr_reader_model = "
                   "ocr/nonexistent.onnx\n");
        file.close();
        const RenderedPlate r = renderPlate(QStringLiteral("KXR4728"));
        // The capture starts after rendering, so only what the engine writes while loading,
        // recognising and cleaning up is caught.
        OutputCapture capture;
        // This instance cannot load its reader, so it stays not loaded.
        void *quiet = api.init("br", config.toUtf8().constData(), EngineApi::runtimeDir().c_str());
        void *engine = api.start("br");
        const json a = recognise(engine, r.picture, whole(r.picture));
        const json b = recognise(quiet, r.picture, whole(r.picture));
        // Damaged pictures: the decoders must not complain on the console.
        for (QByteArray broken :
             {QByteArray("garbage"), encoded(r.picture).left(400), encoded(r.picture, "JPEG").left(2000)})
            api.freeResponse(api.recognizeEncoded(engine, reinterpret_cast<unsigned char *>(broken.data()),
                                                  broken.size(), whole(r.picture)));
        api.cleanup(engine);
        api.cleanup(quiet);
        // The console is restored before any check, so a failure message, including the captured
        // text, reaches it.
        const QByteArray output = capture.finish();
        QVERIFY2(output.isEmpty(), output.constData());
        QVERIFY(!a["results"].empty());
        QVERIFY(b["results"].empty()); // not loaded, and says so only through openalpr_is_loaded
    }
};

QTEST_MAIN(EngineContract)
#include "tst_contract.moc"
