// The answer's numbers are written the same under any process locale: a
// point before the decimals, no grouping of thousands, even while the
// process runs under a locale with a decimal comma.

#include "JsonWriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>

namespace
{

// Puts the given value into every fractional field under test (the top candidate's confidence, the
// region confidence and both processing times), with half of it in the second candidate. The
// integer fields (epoch time, size and a negative corner) show that whole numbers are written
// without decimals or grouping.
alpr::Response answerWith(double value)
{
    alpr::PlateResult plate;
    plate.candidates.push_back({"ABC1234", value, true, "br"});
    plate.candidates.push_back({"ABC1Z34", value / 2, false, ""});
    plate.region = "br";
    plate.regionConfidence = value;
    plate.processingTimeMs = value;
    plate.requestedTopN = 10;
    // Only the first corner is set: -3 tests the sign, and 1200 is a four-digit value that a
    // grouping locale could split.
    plate.corners[0] = {-3, 1200};
    alpr::Response response;
    response.epochTimeMs = 1700000000123;
    response.imgWidth = 1920;
    response.imgHeight = 1080;
    response.processingTimeMs = value;
    response.regions.push_back({0, 0, 1920, 1080});
    response.results.push_back(plate);
    return response;
}

// Sets the process's C and C++ locales for the life of the object and
// restores them after.
class ProcessLocale
{
public:
    // std::setlocale returns a pointer to static storage that a later call may overwrite, so the
    // current name is copied into a string before the change.
    explicit ProcessLocale(const char *name) : m_saved(std::setlocale(LC_ALL, nullptr))
    {
        // For a locale that is not installed, setlocale returns null and changes nothing. The C++
        // global is set only when the C locale succeeded, because std::locale(name) throws for an
        // unknown name.
        m_set = std::setlocale(LC_ALL, name) != nullptr;
        if (m_set)
            std::locale::global(std::locale(name));
    }
    ~ProcessLocale()
    {
        // The C++ global goes back to classic rather than to its earlier value, and the C locale
        // goes back to the saved name.
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, m_saved.c_str());
    }
    ProcessLocale(const ProcessLocale &) = delete;
    ProcessLocale &operator=(const ProcessLocale &) = delete;

    bool isSet() const { return m_set; }

private:
    std::string m_saved;
    bool m_set = false;
};

} // namespace

class JsonNumbers : public QObject
{
    Q_OBJECT

private slots:
    void writtenWithAPoint_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<double>("read");
        QTest::newRow("de_DE, a fraction")
            << QByteArray("de_DE.UTF-8") << 87.5 << QByteArray("87.500000") << 87.5;
        QTest::newRow("pt_BR, a fraction")
            << QByteArray("pt_BR.UTF-8") << 87.5 << QByteArray("87.500000") << 87.5;
        QTest::newRow("de_DE, thousands not grouped")
            << QByteArray("de_DE.UTF-8") << 1234567.25 << QByteArray("1234567.250000") << 1234567.25;
        QTest::newRow("pt_BR, below one")
            << QByteArray("pt_BR.UTF-8") << 0.03125 << QByteArray("0.031250") << 0.03125;
        QTest::newRow("de_DE, not a number written as zero")
            << QByteArray("de_DE.UTF-8") << std::numeric_limits<double>::quiet_NaN() << QByteArray("0.000000")
            << 0.0;
    }
    void writtenWithAPoint()
    {
        QFETCH(QByteArray, locale);
        QFETCH(double, value);
        QFETCH(QByteArray, written);
        QFETCH(double, read);
        std::string text;
        {
            const ProcessLocale comma(locale.constData());
            // QSKIP returns from the function, so the destructor still restores the locale.
            if (!comma.isSet())
                QSKIP("the comma-decimal locale is not available");
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            // Proves the locale really writes a decimal comma, so the checks below cannot pass
            // merely because the locale had no effect.
            QCOMPARE(QByteArray(probe), QByteArray("1,5"));
            // The answer is written while the comma locale is active; the scope then closes, so
            // the checks below run under the restored locale.
            text = alpr::toJson(answerWith(value));
        }
        const QByteArray json = QByteArray::fromStdString(text);
        // Each key must be followed directly by the literal: 87.5 is written as 87.500000, with a
        // point and six decimals. contains() finds the first occurrence of each key.
        for (const char *key : {"\"processing_time_ms\":", "\"confidence\":", "\"region_confidence\":"}) {
            QByteArray literal(key);
            literal += written;
            QVERIFY2(json.contains(literal), json.constData());
        }
        QVERIFY2(json.contains("\"epoch_time\":1700000000123,"), json.constData());
        QVERIFY2(json.contains("{\"x\":-3,\"y\":1200}"), json.constData());

        QJsonParseError error;
        // Parsing the text back shows it is valid JSON and that the numbers hold the expected
        // values.
        const QJsonObject answer = QJsonDocument::fromJson(json, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(answer[QStringLiteral("processing_time_ms")].toDouble(), read);
        const QJsonObject plate = answer[QStringLiteral("results")].toArray().at(0).toObject();
        QCOMPARE(plate[QStringLiteral("confidence")].toDouble(), read);
        QCOMPARE(plate[QStringLiteral("region_confidence")].toDouble(), read);
        QCOMPARE(plate[QStringLiteral("processing_time_ms")].toDouble(), read);
        // The second candidate holds value / 2. NaN halved is still NaN and is written as 0, so 0
        // is expected in that row.
        QCOMPARE(plate[QStringLiteral("candidates")]
                     .toArray()
                     .at(1)
                     .toObject()[QStringLiteral("confidence")]
                     .toDouble(),
                 std::isnan(value) ? 0.0 : value / 2);
    }
};

QTEST_GUILESS_MAIN(JsonNumbers)
#include "tst_json_writer.moc"
