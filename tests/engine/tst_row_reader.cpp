// The learned row reader on rows the test renders: plate rows read right,
// with look-alikes settled by the country's formats, and rows that are no
// plate read as nothing a plate could be.

#include "Engine.h"
#include "GlyphScores.h"
#include "GreyPicture.h"
#include "PlatePatterns.h"
#include "RowDecoder.h"
#include "RowReader.h"
#include "RowScorer.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <optional>

namespace
{

struct RenderedRow {
    cv::Mat grey;
    std::array<cv::Point2f, 4> row; // the characters' box: TL, TR, BR, BL
};

std::array<cv::Point2f, 4> corners(const QRectF &r)
{
    return {cv::Point2f(static_cast<float>(r.left()), static_cast<float>(r.top())),
            cv::Point2f(static_cast<float>(r.right()), static_cast<float>(r.top())),
            cv::Point2f(static_cast<float>(r.right()), static_cast<float>(r.bottom())),
            cv::Point2f(static_cast<float>(r.left()), static_cast<float>(r.bottom()))};
}

// Dark characters on a light plate with a frame, on a darker car.
RenderedRow renderPlate(const QString &text, const QString &family)
{
    QImage picture(520, 200, QImage::Format_Grayscale8);
    picture.fill(90);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 3));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(QRectF(40, 50, 440, 100));
    QFont font(family);
    font.setBold(true);
    font.setPixelSize(64);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    const QRect ink = QFontMetrics(font).tightBoundingRect(text);
    const QPoint origin(260 - ink.width() / 2 - ink.left(), 100 - ink.height() / 2 - ink.top());
    p.drawText(origin, text);
    p.end();
    return {greyPicture(picture), corners(QRectF(ink.translated(origin)))};
}

// Rows of marks that are not plate characters.
RenderedRow renderNonPlate(const QString &kind)
{
    QImage picture(520, 200, QImage::Format_Grayscale8);
    picture.fill(200);
    QPainter p(&picture);
    const QRectF row(100, 70, 320, 60);
    if (kind == QLatin1String("grille")) {
        for (int x = 60; x < 460; x += 16)
            p.fillRect(QRectF(x, 40, 7, 120), QColor(40, 40, 40));
    } else if (kind == QLatin1String("lights")) {
        picture.fill(40);
        p.setBrush(QColor(250, 250, 250));
        p.setPen(Qt::NoPen);
        for (int x = 110; x < 420; x += 75)
            p.drawEllipse(QRectF(x, 80, 45, 40));
    } else {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setItalic(true);
        font.setPixelSize(46);
        p.setFont(font);
        p.setPen(QColor(20, 20, 20));
        p.drawText(row, Qt::AlignCenter, QStringLiteral("sale today"));
    }
    p.end();
    return {greyPicture(picture), corners(row)};
}

} // namespace

class RowReaderTest : public QObject
{
    Q_OBJECT

    alpr::RowReader m_reader;

    std::vector<alpr::RowReading> read(const RenderedRow &r, const QString &country)
    {
        alpr::PlatePatterns patterns;
        if (!patterns.load(ENGINE_RUNTIME_DIR, country.toStdString()))
            return {};
        const std::vector<cv::Mat> columns = m_reader.read({alpr::RowReader::cutRow(r.grey, r.row)});
        if (columns.size() != 1)
            return {};
        return alpr::RowDecoder().decode(columns[0], patterns);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_reader.load(ENGINE_RUNTIME_DIR "/ocr/reader.onnx"), m_reader.error().c_str());
    }

    void plateRowIsReadWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("plate");
        QTest::newRow("eu, hyphens not read") << "AB-123-CD"
                                              << "eu"
                                              << "DejaVu Sans"
                                              << "AB123CD";
        QTest::newRow("br old") << "KXR 4728"
                                << "br"
                                << "Liberation Sans"
                                << "KXR4728";
        QTest::newRow("mercosul") << "RIO2A18"
                                  << "br"
                                  << "DejaVu Sans Condensed"
                                  << "RIO2A18";
        QTest::newRow("us") << "7ABC123"
                            << "us"
                            << "Liberation Sans Narrow"
                            << "7ABC123";
    }
    void plateRowIsReadWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, country);
        QFETCH(QString, family);
        QFETCH(QString, plate);
        const auto readings = read(renderPlate(text, family), country);
        QVERIFY(!readings.empty());
        QCOMPARE(QString::fromStdString(readings.front().plate), plate);
        QVERIFY(readings.front().pattern);
        QVERIFY2(readings.front().probability > 0.5, std::to_string(readings.front().probability).c_str());
    }

    // A row cut much longer than its characters (the car's body or a frame
    // taken into it): the reader's columns tell where the characters lie,
    // and the row narrowed to them reads right.
    void charactersAreFoundInALongRow_data()
    {
        QTest::addColumn<double>("before"); // added before the characters, in their row's lengths
        QTest::addColumn<double>("after");
        QTest::newRow("long at both ends") << 0.5 << 0.5;
        QTest::newRow("long at the end") << 0.0 << 0.9;
    }
    void charactersAreFoundInALongRow()
    {
        QFETCH(double, before);
        QFETCH(double, after);
        const RenderedRow plate =
            renderPlate(QStringLiteral("7ABC123"), QStringLiteral("Liberation Sans Narrow"));
        const cv::Point2f along = plate.row[1] - plate.row[0];
        const auto longer = [&](const cv::Point2f &left, const cv::Point2f &right) {
            return std::pair(left - along * static_cast<float>(before),
                             right + along * static_cast<float>(after));
        };
        const auto [topLeft, topRight] = longer(plate.row[0], plate.row[1]);
        const auto [bottomLeft, bottomRight] = longer(plate.row[3], plate.row[2]);
        const std::array<cv::Point2f, 4> row{topLeft, topRight, bottomRight, bottomLeft};
        const auto columns = m_reader.read({alpr::RowReader::cutRow(plate.grey, row)});
        QCOMPARE(columns.size(), std::size_t(1));

        const auto span = alpr::RowReader::characterSpan(columns[0], row, alpr::RowReader::kTaught, 3);
        QVERIFY(span);
        // The characters lie between these shares of the long row.
        const double length = 1 + before + after;
        const double from = before / length, to = (1 + before) / length;
        QVERIFY2(span->first <= from + 0.02 && span->first >= from - 0.12,
                 std::to_string(span->first).c_str());
        QVERIFY2(span->second >= to - 0.02 && span->second <= to + 0.12,
                 std::to_string(span->second).c_str());

        const auto at = [&](const cv::Point2f &a, const cv::Point2f &b, double share) {
            return a + (b - a) * static_cast<float>(share);
        };
        const std::array<cv::Point2f, 4> narrowed{
            at(row[0], row[1], span->first), at(row[0], row[1], span->second),
            at(row[3], row[2], span->second), at(row[3], row[2], span->first)};
        alpr::PlatePatterns patterns;
        QVERIFY(patterns.load(ENGINE_RUNTIME_DIR, "us"));
        const auto readings = alpr::RowDecoder().decode(
            m_reader.read({alpr::RowReader::cutRow(plate.grey, narrowed)})[0], patterns);
        QVERIFY(!readings.empty());
        QCOMPARE(readings.front().plate, std::string("7ABC123"));
    }

    void noCharactersNoSpan()
    {
        const cv::Mat flat(120, 400, CV_8U, cv::Scalar(180));
        const std::array<cv::Point2f, 4> row{cv::Point2f(50, 40), cv::Point2f(350, 40), cv::Point2f(350, 80),
                                             cv::Point2f(50, 80)};
        const auto columns = m_reader.read({alpr::RowReader::cutRow(flat, row)});
        QCOMPARE(columns.size(), std::size_t(1));
        QVERIFY(!alpr::RowReader::characterSpan(columns[0], row, alpr::RowReader::kTaught, 1));
    }

    void rowsThatAreNoPlateReadAsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("grille") << "grille";
        QTest::newRow("lights") << "lights";
        QTest::newRow("lower-case words") << "words";
    }
    void rowsThatAreNoPlateReadAsNothing()
    {
        QFETCH(QString, kind);
        // Nothing of a plate's length that the reader is at all sure of.
        for (const alpr::RowReading &r : read(renderNonPlate(kind), QStringLiteral("eu")))
            QVERIFY2(r.plate.size() < 5 || r.probability < 0.4,
                     (r.plate + " " + std::to_string(r.probability)).c_str());
    }

    void unusableModelIsRefusedWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // null: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a model") << QByteArray("GIF89a not a network");
    }
    void unusableModelIsRefusedWithItsReason()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("reader.onnx"));
        if (!bytes.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        alpr::RowReader reader;
        QVERIFY(!reader.load(path.toStdString()));
        QVERIFY(!reader.isLoaded());
        // The reason names the file.
        QVERIFY2(reader.error().find(path.toStdString()) != std::string::npos, reader.error().c_str());
    }

    // The engine needs its row reader: without one it does not load, and
    // says why.
    void engineWithoutItsReaderSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray("ocr_reader_model =")
                               << QStringLiteral("ocr_reader_model is empty");
        QTest::newRow("missing") << QByteArray("ocr_reader_model = ocr/absent.onnx")
                                 << QStringLiteral("ocr/absent.onnx");
    }
    void engineWithoutItsReaderSaysWhy()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString conf = dir.filePath(QStringLiteral("openalpr.conf"));
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(setting + '\n') == setting.size() + 1);
        file.close();
        const alpr::Engine engine("br", conf.toStdString(), ENGINE_RUNTIME_DIR);
        QVERIFY(!engine.isLoaded());
        QVERIFY2(QString::fromStdString(engine.error()).contains(reason), engine.error().c_str());
    }

    void oneEditApart_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("apart");
        QTest::newRow("a seal read inside") << "4D36120"
                                            << "4D386120" << true;
        QTest::newRow("a mark read before") << "1TN463BE"
                                            << "TN463BE" << true;
        QTest::newRow("the last one missed") << "KP471CU"
                                             << "KP471C" << true;
        QTest::newRow("from nothing") << ""
                                      << "A" << true;
        QTest::newRow("same") << "ABC123"
                              << "ABC123" << false;
        QTest::newRow("one changed") << "ABC123"
                                     << "ABC128" << false;
        QTest::newRow("two added") << "AB12"
                                   << "AB1234" << false;
        QTest::newRow("one added, one changed") << "AB12"
                                                << "XB123" << false;
    }
    void oneEditApart()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, apart);
        QCOMPARE(alpr::RowDecoder::oneEditApart(a.toStdString(), b.toStdString()), apart);
        QCOMPARE(alpr::RowDecoder::oneEditApart(b.toStdString(), a.toStdString()), apart);
    }

    // A reading with a seal taken for a character fits no format and
    // supports the classifier's reading without it; a reading that fits a
    // format is a plate of its own and supports no shorter one.
    void oneEditSupportComesFromReadingsOffFormat()
    {
        alpr::PlatePatterns patterns;
        QVERIFY(patterns.load(ENGINE_RUNTIME_DIR, "br"));
        const std::vector<alpr::RowReading> readings{{"ABC1234", 0.9}, {"ABC12345", 0.6}};
        QCOMPARE(alpr::RowDecoder::oneEditAway(readings, "ABC2345", patterns), 0.6);
        QCOMPARE(alpr::RowDecoder::oneEditAway(readings, "ABC123", patterns), 0.0);
    }

    // The column that says a reading's character in the columns below.
    static int columnOf(std::size_t character) { return 4 + 5 * static_cast<int>(character); }
    // Reader columns that say the reading, one character every fifth column
    // and blanks between (or where `layout` puts them: a '#' per character,
    // a ' ' three blank columns more); where the reading has `doubted`, the
    // reader gives `instead` the probability `doubt`.
    static cv::Mat columnsSaying(const std::string &said, char doubted = 0, char instead = 0, float doubt = 0,
                                 const std::string &layout = {})
    {
        cv::Mat columns(40, alpr::RowReader::kClasses, CV_32F, cv::Scalar(0));
        for (int t = 0; t < columns.rows; ++t)
            columns.at<float>(t, 0) = 1;
        int gaps = 0;
        for (std::size_t i = 0, at = 0; i < said.size(); ++i, ++at) {
            for (; at < layout.size() && layout[at] == ' '; ++at)
                gaps += 3;
            const int t = columnOf(i) + gaps;
            columns.at<float>(t, 0) = 0;
            const bool doubtful = said[i] == doubted;
            columns.at<float>(t, alpr::readerClassOf(said[i])) = doubtful ? 1 - doubt : 1;
            if (doubtful)
                columns.at<float>(t, alpr::readerClassOf(instead)) = doubt;
        }
        return columns;
    }

    void lookAlikesFollowTheFormat()
    {
        // Columns that say "O" a little more than "0" in a digit's place.
        const cv::Mat columns = columnsSaying("ABC12O4", 'O', '0', 0.4f); // br: no format has a letter there
        alpr::PlatePatterns patterns;
        QVERIFY(patterns.load(ENGINE_RUNTIME_DIR, "br"));
        const auto readings = alpr::RowDecoder().decode(columns, patterns);
        QVERIFY(readings.size() >= 2);
        // The less probable reading that fits the format comes first.
        QCOMPARE(readings[0].plate, std::string("ABC1204"));
        QVERIFY(readings[0].pattern);
        QVERIFY(std::abs(readings[0].probability - 0.4) < 1e-6);
        QCOMPARE(readings[1].plate, std::string("ABC12O4"));
        QVERIFY(!readings[1].pattern);
        QVERIFY(std::abs(readings[1].probability - 0.6) < 1e-6);
        // The forward pass gives any reading its probability.
        QVERIFY(std::abs(alpr::RowDecoder::probabilityOf(columns, "ABC1204") - 0.4) < 1e-6);
        QCOMPARE(alpr::RowDecoder::probabilityOf(columns, "ABC124"), 0.0);
        QCOMPARE(alpr::RowDecoder::probabilityOf(columns, "abc"), 0.0);
        // And places each of its characters where the reader sees it.
        const std::vector<double> centres = alpr::RowDecoder::characterCentres(columns, "ABC1204");
        QCOMPARE(centres.size(), std::size_t(7));
        for (std::size_t i = 0; i < centres.size(); ++i)
            QVERIFY(std::abs(centres[i] - columnOf(i)) < 1e-9);
        QVERIFY(alpr::RowDecoder::characterCentres(columns, "abc").empty());
        // Unless the reading off the format is far more probable.
        alpr::ReadingPolicy evenWeights;
        evenWeights.offFormatWeight = 1.0;
        QCOMPARE(alpr::RowDecoder(evenWeights).decode(columns, patterns).front().plate,
                 std::string("ABC12O4"));
    }

    // A row whose last character the segmenter lost: the reader says the
    // whole Brazilian plate, the glyph classifier six characters that fit
    // the home format. A lost narrow 1 is the segmenter's commonest loss:
    // the vote then backs the whole reading as much as its own, and the
    // reader's reading comes first. A wide character more is as often the
    // reader's own addition: the vote keeps its reading first. Neither is
    // sure while the two disagree; where the reader sees six, the vote is.
    void aVoteShortOfALongerReadingIsNotSure_data()
    {
        QTest::addColumn<QChar>("last");     // the seventh character the reader sees
        QTest::addColumn<float>("lastSeen"); // and its probability
        QTest::addColumn<QString>("best");
        QTest::addColumn<bool>("sure");
        QTest::newRow("reader sees a narrow seventh") << QChar(u'1') << 0.6f << "KDV5381" << false;
        QTest::newRow("reader sees a wide seventh") << QChar(u'8') << 0.6f << "KDV538" << false;
        QTest::newRow("reader sees six") << QChar(u'1') << 0.0f << "KDV538" << true;
    }

    void aVoteShortOfALongerReadingIsNotSure()
    {
        QFETCH(QChar, last);
        QFETCH(float, lastSeen);
        QFETCH(QString, best);
        QFETCH(bool, sure);
        const char seen = last.toLatin1();
        cv::Mat columns = columnsSaying(std::string("KDV538") + seen);
        const int seventh = columnOf(6);
        columns.at<float>(seventh, alpr::readerClassOf(seen)) = lastSeen;
        columns.at<float>(seventh, 0) = 1 - lastSeen;
        const auto read = bestUnderPy(columns, "KDV538"); // py also names Brazil's formats
        QVERIFY(read);
        QCOMPARE(read->plate, best.toStdString());
        QCOMPARE(read->confidence >= kTrusted, sure);
    }

    // A foreign plate bent into a home format: the classifier reads six
    // characters that fit one of py's formats, where the reader sees a
    // reading that fits none. The format may rank the classifier's reading
    // first, but it is not sure against a reader sure of its own (a
    // character left out, or a letter where the format has a digit); where
    // the reader is unsure, the format settles the look-alike surely.
    void aReadingAgainstASureReaderIsNotSure_data()
    {
        QTest::addColumn<QString>("said");    // the reader's columns, one character each
        QTest::addColumn<int>("doubted");     // the column the reader doubts
        QTest::addColumn<QChar>("instead");   // what else it may be there (a space: nothing)
        QTest::addColumn<float>("insteadBy"); // its probability there
        QTest::addColumn<bool>("sure");
        QTest::newRow("reader sure of a seventh") << "7KRT415" << 0 << QChar(u' ') << 0.05f << false;
        QTest::newRow("reader sees six") << "7KRT415" << 0 << QChar(u' ') << 1.0f << true;
        QTest::newRow("reader sure of a letter") << "KRT4I5" << 4 << QChar(u'1') << 0.05f << false;
        QTest::newRow("reader unsure of a letter") << "KRT4I5" << 4 << QChar(u'1') << 0.4f << true;
    }

    void aReadingAgainstASureReaderIsNotSure()
    {
        QFETCH(QString, said);
        QFETCH(int, doubted);
        QFETCH(QChar, instead);
        QFETCH(float, insteadBy);
        QFETCH(bool, sure);
        cv::Mat columns = columnsSaying(said.toStdString());
        const int t = columnOf(static_cast<std::size_t>(doubted));
        const int saidClass = alpr::readerClassOf(said.at(doubted).toLatin1());
        const int insteadClass = instead == u' ' ? 0 : alpr::readerClassOf(instead.toLatin1());
        columns.at<float>(t, saidClass) = 1 - insteadBy;
        columns.at<float>(t, insteadClass) = insteadBy;
        const auto best = bestUnderPy(columns, "KRT415");
        QVERIFY(best);
        if (sure)
            QCOMPARE(best->plate, std::string("KRT415"));
        QVERIFY2(best->plate != "KRT415" || (best->confidence >= kTrusted) == sure,
                 std::to_string(best->confidence).c_str());
    }

    // A neighbour's plate the reader reads whole, in one of the neighbour's
    // formats, while the glyph classifier lost its narrow last character and
    // votes for six that fit a home format of more weight. The formats settle
    // look-alikes, not how many characters there are: unless the reader much
    // doubts the seventh (see above), its own reading comes first.
    void aReadingOfAnotherLengthDoesNotOutrankTheReaders_data()
    {
        QTest::addColumn<float>("leftOutBy"); // the seventh character's blank probability
        QTest::newRow("reader fairly sure of the seventh") << 0.15f;
        QTest::newRow("reader sure of the seventh") << 0.05f;
    }

    void aReadingOfAnotherLengthDoesNotOutrankTheReaders()
    {
        QFETCH(float, leftOutBy);
        cv::Mat columns = columnsSaying("KDV5381");
        const int last = columnOf(6);
        columns.at<float>(last, alpr::readerClassOf('1')) = 1 - leftOutBy;
        columns.at<float>(last, 0) = leftOutBy;
        const auto best = bestUnderPy(columns, "KDV538");
        QVERIFY(best);
        QCOMPARE(best->plate, std::string("KDV5381"));
    }

    // How plate-like a read row ranks. A plate is read as one reading, a
    // sign's text as several loose ones: the surer reading ranks higher. A
    // reading that fits no format ranks low unless the reader is sure of it
    // (vanity plates, formats not listed). The glyph classifier votes for
    // none of them.
    void aSureReadingRanksAsAPlate()
    {
        auto rank = [&](const std::string &said, char doubted, char instead) {
            const auto verdict = verdictUnderPy(columnsSaying(said, doubted, instead, 0.5f), "9999999");
            return verdict ? verdict->rank : -1e9;
        };
        const double sure = rank("ABCD123", 0, 0);
        const double loose = rank("ABCD123", 'B', 'R'); // ABCD123 and ARCD123, both in a format
        const double sureOffFormat = rank("QX7K4PZ", 0, 0);
        const double looseOffFormat = rank("QX7K4PZ", 'X', 'Y');
        QVERIFY2(loose < sure, (std::to_string(loose) + " " + std::to_string(sure)).c_str());
        QVERIFY2(sureOffFormat > loose,
                 (std::to_string(sureOffFormat) + " " + std::to_string(loose)).c_str());
        QVERIFY2(looseOffFormat < loose,
                 (std::to_string(looseOffFormat) + " " + std::to_string(loose)).c_str());
    }

    // An older Brazilian plate under py: the reader takes the narrow 1 after
    // the dash more for an I, which makes the reading fit py's heavier
    // Mercosur format, and so does the glyph classifier. The dash between
    // the groups says where letters and digits meet; without it, or with the
    // gap where the Mercosur plate has its space, the format settles the
    // look-alike. A narrow character widens the gaps beside it, but not its
    // cell. Where the segmenter merged two characters, the gap is seen in
    // where the reader places the characters. A classifier whose reading
    // the gap contradicts has no vote: the reading that meets at the dash is
    // trusted. An I where the other format has a 1 never is.
    void theGapBetweenGroupsSettlesLetterOrDigit_data()
    {
        QTest::addColumn<QString>("blobs");   // a blob per '#', 'i' a narrow one, ' ' a gap
        QTest::addColumn<QString>("columns"); // where the reader sees the characters: '#', ' ' a gap
        QTest::addColumn<QString>("best");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("voted"); // the classifier's reading of the blobs
        QTest::newRow("dash after three") << "### ####"
                                          << "#######"
                                          << "KDV1381" << true << "KDVI381";
        QTest::newRow("evenly spaced") << "#######"
                                       << "#######"
                                       << "KDVI381" << false << "KDVI381";
        QTest::newRow("space after four") << "#### ###"
                                          << "#######"
                                          << "KDVI381" << false << "KDVI381";
        QTest::newRow("dash after three, a narrow character after it") << "### #i##"
                                                                       << "#######"
                                                                       << "KDV1381" << true << "KDVI381";
        QTest::newRow("narrow characters evenly spaced") << "###i#i#"
                                                         << "#######"
                                                         << "KDVI381" << false << "KDVI381";
        QTest::newRow("two characters merged, the reader sees the dash") << "## ####"
                                                                         << "### ####"
                                                                         << "KDV1381" << true << "KVI381";
        QTest::newRow("two characters merged, the reader sees the space") << "## ####"
                                                                          << "#### ###"
                                                                          << "KDVI381" << false << "KVI381";
        QTest::newRow("two characters merged, evenly read") << "######"
                                                            << "#######"
                                                            << "KDVI381" << false << "KVI381";
    }

    void theGapBetweenGroupsSettlesLetterOrDigit()
    {
        QFETCH(QString, blobs);
        QFETCH(QString, columns);
        QFETCH(QString, best);
        QFETCH(bool, trusted);
        QFETCH(QString, voted);
        const cv::Mat said = columnsSaying("KDVI381", 'I', '1', 0.3f, columns.toStdString());
        const auto read = bestUnderPy(said, voted.toStdString(), blobs.toStdString());
        QVERIFY(read);
        QCOMPARE(read->plate, best.toStdString());
        QCOMPARE(read->confidence >= kTrusted, trusted);
        if (blobs.count(QLatin1Char(' ')) + 7 == blobs.size())
            QCOMPARE(voteUnderPy("KDVI381", "...1...", blobs.toStdString()), best.toStdString());
    }

    // The older Brazilian "ABC-1234" and the evenly spaced Mercosur
    // "ABC1D23" part at an I or a 1 after the dash. The dash rules the even
    // format out, and with it the glyph classifier's vote for it: the vote
    // is not bent to the classifier's next reading of another format, which
    // here reads the first character as the reader does not.
    void aGapRulesOutTheEvenFormat_data()
    {
        QTest::addColumn<QString>("blobs");
        QTest::addColumn<QString>("best");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("dash after three") << "### ####"
                                          << "KDV1181" << true;
        QTest::newRow("evenly spaced") << "#######"
                                       << "HDV1I81" << false;
    }
    void aGapRulesOutTheEvenFormat()
    {
        QFETCH(QString, blobs);
        QFETCH(QString, best);
        QFETCH(bool, trusted);
        alpr::PlatePatterns patterns;
        QVERIFY(patterns.load(ENGINE_RUNTIME_DIR, "py"));
        const alpr::EngineConfig config;
        const alpr::RowScorer scorer(config, patterns, m_reader);
        // The reader: a K (an H at 0.1), and an I (a 1 at 0.45) after the dash.
        alpr::ClassifiedRow row = laidOutRow("HDV1I81", blobs.toStdString());
        row.columns = columnsSaying("KDV1I81", 'I', '1', 0.45f, blobs.toStdString());
        row.columns.at<float>(columnOf(0), alpr::readerClassOf('K')) = 0.9f;
        row.columns.at<float>(columnOf(0), alpr::readerClassOf('H')) = 0.1f;
        // The classifier: an H (a K next) and an I (a 1 next).
        row.scores = glyphScores("HDV1I81", "K...1..");
        row.glyphReadings = scorer.glyphReadings(row);
        const auto verdict = scorer.verdictOf(row, cv::Rect(0, 0, 200, 60));
        QVERIFY(verdict);
        const alpr::CandidateReading &read = verdict->plate.candidates.front();
        QCOMPARE(read.plate, best.toStdString());
        QCOMPARE(read.confidence >= kTrusted, trusted);
    }

    // A soft M is read as an H. An M's inner strokes meet well above its
    // foot, an H's bar lies across its middle: the H is doubted where it
    // stands on such a blob, whether the classifier's blobs pair with the
    // reading's characters or not (it lost one: characters joined by blur),
    // where the reader's own placing of the H finds the blob. A blob under
    // two characters proves nothing.
    void anHOnALeaningBlobIsDoubted_data()
    {
        QTest::addColumn<QChar>("drawn");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<int>("classifierBlobs");
        QTest::addColumn<QString>("best");
        const QChar m(QLatin1Char('M')), h(QLatin1Char('H'));
        QTest::newRow("M, blobs paired") << m << false << 7 << "MT317KA";
        QTest::newRow("M, a blob lost") << m << false << 6 << "MT317KA";
        QTest::newRow("H, a blob lost") << h << false << 6 << "HT317KA";
        QTest::newRow("M joined to the T") << m << true << 6 << "HT317KA";
    }
    void anHOnALeaningBlobIsDoubted()
    {
        QFETCH(QChar, drawn);
        QFETCH(bool, joined);
        QFETCH(int, classifierBlobs);
        QFETCH(QString, best);
        alpr::ClassifiedRow row;
        alpr::SegmentedPlate &s = row.segmented;
        // Seven blobs, 16 x 24 every 20 pixels, under the reader's columns
        // (columnOf), or the first two as one; the crop is the picture.
        for (int i = joined ? 1 : 0; i < 7; ++i) {
            const int left = joined && i == 1 ? 10 : 10 + 20 * i;
            s.glyphBoxes.emplace_back(left, 10, 10 + 20 * i + 16 - left, 24);
            s.detected.push_back(true);
            s.glyphs.push_back(strokes(s.glyphs.empty() ? drawn.toLatin1() : 'I'));
            row.nearest.push_back(0.1f);
        }
        s.toPicture = (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0);
        s.row = {cv::Point2f(10, 10), cv::Point2f(146, 10), cv::Point2f(146, 34), cv::Point2f(10, 34)};
        // The reader: an H, an M at 0.4.
        row.columns = columnsSaying("HT317KA", 'H', 'M', 0.4f);
        // The classifier reads the first blob as an N (a vote for neither
        // reading), or misses it.
        std::vector<std::size_t> blobs;
        for (int i = static_cast<int>(s.glyphs.size()) - classifierBlobs;
             i < static_cast<int>(s.glyphs.size()); ++i)
            blobs.push_back(static_cast<std::size_t>(i));
        row.glyphReadings = {{std::string("NT317KA").substr(7 - blobs.size()), 1.0, 90.0, "", blobs}};
        alpr::PlatePatterns patterns;
        QVERIFY(patterns.load(ENGINE_RUNTIME_DIR, "eu"));
        const alpr::EngineConfig config;
        const auto verdict =
            alpr::RowScorer(config, patterns, m_reader).verdictOf(row, cv::Rect(0, 0, 200, 60));
        QVERIFY(verdict);
        QCOMPARE(verdict->plate.candidates.front().plate, best.toStdString());
    }

private:
    static constexpr double kTrusted = 86; // the capture window's default

    // The ink (255) of a 16 x 24 blob: an M whose inner strokes meet
    // halfway down, an H, or a bar.
    static cv::Mat strokes(char character)
    {
        cv::Mat ink(24, 16, CV_8U, cv::Scalar(0));
        if (character == 'I') {
            ink.colRange(6, 10).setTo(255);
            return ink;
        }
        ink.colRange(0, 3).setTo(255);
        ink.colRange(13, 16).setTo(255);
        if (character == 'M') {
            cv::line(ink, {1, 0}, {8, 12}, cv::Scalar(255), 3);
            cv::line(ink, {14, 0}, {8, 12}, cv::Scalar(255), 3);
        } else {
            ink.rowRange(10, 14).setTo(255);
        }
        return ink;
    }

    // A row of a blob per character of `voted`, the glyph classifier's
    // reading: evenly spaced, or as `layout` shows them (see above).
    static alpr::ClassifiedRow laidOutRow(const std::string &voted, std::string layout)
    {
        if (layout.empty())
            layout.assign(voted.size(), '#');
        alpr::ClassifiedRow row;
        std::vector<std::size_t> blobs;
        int x = 10;
        for (const char c : layout) {
            if (c == ' ') {
                x += 12;
                continue;
            }
            const int width = c == 'i' ? 2 : 12;
            row.segmented.glyphBoxes.emplace_back(x + (12 - width) / 2, 10, width, 24);
            row.segmented.detected.push_back(true);
            row.nearest.push_back(0.1f);
            blobs.push_back(blobs.size());
            x += 20;
        }
        row.glyphReadings = {{voted, 1.0, 90.0, "py", blobs}};
        return row;
    }

    // The verdict on a row the reader reads as the columns say and the
    // glyph classifier as `voted`, under py.
    std::optional<alpr::RowVerdict> verdictUnderPy(const cv::Mat &columns, const std::string &voted,
                                                   const std::string &layout = {}) const
    {
        alpr::ClassifiedRow row = laidOutRow(voted, layout);
        row.columns = columns;
        alpr::PlatePatterns patterns;
        if (!patterns.load(ENGINE_RUNTIME_DIR, "py"))
            return std::nullopt;
        const alpr::EngineConfig config;
        return alpr::RowScorer(config, patterns, m_reader).verdictOf(row, cv::Rect(0, 0, 200, 60));
    }

    // Its best candidate.
    std::optional<alpr::CandidateReading> bestUnderPy(const cv::Mat &columns, const std::string &voted,
                                                      const std::string &layout = {}) const
    {
        const auto verdict = verdictUnderPy(columns, voted, layout);
        if (!verdict)
            return std::nullopt;
        return verdict->plate.candidates.front();
    }

    // The glyph classifier's vote under py on a row laid out as `layout`,
    // where it sees each character of `seen` at 0.9, or at 0.5 where
    // `second` names a runner-up at 0.4 ('.': none).
    std::string voteUnderPy(const std::string &seen, const std::string &second,
                            const std::string &layout) const
    {
        alpr::ClassifiedRow row = laidOutRow(seen, layout);
        row.scores = glyphScores(seen, second);
        alpr::PlatePatterns patterns;
        if (!patterns.load(ENGINE_RUNTIME_DIR, "py"))
            return {};
        const alpr::EngineConfig config;
        const std::vector<alpr::ScoredReading> vote =
            alpr::RowScorer(config, patterns, m_reader).glyphReadings(row);
        return vote.empty() ? std::string() : vote.front().plate;
    }

private slots:

    // Two views of one row (framings) that disagree: each reading either
    // view finds is kept, with its probability in the view that shows it
    // best.
    void viewsShowReadingsAtTheirBest()
    {
        const std::vector<cv::Mat> views{columnsSaying("ABC1234", '3', '8', 0.3f),
                                         columnsSaying("ABC1284", '8', '3', 0.2f)};
        alpr::PlatePatterns patterns;
        QVERIFY(patterns.load(ENGINE_RUNTIME_DIR, "br"));
        const auto readings = alpr::RowDecoder().decode(views, patterns);
        auto probability = [&](const std::string &plate) {
            for (const alpr::RowReading &r : readings)
                if (r.plate == plate)
                    return r.probability;
            return -1.0;
        };
        QVERIFY(std::abs(probability("ABC1234") - 0.7) < 1e-6);
        QVERIFY(std::abs(probability("ABC1284") - 0.8) < 1e-6);
        QCOMPARE(readings.front().plate, std::string("ABC1284"));
        QVERIFY(std::abs(alpr::RowDecoder::probabilityOf(views, "ABC1234") - 0.7) < 1e-6);
        // A single view decodes as before.
        QCOMPARE(alpr::RowDecoder().decode(std::vector<cv::Mat>{views[0]}, patterns).front().plate,
                 std::string("ABC1234"));
    }
};

QTEST_MAIN(RowReaderTest)
#include "tst_row_reader.moc"
