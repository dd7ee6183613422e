// The engine response reader and the result model it fills.

#include "Error.h"
#include "openalpr/openalpr.h"

#include <QLocale>
#include <QTest>

#include <clocale>
#include <cstring>

namespace
{

// Marker passed as a value to with() meaning "drop this member"; it is not valid JSON, so it
// cannot be confused with any raw value a row wants to insert.
const QString kAbsent = QStringLiteral("<absent>");

// An object's members as raw JSON values, in order.
using Members = QList<QPair<QString, QString>>;

// Builds JSON object text by joining the members in order. Values go in raw, so a string value
// must bring its own quotes, and names are not escaped. For example, {{"a","1"},{"b","\"x\""}}
// gives {"a":1,"b":"x"}, and an empty list gives {}. Repeated names are written twice, which the
// duplicate-member test relies on.
QString object(const Members &members)
{
    QStringList parts;
    // The two-argument arg() fills %1 and %2 in one pass, so a % inside a name or value is not
    // substituted again.
    for (const auto &[name, value] : members)
        parts << QStringLiteral("\"%1\":%2").arg(name, value);
    return u'{' + parts.join(u',') + u'}';
}

// The members with one value replaced, added, or removed (kAbsent).
Members with(Members members, const QString &name, const QString &value)
{
    // Only the first member with the name is touched. The early return after removeAt keeps the
    // loop from running on shifted indices.
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (members[i].first == name) {
            if (value == kAbsent)
                members.removeAt(i);
            else
                members[i].second = value;
            return members;
        }
    }
    // A name not yet present is appended after all existing members. Asking to drop a missing name
    // leaves the list unchanged.
    if (value != kAbsent)
        members << qMakePair(name, value);
    return members;
}

// Serialises corners as an array of {"x":..,"y":..} objects, for example {{1,2}} gives
// [{"x":1,"y":2}]. An empty list gives [].
QString points(const QList<QPoint> &corners)
{
    QStringList parts;
    for (const QPoint &p : corners)
        parts << QStringLiteral("{\"x\":%1,\"y\":%2}").arg(p.x()).arg(p.y());
    return u'[' + parts.join(u',') + u']';
}

// The plate is quoted, but confidence goes in raw so rows can pass a quoted word to test wrong
// types. The first arg() fills %1 and %2, leaving %3 for the integer.
QString candidate(const QString &plate, const QString &confidence, int matches)
{
    return QStringLiteral("{\"plate\":\"%1\",\"confidence\":%2,\"matches_template\":%3}")
        .arg(plate, confidence)
        .arg(matches);
}

// One well-formed plate result. The first candidate repeats the plate text and confidence with
// matches 1, and the second differs (ABC1023, 80.5, 0), so tests can tell candidates apart.
// processing_time_ms here is the plate's own 3.5, distinct from the response's time.
Members plateMembers(const QString &plate = QStringLiteral("ABC1D23"), int index = 0)
{
    return {
        {QStringLiteral("plate"), u'"' + plate + u'"'},
        {QStringLiteral("confidence"), QStringLiteral("91.25")},
        {QStringLiteral("matches_template"), QStringLiteral("1")},
        {QStringLiteral("plate_index"), QString::number(index)},
        {QStringLiteral("region"), QStringLiteral("\"br\"")},
        {QStringLiteral("region_confidence"), QStringLiteral("0")},
        {QStringLiteral("processing_time_ms"), QStringLiteral("3.5")},
        {QStringLiteral("requested_topn"), QStringLiteral("10")},
        {QStringLiteral("coordinates"), points({{10, 20}, {130, 20}, {130, 60}, {10, 60}})},
        {QStringLiteral("candidates"), u'[' + candidate(plate, QStringLiteral("91.25"), 1) + u',' +
                                           candidate(QStringLiteral("ABC1023"), QStringLiteral("80.5"), 0) +
                                           u']'},
    };
}

// Top-level members of an engine answer. plates are already-serialised objects joined into the
// results array, and processingTime is raw so rows can put a word there.
Members responseMembers(const QStringList &plates, const QString &processingTime = QStringLiteral("12.5"))
{
    return {
        {QStringLiteral("version"), QStringLiteral("2")},
        {QStringLiteral("data_type"), QStringLiteral("\"alpr_results\"")},
        {QStringLiteral("epoch_time"), QStringLiteral("1700000000000")},
        {QStringLiteral("img_width"), QStringLiteral("640")},
        {QStringLiteral("img_height"), QStringLiteral("480")},
        {QStringLiteral("processing_time_ms"), processingTime},
        {QStringLiteral("regions_of_interest"), QStringLiteral("[]")},
        {QStringLiteral("results"), u'[' + plates.join(u',') + u']'},
    };
}

// Full response text with the members in the order above.
QString response(const QStringList &plates, const QString &processingTime = QStringLiteral("12.5"))
{
    return object(responseMembers(plates, processingTime));
}

// The technical side of a rejected response; the operator's text is always
// the same.
QString parseError(TOpenALPRResult &result, const QString &json)
{
    // Returns an empty string when ParseJSON does not throw. On rtl::Error with the fixed operator
    // message it returns details(), the part tests inspect. Any other message comes back prefixed,
    // so assertions on it fail with the text shown. Exceptions of other types are not caught.
    try {
        result.ParseJSON(json);
    } catch (const rtl::Error &e) {
        if (e.message() != QStringLiteral("El motor de reconocimiento dio una respuesta no válida. Vuelva a "
                                          "intentarlo."))
            return QStringLiteral("unexpected operator text: ") + e.message();
        return e.details();
    }
    return {};
}

} // namespace

class ResponseTest : public QObject
{
    Q_OBJECT

private:
    // C library locale name captured before any test changes it.
    QByteArray m_cLocale;

private slots:
    // setlocale with a null locale only queries the current setting, without changing it.
    void initTestCase() { m_cLocale = std::setlocale(LC_ALL, nullptr); }

    // Runs after each test run and undoes both locale changes made by commaLocale, so later tests
    // parse under the starting locales.
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, m_cLocale.constData());
    }

    // The response time 48.75 must win over the plate's own 3.5. Index 2 is the third corner, and
    // candidate 1 is the second candidate, whose matches_template of 0 reads as false.
    void completeResponse()
    {
        TOpenALPRResult result;
        result.ParseJSON(response({object(plateMembers())}, QStringLiteral("48.75")));
        QCOMPARE(result.ProcessingTimeMs(), 48.75f);
        QCOMPARE(result.Plates().size(), std::size_t(1));
        const TOpenALPRPlate &plate = *result.Plates()[0];
        QCOMPARE(plate.Plate, QStringLiteral("ABC1D23"));
        QCOMPARE(plate.Confidence, 91.25f);
        QVERIFY(plate.MatchesTemplate);
        QCOMPARE(plate.PlateIndex, 0);
        QCOMPARE(plate.Region, QStringLiteral("br"));
        QCOMPARE(plate.RegionConfidence, 0.0f);
        QCOMPARE(plate.ProcessingTimeMs, 3.5f);
        QCOMPARE(plate.Coordinates[2], QPoint(130, 60));
        QCOMPARE(plate.Candidates().size(), std::size_t(2));
        QCOMPARE(plate.Candidates()[1]->Plate(), QStringLiteral("ABC1023"));
        QCOMPARE(plate.Candidates()[1]->Confidence(), 80.5f);
        QVERIFY(!plate.Candidates()[1]->MatchesTemplate());
    }

    // A default-built plate must have empty texts, zero numbers, four corners at (0,0) and no
    // candidates.
    void newPlateIsEmpty()
    {
        const TOpenALPRPlate plate;
        QVERIFY(plate.Plate.isEmpty() && plate.Region.isEmpty());
        QCOMPARE(plate.Confidence, 0.0f);
        QVERIFY(!plate.MatchesTemplate);
        QCOMPARE(plate.PlateIndex, 0);
        for (const QPoint &corner : plate.Coordinates)
            QCOMPARE(corner, QPoint(0, 0));
        QVERIFY(plate.Candidates().empty());
    }

    // An empty results array is a valid answer: no plates, but the processing time is still read.
    void emptyResults()
    {
        TOpenALPRResult result;
        result.ParseJSON(response({}, QStringLiteral("33.5")));
        QVERIFY(result.Plates().empty());
        QCOMPARE(result.ProcessingTimeMs(), 33.5f);
    }

    // Texts that are not an engine answer leave the result as it was.
    void gates_data()
    {
        // The rows differ from a valid answer only in data_type, matched exactly by case and
        // blanks, or lack it. The "other" rows carry results of a wrong type, which would be a
        // member error if it were read.
        QTest::addColumn<QString>("json");
        QTest::newRow("empty text") << QString();
        QTest::newRow("no data_type")
            << object(with(responseMembers({object(plateMembers())}), QStringLiteral("data_type"), kAbsent));
        QTest::newRow("data_type in capitals")
            << object(with(responseMembers({object(plateMembers())}), QStringLiteral("data_type"),
                           QStringLiteral("\"ALPR_RESULTS\"")));
        QTest::newRow("other data_type") << QStringLiteral(R"({"data_type":"heatmap","results":{}})");
        QTest::newRow("data_type with a blank")
            << QStringLiteral(R"({"data_type":"alpr_results ","results":1})");
        QTest::newRow("empty object") << QStringLiteral("{}");
    }

    // The result is first filled with one plate and time 7.25. The gate text must then neither
    // throw nor change that state, so it is ignored rather than clearing the result.
    void gates()
    {
        QFETCH(QString, json);
        TOpenALPRResult result;
        result.ParseJSON(response({object(plateMembers())}, QStringLiteral("7.25")));
        QCOMPARE(parseError(result, json), QString());
        QCOMPARE(result.Plates().size(), std::size_t(1));
        QCOMPARE(result.ProcessingTimeMs(), 7.25f);
    }

    void invalidDocuments_data()
    {
        // Each row is malformed or has a non-object top level. chopped(3) removes the final "}]}",
        // leaving the plate object unclosed after its candidates array.
        QTest::addColumn<QString>("json");
        QTest::newRow("cut short") << response({object(plateMembers())}).chopped(3);
        QTest::newRow("not JSON") << QStringLiteral("alpr_results");
        QTest::newRow("trailing text") << QStringLiteral(R"({"data_type":"alpr_results"} x)");
        QTest::newRow("top level array") << QStringLiteral(R"([{"data_type":"alpr_results"}])");
        QTest::newRow("top level string") << QStringLiteral(R"("alpr_results")");
        QTest::newRow("top level null") << QStringLiteral("null");
    }

    // A rejected document must throw and leave a fresh result without plates.
    void invalidDocuments()
    {
        QFETCH(QString, json);
        TOpenALPRResult result;
        QVERIFY(!parseError(result, json).isEmpty());
        QVERIFY(result.Plates().empty());
    }

    // Nesting beyond the reader's depth is refused with the depth named; a
    // document nested a million deep is refused without exhausting the stack.
    void deepNesting_data()
    {
        // The first row nests 200 arrays inside a plate's region. The last row only opens objects
        // and never closes them, so the depth limit must be reported before the end of the text is
        // reached.
        QTest::addColumn<QString>("json");
        constexpr int kMillion = 1000 * 1000;
        QTest::newRow("arrays in a plate") << response({object(
            with(plateMembers(), QStringLiteral("region"), QString(200, u'[') + QString(200, u']')))});
        QTest::newRow("a million arrays") << QString(kMillion, u'[') + QString(kMillion, u']');
        QTest::newRow("a million objects, cut short") << QStringLiteral(R"({"a":)").repeated(kMillion);
    }

    // Every row must be refused with the depth message, not another parse error.
    void deepNesting()
    {
        QFETCH(QString, json);
        TOpenALPRResult result;
        const QString error = parseError(result, json);
        QVERIFY2(error.contains(QStringLiteral("nested deeper than")), qPrintable(error));
        QVERIFY(result.Plates().empty());
    }

    // A first plate that reads well, then one with the fault.
    void memberErrors_data()
    {
        // member is the name that must appear quoted in the error details. kept is how many plates
        // the result holds afterwards.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("kept");

        const QString good = object(plateMembers());
        // Each row is a good plate followed by the faulty one, so kept 1 means a plate read before
        // the fault stays in the result.
        auto plateRow = [&](const char *name, const QString &member, const QString &value,
                            const QString &named) {
            QTest::newRow(name) << response({good, object(with(plateMembers(), member, value))}) << named
                                << 1;
        };
        plateRow("object as plate text", QStringLiteral("plate"), QStringLiteral(R"({"text":"ABC"})"),
                 QStringLiteral("plate"));
        plateRow("array as region", QStringLiteral("region"), QStringLiteral("[]"), QStringLiteral("region"));
        plateRow("true as plate text", QStringLiteral("plate"), QStringLiteral("true"),
                 QStringLiteral("plate"));
        plateRow("null as region", QStringLiteral("region"), QStringLiteral("null"),
                 QStringLiteral("region"));
        // plate_index must be a JSON number with an integral value that fits a 32-bit int.
        // 2147483648 is one above the largest int, -2147483649 one below the smallest.
        plateRow("string as plate_index", QStringLiteral("plate_index"), QStringLiteral("\"3\""),
                 QStringLiteral("plate_index"));
        plateRow("2.5 as plate_index", QStringLiteral("plate_index"), QStringLiteral("2.5"),
                 QStringLiteral("plate_index"));
        plateRow("plate_index above 32 bits", QStringLiteral("plate_index"), QStringLiteral("2147483648"),
                 QStringLiteral("plate_index"));
        plateRow("plate_index below 32 bits", QStringLiteral("plate_index"), QStringLiteral("-2147483649"),
                 QStringLiteral("plate_index"));
        plateRow("plate_index beyond 64 bits", QStringLiteral("plate_index"),
                 QStringLiteral("18446744073709551616"), QStringLiteral("plate_index"));
        plateRow("string as matches_template", QStringLiteral("matches_template"), QStringLiteral("\"1\""),
                 QStringLiteral("matches_template"));
        plateRow("boolean as matches_template", QStringLiteral("matches_template"), QStringLiteral("true"),
                 QStringLiteral("matches_template"));
        plateRow("word as confidence", QStringLiteral("confidence"), QStringLiteral("\"abc\""),
                 QStringLiteral("confidence"));
        // Numeric strings are accepted for confidence elsewhere, so these rows show the string
        // must parse as a number written with a dot.
        plateRow("comma decimal as confidence", QStringLiteral("confidence"), QStringLiteral("\"91,25\""),
                 QStringLiteral("confidence"));
        plateRow("empty text as confidence", QStringLiteral("confidence"), QStringLiteral("\"\""),
                 QStringLiteral("confidence"));
        // 1e300 is far above the largest single-precision value, about 3.4e38, so it cannot be
        // stored in a float.
        plateRow("confidence beyond single", QStringLiteral("confidence"), QStringLiteral("1e300"),
                 QStringLiteral("confidence"));
        plateRow("object as region_confidence", QStringLiteral("region_confidence"), QStringLiteral("{}"),
                 QStringLiteral("region_confidence"));
        plateRow("word as plate time", QStringLiteral("processing_time_ms"), QStringLiteral("\"slow\""),
                 QStringLiteral("processing_time_ms"));
        plateRow("coordinates not an array", QStringLiteral("coordinates"),
                 QStringLiteral(R"({"x":1,"y":2})"), QStringLiteral("coordinates"));
        plateRow("point not an object", QStringLiteral("coordinates"), QStringLiteral("[[1,2]]"),
                 QStringLiteral("coordinates"));
        // Faults inside a corner name the coordinate, x or y, rather than "coordinates".
        plateRow("string as x", QStringLiteral("coordinates"), QStringLiteral(R"([{"x":"1","y":2}])"),
                 QStringLiteral("x"));
        plateRow("decimal y", QStringLiteral("coordinates"), QStringLiteral(R"([{"x":1,"y":2.5}])"),
                 QStringLiteral("y"));
        plateRow("point without y", QStringLiteral("coordinates"), QStringLiteral(R"([{"x":1}])"),
                 QStringLiteral("y"));
        plateRow("candidates not an array", QStringLiteral("candidates"), QStringLiteral("\"none\""),
                 QStringLiteral("candidates"));
        plateRow("candidate not an object", QStringLiteral("candidates"), QStringLiteral("[5]"),
                 QStringLiteral("candidates"));
        plateRow("word as candidate confidence", QStringLiteral("candidates"),
                 u'[' + candidate(QStringLiteral("A"), QStringLiteral("\"bad\""), 1) + u']',
                 QStringLiteral("confidence"));
        plateRow("candidate without plate", QStringLiteral("candidates"),
                 QStringLiteral(R"([{"confidence":1,"matches_template":0}])"), QStringLiteral("plate"));
        // Each of the nine plate members is required: dropping any one must name it.
        for (const char *member : {"plate", "confidence", "matches_template", "plate_index", "region",
                                   "region_confidence", "processing_time_ms", "coordinates", "candidates"}) {
            const QString name = QString::fromLatin1(member);
            QTest::addRow("plate without %s", member)
                << response({good, object(with(plateMembers(), name, kAbsent))}) << name << 1;
        }

        // Top-level faults must leave no plates (kept 0), even though results holds a good plate.
        auto topRow = [&](const char *name, const QString &member, const QString &value) {
            QTest::newRow(name) << object(with(responseMembers({good}), member, value)) << member << 0;
        };
        topRow("results not an array", QStringLiteral("results"), QStringLiteral("{}"));
        topRow("result not an object", QStringLiteral("results"), QStringLiteral("[1]"));
        topRow("no results", QStringLiteral("results"), kAbsent);
        topRow("no processing time", QStringLiteral("processing_time_ms"), kAbsent);
        topRow("word as processing time", QStringLiteral("processing_time_ms"), QStringLiteral("\"abc\""));
        // An object as data_type is an error, unlike a string of another value, which the gates
        // test shows is quietly ignored.
        topRow("object as data_type", QStringLiteral("data_type"), QStringLiteral("{}"));
    }

    void memberErrors()
    {
        // The member is searched with its quotes so that "plate" does not match inside
        // "plate_index".
        QFETCH(QString, json);
        QFETCH(QString, member);
        QFETCH(int, kept);
        TOpenALPRResult result;
        const QString error = parseError(result, json);
        QVERIFY2(error.contains(u'"' + member + u'"'), qPrintable(error));
        QCOMPARE(result.Plates().size(), std::size_t(kept));
    }

    void textMembers_data()
    {
        // plate and region accept bare numbers and keep them as written: trailing zeros stay, and
        // 1E3 is not expanded.
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("decimal keeps its zeros")
            << QString::fromUtf8("plate") << QString::fromUtf8("12.50") << QString::fromUtf8("12.50");
        QTest::newRow("whole number")
            << QString::fromUtf8("plate") << QString::fromUtf8("123") << QString::fromUtf8("123");
        QTest::newRow("negative number")
            << QString::fromUtf8("plate") << QString::fromUtf8("-7") << QString::fromUtf8("-7");
        QTest::newRow("exponent as written")
            << QString::fromUtf8("plate") << QString::fromUtf8("1E3") << QString::fromUtf8("1E3");
        QTest::newRow("region number")
            << QString::fromUtf8("region") << QString::fromUtf8("0.10") << QString::fromUtf8("0.10");
        QTest::newRow("empty region")
            << QString::fromUtf8("region") << QString::fromUtf8("\"\"") << QString::fromUtf8("");
        QTest::newRow("accented letters")
            << QString::fromUtf8("plate") << QString::fromUtf8("\"ÑANDÚ1\"") << QString::fromUtf8("ÑANDÚ1");
        QTest::newRow("escaped letter")
            << QString::fromUtf8("plate") << QString::fromUtf8("\"\\u00c7A\\\"B\"")
            << QString::fromUtf8("ÇA\"B");
    }

    void textMembers()
    {
        QFETCH(QString, member);
        QFETCH(QString, raw);
        QFETCH(QString, text);
        TOpenALPRResult result;
        // Only the named member is replaced; the candidates still carry the default plate text.
        result.ParseJSON(response({object(with(plateMembers(), member, raw))}));
        const TOpenALPRPlate &plate = *result.Plates().at(0);
        QCOMPARE(member == QLatin1String("plate") ? plate.Plate : plate.Region, text);
    }

    void numberMembers_data()
    {
        // confidence accepts numbers or numeric strings, for example 9125e-2 reads as 91.25.
        // plate_index accepts any integral value, however written: 1e1 gives 10 and 4.0 gives 4.
        QTest::addColumn<QString>("confidence");
        QTest::addColumn<QString>("index");
        QTest::addColumn<float>("expectedConfidence");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("numbers") << QString::fromUtf8("91.25") << QString::fromUtf8("3") << 91.25f << 3;
        QTest::newRow("decimal in a string")
            << QString::fromUtf8("\"91.25\"") << QString::fromUtf8("0") << 91.25f << 0;
        QTest::newRow("whole string as decimal")
            << QString::fromUtf8("\"7\"") << QString::fromUtf8("0") << 7.0f << 0;
        QTest::newRow("exponents") << QString::fromUtf8("9125e-2") << QString::fromUtf8("1e1") << 91.25f
                                   << 10;
        QTest::newRow("negatives") << QString::fromUtf8("-1.5") << QString::fromUtf8("-3") << -1.5f << -3;
        QTest::newRow("whole written with a fraction")
            << QString::fromUtf8("0") << QString::fromUtf8("4.0") << 0.0f << 4;
        QTest::newRow("32-bit limits")
            << QString::fromUtf8("100") << QString::fromUtf8("2147483647") << 100.0f << 2147483647;
        QTest::newRow("32-bit lower limit")
            << QString::fromUtf8("100") << QString::fromUtf8("-2147483648") << 100.0f << int(-2147483648LL);
    }

    void numberMembers()
    {
        QFETCH(QString, confidence);
        QFETCH(QString, index);
        QFETCH(float, expectedConfidence);
        QFETCH(int, expectedIndex);
        // Replacing in place keeps the member order of the default plate.
        Members plate = with(plateMembers(), QStringLiteral("confidence"), confidence);
        plate = with(plate, QStringLiteral("plate_index"), index);
        TOpenALPRResult result;
        result.ParseJSON(response({object(plate)}));
        QCOMPARE(result.Plates().at(0)->Confidence, expectedConfidence);
        QCOMPARE(result.Plates().at(0)->PlateIndex, expectedIndex);
    }

    void fourCorners_data()
    {
        // Coordinates hold exactly four corners: extra points are dropped, and missing ones stay
        // at (0,0). Values past 16 bits such as 70000 are kept as given.
        QTest::addColumn<QList<QPoint>>("given");
        QTest::addColumn<QList<QPoint>>("kept");
        const QList<QPoint> four{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
        QTest::newRow("four") << four << four;
        QTest::newRow("five keep the first four") << (QList<QPoint>(four) << QPoint(9, 10)) << four;
        QTest::newRow("three leave the last at zero") << four.mid(0, 3) << (four.mid(0, 3) << QPoint(0, 0));
        QTest::newRow("none") << QList<QPoint>() << QList<QPoint>(4, QPoint(0, 0));
        QTest::newRow("negative and large") << QList<QPoint>{{-5, -6}, {70000, 2}, {3, 80000}, {0, 0}}
                                            << QList<QPoint>{{-5, -6}, {70000, 2}, {3, 80000}, {0, 0}};
    }

    void fourCorners()
    {
        QFETCH(QList<QPoint>, given);
        QFETCH(QList<QPoint>, kept);
        TOpenALPRResult result;
        result.ParseJSON(
            response({object(with(plateMembers(), QStringLiteral("coordinates"), points(given)))}));
        const TPlateCoordinates &corners = result.Plates().at(0)->Coordinates;
        // The corner range is copied into a QList so it can be compared with the expected list as
        // a whole.
        QCOMPARE(QList<QPoint>(corners.begin(), corners.end()), kept);
    }

    // Whatever follows the fourth corner is passed over.
    void cornersAfterTheFourth_data()
    {
        // None of these may raise an error, since only the first four corners are read. The last
        // row puts a valid point before the bad one.
        QTest::addColumn<QString>("fifth");
        QTest::newRow("x as text") << QStringLiteral(R"({"x":"a","y":1})");
        QTest::newRow("no y") << QStringLiteral(R"({"x":1})");
        QTest::newRow("fraction") << QStringLiteral(R"({"x":1.5,"y":2})");
        QTest::newRow("array") << QStringLiteral("[9,10]");
        QTest::newRow("null") << QStringLiteral("null");
        QTest::newRow("a good one, then a bad one") << QStringLiteral(R"({"x":9,"y":10},"x")");
    }

    void cornersAfterTheFourth()
    {
        QFETCH(QString, fifth);
        const QList<QPoint> four{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
        // chopped(1) removes the closing bracket so the fifth entry can be appended before a new
        // one, giving [...,{"x":7,"y":8},<fifth>].
        const QString corners = points(four).chopped(1) + u',' + fifth + u']';
        TOpenALPRResult result;
        QCOMPARE(parseError(result,
                            response({object(with(plateMembers(), QStringLiteral("coordinates"), corners))})),
                 QString());
        const TPlateCoordinates &kept = result.Plates().at(0)->Coordinates;
        QCOMPARE(QList<QPoint>(kept.begin(), kept.end()), four);
    }

    void orderKept()
    {
        // The second plate's candidates are not in confidence order (50, 90, 70). Reading them
        // back unchanged shows they are kept as given, not sorted.
        Members second = plateMembers(QStringLiteral("ZZZ0001"), 1);
        second = with(second, QStringLiteral("candidates"),
                      u'[' + candidate(QStringLiteral("C1"), QStringLiteral("50"), 0) + u',' +
                          candidate(QStringLiteral("C2"), QStringLiteral("90"), 1) + u',' +
                          candidate(QStringLiteral("C3"), QStringLiteral("70"), 0) + u']');
        TOpenALPRResult result;
        result.ParseJSON(response({object(plateMembers(QStringLiteral("YYY0002"), 0)), object(second)}));
        QCOMPARE(result.Plates().size(), std::size_t(2));
        QCOMPARE(result.Plates()[0]->Plate, QStringLiteral("YYY0002"));
        QCOMPARE(result.Plates()[1]->Plate, QStringLiteral("ZZZ0001"));
        QStringList readings;
        for (const auto &c : result.Plates()[1]->Candidates())
            readings << c->Plate() + u'/' + QString::number(c->Confidence());
        QCOMPARE(readings,
                 (QStringList{QStringLiteral("C1/50"), QStringLiteral("C2/90"), QStringLiteral("C3/70")}));
    }

    void matchesTemplate_data()
    {
        // Opposite values for the plate and its candidate show each flag is read from its own
        // member.
        QTest::addColumn<int>("plateValue");
        QTest::addColumn<int>("candidateValue");
        QTest::newRow("plate 1, candidate 0") << 1 << 0;
        QTest::newRow("plate 0, candidate 1") << 0 << 1;
    }

    void matchesTemplate()
    {
        QFETCH(int, plateValue);
        QFETCH(int, candidateValue);
        Members plate = with(plateMembers(), QStringLiteral("matches_template"), QString::number(plateValue));
        plate = with(plate, QStringLiteral("candidates"),
                     u'[' + candidate(QStringLiteral("A"), QStringLiteral("1"), candidateValue) + u']');
        TOpenALPRResult result;
        result.ParseJSON(response({object(plate)}));
        QCOMPARE(result.Plates().at(0)->MatchesTemplate, plateValue == 1);
        QCOMPARE(result.Plates().at(0)->Candidates().at(0)->MatchesTemplate(), candidateValue == 1);
    }

    // ParseJSON does not clear earlier plates: two parses of one plate give two, and a third gives
    // three. The processing time is replaced by the latest answer, 20.5, not summed to 40.5.
    void secondParseAppends()
    {
        TOpenALPRResult result;
        const QString json =
            response({object(plateMembers(QStringLiteral("AAA1111")))}, QStringLiteral("10"));
        result.ParseJSON(json);
        result.ParseJSON(json);
        QCOMPARE(result.Plates().size(), std::size_t(2));
        result.ParseJSON(response({object(plateMembers(QStringLiteral("BBB2222")))}, QStringLiteral("20.5")));
        QCOMPARE(result.Plates().size(), std::size_t(3));
        QCOMPARE(result.Plates()[2]->Plate, QStringLiteral("BBB2222"));
        QCOMPARE(result.ProcessingTimeMs(), 20.5f);
    }

    void duplicateMemberReadsTheFirst()
    {
        TOpenALPRResult result;
        // The second "plate" member is appended after the first, and the first value must be the
        // one kept.
        result.ParseJSON(response(
            {object(plateMembers() << qMakePair(QStringLiteral("plate"), QStringLiteral("\"OTHER\"")))}));
        QCOMPARE(result.Plates().at(0)->Plate, QStringLiteral("ABC1D23"));
    }

    // Decimals are read with "." whatever the user's locale says.
    void commaLocale_data()
    {
        // Both the Qt default locale and the C library locale are tried, since either could affect
        // number reading.
        QTest::addColumn<bool>("cLibrary");
        QTest::newRow("Qt default locale pt_BR") << false;
        QTest::newRow("C library locale pt_BR") << true;
    }

    void commaLocale()
    {
        QFETCH(bool, cLibrary);
        // The test first confirms pt_BR really uses a comma, so a pass is not due to a dot locale.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
        if (cLibrary) {
            // Both tried locales use a comma decimal point. If neither is installed, this row is
            // skipped rather than run under a dot locale.
            if (std::setlocale(LC_ALL, "pt_BR.UTF-8") == nullptr &&
                std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
                QSKIP("neither pt_BR.UTF-8 nor de_DE.UTF-8 is available to the C library (the build "
                      "generates pt_BR.UTF-8 with localedef where it can)");
            QCOMPARE(std::localeconv()->decimal_point, ",");
        }
        // region_confidence is given as a string to cover string-to-number reading, and plate as a
        // bare number to cover number-as-text under a comma locale.
        Members plate = with(plateMembers(QStringLiteral("Q")), QStringLiteral("region_confidence"),
                             QStringLiteral("\"91.25\""));
        plate = with(plate, QStringLiteral("plate"), QStringLiteral("12.50"));
        TOpenALPRResult result;
        result.ParseJSON(response({object(plate)}, QStringLiteral("1234.5")));
        QCOMPARE(result.ProcessingTimeMs(), 1234.5f);
        QCOMPARE(result.Plates().at(0)->Confidence, 91.25f);
        QCOMPARE(result.Plates().at(0)->RegionConfidence, 91.25f);
        QCOMPARE(result.Plates().at(0)->ProcessingTimeMs, 3.5f);
        QCOMPARE(result.Plates().at(0)->Plate, QStringLiteral("12.50"));
        QCOMPARE(result.Plates().at(0)->Candidates().at(1)->Confidence(), 80.5f);
        // A comma decimal is not a number in the engine's answer.
        QVERIFY(!parseError(result, response({object(with(plateMembers(), QStringLiteral("confidence"),
                                                          QStringLiteral("\"91,25\"")))}))
                     .isEmpty());
    }
};

// Builds main() with a non-GUI application object and runs every private slot as a test.
QTEST_GUILESS_MAIN(ResponseTest)
#include "tst_response.moc"
