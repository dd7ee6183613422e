// Several countries read together ("br,ar"): the formats of all of them, a
// format two files list at its highest weight (and evenly spaced where
// either says so), each country's alike
// characters where they belong; a list with an unknown name changes
// nothing, and an engine keeps the countries in force and says why.

#include "Engine.h"
#include "PlatePatterns.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class CountryList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

    alpr::PlatePatterns patternsOf(const QByteArray &countries)
    {
        alpr::PlatePatterns patterns;
        if (!patterns.load(m_runtime.path().toStdString(), countries.toStdString()))
            qFatal("no patterns for %s", countries.constData());
        return patterns;
    }

private slots:
    void initTestCase()
    {
        const QString folder = m_runtime.filePath(QStringLiteral("postprocess/"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("aa.patterns"), "aa  @@@###\n"
                                                                  "bb  ###@@@  0.2\n"
                                                                  "ee  @@#@    0.5  even\n"
                                                                  "ff  #@#@    0.3  spaced\n"));
        QVERIFY(writeFile(folder + QStringLiteral("bb.patterns"), "bb  ###@@@\n"
                                                                  "ee  @@#@  even\n"));
        // The letter O and the digit 0 are one on cc's plates only.
        QVERIFY(writeFile(folder + QStringLiteral("cc.patterns"), "cc  ##@@##\n"
                                                                  "ee  @@#@\n"
                                                                  "same  0  O\n"));
        QVERIFY(writeFile(folder + QStringLiteral("dd.patterns"), "dd  ?????\n"
                                                                  "same  0  O\n"));
    }

    void listsAreRead_data()
    {
        QTest::addColumn<QByteArray>("countries");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QByteArray>("loadedAs");
        QTest::newRow("one") << QByteArray("aa") << true << QByteArray("aa");
        QTest::newRow("two") << QByteArray("aa,bb") << true << QByteArray("aa,bb");
        QTest::newRow("blanks around names") << QByteArray(" AA ,\tbb ") << true << QByteArray("aa,bb");
        QTest::newRow("an unknown name") << QByteArray("aa,zz") << false << QByteArray();
        QTest::newRow("an empty name") << QByteArray("aa,") << false << QByteArray();
        QTest::newRow("only a comma") << QByteArray(",") << false << QByteArray();
        QTest::newRow("a path in the list") << QByteArray("aa,../postprocess/bb") << false << QByteArray();
    }
    void listsAreRead()
    {
        QFETCH(QByteArray, countries);
        QFETCH(bool, loaded);
        QFETCH(QByteArray, loadedAs);
        alpr::PlatePatterns patterns = patternsOf("cc");
        QCOMPARE(patterns.load(m_runtime.path().toStdString(), countries.toStdString()), loaded);
        // A refused list leaves the patterns as they were.
        QCOMPARE(QByteArray::fromStdString(patterns.country()), loaded ? loadedAs : QByteArray("cc"));
    }

    void everyCountrysFormatsCount_data()
    {
        QTest::addColumn<QByteArray>("countries");
        QTest::addColumn<QByteArray>("plate");
        QTest::addColumn<QByteArray>("region"); // empty: fits none
        QTest::addColumn<double>("weight");
        QTest::addColumn<bool>("even");
        QTest::newRow("first country's")
            << QByteArray("aa,cc") << QByteArray("ABC123") << QByteArray("aa") << 1.0 << false;
        QTest::newRow("second country's")
            << QByteArray("aa,cc") << QByteArray("12AB34") << QByteArray("cc") << 1.0 << false;
        QTest::newRow("neither's") << QByteArray("aa,cc") << QByteArray("A1B2C3") << QByteArray() << 0.0
                                   << false;
        // bb's format is rare in aa, common at home.
        QTest::newRow("a neighbour's, alone")
            << QByteArray("aa") << QByteArray("123ABC") << QByteArray("bb") << 0.2 << false;
        QTest::newRow("a neighbour's, with its home")
            << QByteArray("aa,bb") << QByteArray("123ABC") << QByteArray("bb") << 1.0 << false;
        QTest::newRow("the home first")
            << QByteArray("bb,aa") << QByteArray("123ABC") << QByteArray("bb") << 1.0 << false;
        // "even" after the weight or in its place; another word says nothing.
        QTest::newRow("even, weighed")
            << QByteArray("aa") << QByteArray("AB1C") << QByteArray("ee") << 0.5 << true;
        QTest::newRow("even, unweighed")
            << QByteArray("bb") << QByteArray("AB1C") << QByteArray("ee") << 1.0 << true;
        QTest::newRow("even where one of two files says so")
            << QByteArray("cc,aa") << QByteArray("AB1C") << QByteArray("ee") << 1.0 << true;
        QTest::newRow("another word")
            << QByteArray("aa") << QByteArray("1A2B") << QByteArray("ff") << 0.3 << false;
    }
    void everyCountrysFormatsCount()
    {
        QFETCH(QByteArray, countries);
        QFETCH(QByteArray, plate);
        QFETCH(QByteArray, region);
        QFETCH(double, weight);
        QFETCH(bool, even);
        const alpr::PlatePatterns patterns = patternsOf(countries);
        const alpr::PlatePatterns::Pattern *p = patterns.patternOf(plate.toStdString());
        QCOMPARE(p ? QByteArray::fromStdString(p->region) : QByteArray(), region);
        if (p) {
            QCOMPARE(p->weight, weight);
            QCOMPARE(p->even, even);
        }
    }

    // cc writes O as 0; aa's plates carry both.
    void alikeCharactersOfOneCountry_data()
    {
        QTest::addColumn<QByteArray>("countries");
        QTest::addColumn<QByteArray>("plate");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("cc alone") << QByteArray("cc") << QByteArray("OOB") << QByteArray("00B");
        QTest::newRow("cc's format, listed with aa")
            << QByteArray("aa,cc") << QByteArray("1OAB2O") << QByteArray("10AB20");
        QTest::newRow("aa's format, listed with cc")
            << QByteArray("aa,cc") << QByteArray("OAB123") << QByteArray("OAB123");
        QTest::newRow("no format, listed with aa")
            << QByteArray("cc,aa") << QByteArray("OOB") << QByteArray("OOB");
        QTest::newRow("every country has it")
            << QByteArray("cc,dd") << QByteArray("OOB") << QByteArray("00B");
    }
    void alikeCharactersOfOneCountry()
    {
        QFETCH(QByteArray, countries);
        QFETCH(QByteArray, plate);
        QFETCH(QByteArray, written);
        QCOMPARE(QByteArray::fromStdString(patternsOf(countries).written(plate.toStdString())), written);
    }

    // The engine keeps the countries in force when a list names an unknown
    // one, and says why; a known list is taken and clears that.
    void engineKeepsItsCountries()
    {
        alpr::Engine engine("br", ENGINE_CONFIG_FILE, ENGINE_RUNTIME_DIR);
        QVERIFY2(engine.isLoaded(), engine.error().c_str());
        QVERIFY(!engine.setCountry("py,xx"));
        QVERIFY(engine.isLoaded());
        QVERIFY2(engine.error().find("py,xx") != std::string::npos, engine.error().c_str());
        QVERIFY(engine.setCountry("py, ar"));
        QVERIFY(engine.error().empty());
        QVERIFY(!engine.setPrewarp("planar,1,2"));
        QVERIFY2(engine.error().find("prewarp") != std::string::npos, engine.error().c_str());
        QVERIFY(engine.isLoaded());
    }

    // Nothing is kept at the start: an unknown country leaves the engine not
    // loaded until a known one is set.
    void unknownCountryAtTheStart()
    {
        alpr::Engine engine("br,xx", ENGINE_CONFIG_FILE, ENGINE_RUNTIME_DIR);
        QVERIFY(!engine.isLoaded());
        QVERIFY(!engine.error().empty());
        QVERIFY(!engine.setCountry("xx"));
        QVERIFY(!engine.isLoaded());
        QVERIFY(engine.setCountry("br"));
        QVERIFY(engine.isLoaded());
    }
};

QTEST_GUILESS_MAIN(CountryList)
#include "tst_country_list.moc"
