// Readings of a classified row against a country's plate formats: look-alike
// characters (0/O, 1/I, 8/B and the like) are settled by the place a format
// gives them, the commoner format wins where shape cannot tell (but no
// ordinary character is left out to fit it), and a reading that fits no
// format is kept as it was seen.

#include "CandidateSearch.h"
#include "GlyphScores.h"
#include "PlatePatterns.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// False when the file cannot be opened or not every byte is written.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

// m_runtime is the runtime folder all slots share: a temporary folder that initTestCase fills once
// and that goes away with the object.
class CandidateSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

    // A failed load stops the whole run through qFatal instead of failing one row, since every
    // later check would be meaningless without patterns.
    alpr::PlatePatterns patternsOf(const QByteArray &country)
    {
        alpr::PlatePatterns patterns;
        if (!patterns.load(m_runtime.path().toStdString(), country.toStdString()))
            qFatal("no patterns for %s", country.constData());
        return patterns;
    }

private slots:
    // Lays out <runtime>/postprocess/<country>.patterns files, each line a name, a format ('@' a
    // letter, '#' a digit, '?' any character) and an optional weight.
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QVERIFY(QDir(m_runtime.path()).mkpath(QStringLiteral("postprocess")));
        const QString folder = m_runtime.path() + QStringLiteral("/postprocess/");
        // br gives the older format no weight and the Mercosul one 0.9; where both fit, the rows
        // below expect the unweighted line to win.
        QVERIFY(writeFile(folder + QStringLiteral("br.patterns"), "# old format first\n"
                                                                  "br           @@@####\n"
                                                                  "br-mercosul  @@@#@##  0.9\n"));
        QVERIFY(writeFile(folder + QStringLiteral("eu.patterns"), "eu     @@###@@\n"
                                                                  "eu-pl  @@#####  0.9\n"));
        QVERIFY(writeFile(folder + QStringLiteral("loose.patterns"), "loose  ?????\n"
                                                                     "loose  @@@###\n"));
        // The "same 0 O" line is what alikeCharactersAreOne relies on to make the letter O and the
        // digit 0 one character.
        QVERIFY(writeFile(folder + QStringLiteral("one.patterns"), "one   @@@###\n"
                                                                   "same  0  O\n"));
        // py also carries a br format at 0.2, so a py row can still come out as a br plate when no
        // py format fits it.
        QVERIFY(writeFile(folder + QStringLiteral("py.patterns"), "py           @@@###\n"
                                                                  "py-mercosur  @@@@###\n"
                                                                  "br           @@@####  0.2\n"));
    }

    void bestReading_data()
    {
        QTest::addColumn<QByteArray>("country");
        QTest::addColumn<QByteArray>("seen");
        QTest::addColumn<QByteArray>("second"); // runner-ups, '.' for none
        QTest::addColumn<QByteArray>("odd");    // 'x' marks a doubtful blob
        QTest::addColumn<QByteArray>("plate");
        QTest::addColumn<QByteArray>("region");
        QTest::newRow("br as seen") << QByteArray("br") << QByteArray("ABC1234") << QByteArray()
                                    << QByteArray() << QByteArray("ABC1234") << QByteArray("br");
        QTest::newRow("br: 0 in a letter place is O")
            << QByteArray("br") << QByteArray("0BC1234") << QByteArray() << QByteArray()
            << QByteArray("OBC1234") << QByteArray("br");
        QTest::newRow("br: O in a digit place is 0")
            << QByteArray("br") << QByteArray("ABCO234") << QByteArray() << QByteArray()
            << QByteArray("ABC0234") << QByteArray("br");
        QTest::newRow("br: 1 in a letter place is I")
            << QByteArray("br") << QByteArray("A1C1234") << QByteArray() << QByteArray()
            << QByteArray("AIC1234") << QByteArray("br");
        QTest::newRow("br: I in a digit place is 1")
            << QByteArray("br") << QByteArray("ABC12I4") << QByteArray() << QByteArray()
            << QByteArray("ABC1214") << QByteArray("br");
        QTest::newRow("br: 8 in a letter place is B")
            << QByteArray("br") << QByteArray("A8C1234") << QByteArray() << QByteArray()
            << QByteArray("ABC1234") << QByteArray("br");
        // The runner-up row gives position 5 the scores B 0.5 and 8 0.4 (see glyphScores), so the
        // digit the format asks for has a real score behind it.
        QTest::newRow("br: B in a digit place, some 8 in it, is 8")
            << QByteArray("br") << QByteArray("ABC12B4") << QByteArray(".....8.") << QByteArray()
            << QByteArray("ABC1284") << QByteArray("br");
        QTest::newRow("mercosur") << QByteArray("br") << QByteArray("ABC1D23") << QByteArray() << QByteArray()
                                  << QByteArray("ABC1D23") << QByteArray("br-mercosul");
        // ABC1O23 fits br-mercosul as seen and br with O read as 0; the expected br shows the
        // unweighted format beating the one at 0.9.
        QTest::newRow("mercosur: O, where shape cannot tell, goes to the commoner format")
            << QByteArray("br") << QByteArray("ABC1O23") << QByteArray() << QByteArray()
            << QByteArray("ABC1023") << QByteArray("br");
        // Eight blobs, the first marked doubtful: dropping it leaves seven that fit br-mercosul,
        // while an ordinary blob is never dropped this way.
        QTest::newRow("mercosur: a band letter marked doubtful is left out")
            << QByteArray("br") << QByteArray("BABC1D23") << QByteArray() << QByteArray("x.......")
            << QByteArray("ABC1D23") << QByteArray("br-mercosul");
        // FBZ9587 fits only br at 0.2; py's six-character format would need a character cut, so
        // the rare format wins.
        QTest::newRow("a rare format seen whole is not cut to fit a common one")
            << QByteArray("py") << QByteArray("FBZ9587") << QByteArray() << QByteArray()
            << QByteArray("FBZ9587") << QByteArray("br");
        // ABCO123 fits py-mercosur with O as a letter and br with O read as 0; the unweighted
        // py-mercosur beats br at 0.2.
        QTest::newRow("the common format where shape cannot tell")
            << QByteArray("py") << QByteArray("ABCO123") << QByteArray() << QByteArray()
            << QByteArray("ABCO123") << QByteArray("py-mercosur");
        QTest::newRow("eu as seen") << QByteArray("eu") << QByteArray("AB123CD") << QByteArray()
                                    << QByteArray() << QByteArray("AB123CD") << QByteArray("eu");
        QTest::newRow("eu: Z in a digit place is 2")
            << QByteArray("eu") << QByteArray("AB1Z3CD") << QByteArray() << QByteArray()
            << QByteArray("AB123CD") << QByteArray("eu");
        QTest::newRow("eu: 5 in a letter place is S")
            << QByteArray("eu") << QByteArray("AB1235D") << QByteArray() << QByteArray()
            << QByteArray("AB123SD") << QByteArray("eu");
        // Five characters against br's seven-character formats: the plate stays as seen and the
        // region is empty.
        QTest::newRow("fits no format: read as seen")
            << QByteArray("br") << QByteArray("K0L1N") << QByteArray() << QByteArray() << QByteArray("K0L1N")
            << QByteArray();
        QTest::newRow("fits no format: a long row read as seen")
            << QByteArray("eu") << QByteArray("ZZ0000000") << QByteArray() << QByteArray()
            << QByteArray("ZZ0000000") << QByteArray();
    }
    // Each row builds scores from seen and second, marks doubtful blobs, and checks only the first
    // reading after merging; both calls get the same limit of 10.
    void bestReading()
    {
        QFETCH(QByteArray, country);
        QFETCH(QByteArray, seen);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, odd);
        QFETCH(QByteArray, plate);
        QFETCH(QByteArray, region);
        // Positions past the end of odd stay not doubtful, so an empty odd marks nothing.
        std::vector<bool> doubtful(static_cast<std::size_t>(seen.size()), false);
        for (qsizetype i = 0; i < odd.size(); ++i)
            doubtful[static_cast<std::size_t>(i)] = odd[i] == 'x';
        const alpr::PlatePatterns patterns = patternsOf(country);
        const auto readings =
            alpr::mergeReadings(alpr::readRowVariants(glyphScores(seen.toStdString(), second.toStdString()),
                                                      doubtful, patterns, 10),
                                10);
        // Even a row that fits no format must give a reading, which the last two rows depend on.
        QVERIFY(!readings.empty());
        QCOMPARE(QByteArray::fromStdString(readings.front().plate), plate);
        QCOMPARE(QByteArray::fromStdString(readings.front().region), region);
    }

    // A format of "?" alone takes any reading of its length: it names the
    // region, but says nothing of the reading being a plate.
    void formatsSayMoreThanLength_data()
    {
        QTest::addColumn<QByteArray>("plate");
        QTest::addColumn<bool>("fitsPattern");
        QTest::addColumn<bool>("fitsFormat");
        QTest::newRow("letters and digits in their places") << QByteArray("ABC123") << true << true;
        QTest::newRow("digits in letter places") << QByteArray("123ABC") << false << false;
        QTest::newRow("any five characters") << QByteArray("A1B2C") << true << false;
        QTest::newRow("no format of its length") << QByteArray("AB12") << false << false;
    }
    void formatsSayMoreThanLength()
    {
        QFETCH(QByteArray, plate);
        QFETCH(bool, fitsPattern);
        QFETCH(bool, fitsFormat);
        const alpr::PlatePatterns patterns = patternsOf("loose");
        QCOMPARE(patterns.patternOf(plate.toStdString()) != nullptr, fitsPattern);
        QCOMPARE(patterns.fitsFormat(plate.toStdString()), fitsFormat);
    }

    // Where a country's plates make the letter O and the digit 0 one
    // character, a reading gives it as 0. The letter O is rare there: a 0
    // does not fit where a format asks for a letter, so a row of digits does
    // not pass for a plate by way of it.
    void alikeCharactersAreOne_data()
    {
        QTest::addColumn<QByteArray>("country");
        QTest::addColumn<QByteArray>("plate");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("fitsFormat");
        // ABCO2O is written ABC020 and fits @@@###; ABO123 becomes AB0123, whose 0 stands in a
        // letter place and fits nothing.
        QTest::newRow("O among digits")
            << QByteArray("one") << QByteArray("ABCO2O") << QByteArray("ABC020") << true;
        QTest::newRow("O among letters")
            << QByteArray("one") << QByteArray("ABO123") << QByteArray("AB0123") << false;
        // A row of digits cannot pass for @@@### by reading its 0s as O.
        QTest::newRow("digits only") << QByteArray("one") << QByteArray("000123") << QByteArray("000123")
                                     << false;
        // loose has no "same" line, so the O is kept and ABO123 fits @@@###.
        QTest::newRow("a country without")
            << QByteArray("loose") << QByteArray("ABO123") << QByteArray("ABO123") << true;
    }
    void alikeCharactersAreOne()
    {
        QFETCH(QByteArray, country);
        QFETCH(QByteArray, plate);
        QFETCH(QByteArray, written);
        QFETCH(bool, fitsFormat);
        const alpr::PlatePatterns patterns = patternsOf(country);
        QCOMPARE(QByteArray::fromStdString(patterns.written(plate.toStdString())), written);
        QCOMPARE(patterns.fitsFormat(written.toStdString()), fitsFormat);
    }

    // The country names a file in the runtime folder: nothing but a plain
    // name may reach the file system.
    void countryNames_data()
    {
        QTest::addColumn<QByteArray>("country");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("lower case") << QByteArray("br") << true;
        QTest::newRow("upper case") << QByteArray("BR") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no such file") << QByteArray("zz") << false;
        // Both paths lead back to the real br file if joined onto the folder, so false here must
        // come from refusing the name, not from a missing file.
        QTest::newRow("a path out of the folder") << QByteArray("../postprocess/br") << false;
        QTest::newRow("a path within it") << QByteArray("./br") << false;
    }
    void countryNames()
    {
        QFETCH(QByteArray, country);
        QFETCH(bool, loaded);
        alpr::PlatePatterns patterns;
        QCOMPARE(patterns.load(m_runtime.path().toStdString(), country.toStdString()), loaded);
        // A failed load leaves no patterns behind, and a successful one leaves at least one.
        QCOMPARE(patterns.patterns().empty(), !loaded);
    }
};

// Runs with a QCoreApplication only, as nothing here needs a window.
QTEST_GUILESS_MAIN(CandidateSearch)
#include "tst_candidate_search.moc"
