// The engine's configuration file: each key it knows is read, numbers out
// of range are clamped, malformed ones leave the default, and comments,
// sections and keys of other engines are passed over.

#include "EngineConfig.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

namespace
{

using Field = std::function<double(const alpr::EngineConfig &)>;

// The settings by their key in the file, as numbers.
const std::map<QByteArray, Field> kFields{
    {"max_detection_input_width",
     [](const alpr::EngineConfig &c) {
         // Each getter widens its field to double, so integer counts, fractional weights and the
         // flag below can all be checked against the single double column that numbers() compares.
         return c.maxDetectionWidth;
     }},
    {"max_detection_input_height",
     [](const alpr::EngineConfig &c) {
         return c.maxDetectionHeight;
     }},
    {"max_plate_candidates",
     [](const alpr::EngineConfig &c) {
         return c.maxPlateCandidates;
     }},
    {"max_plates_per_picture",
     [](const alpr::EngineConfig &c) {
         return c.maxPlatesPerPicture;
     }},
    {"min_plate_confidence",
     [](const alpr::EngineConfig &c) {
         return c.minPlateConfidence;
     }},
    {"min_plate_characters",
     [](const alpr::EngineConfig &c) {
         return c.minPlateCharacters;
     }},
    {"min_clear_confidence",
     [](const alpr::EngineConfig &c) {
         return c.minClearConfidence;
     }},
    {"max_character_height_deviation",
     [](const alpr::EngineConfig &c) {
         return c.maxHeightDeviation;
     }},
    {"max_baseline_deviation",
     [](const alpr::EngineConfig &c) {
         return c.maxBaselineDeviation;
     }},
    {"max_character_gap",
     [](const alpr::EngineConfig &c) {
         return c.maxCharacterGap;
     }},
    {"min_character_width",
     [](const alpr::EngineConfig &c) {
         return c.minCharacterWidth;
     }},
    {"max_glyph_distance",
     [](const alpr::EngineConfig &c) {
         return c.maxGlyphDistance;
     }},
    {"max_caption_height",
     [](const alpr::EngineConfig &c) {
         return c.maxCaptionHeight;
     }},
    {"ocr_off_format_weight",
     [](const alpr::EngineConfig &c) {
         return c.reading.offFormatWeight;
     }},
    {"ocr_loose_format_weight",
     [](const alpr::EngineConfig &c) {
         return c.reading.looseFormatWeight;
     }},
    {"ocr_vote_weight",
     [](const alpr::EngineConfig &c) {
         return c.reading.voteWeight;
     }},
    {"ocr_reader_rows",
     [](const alpr::EngineConfig &c) {
         return c.reading.readerRows;
     }},
    {"ocr_reader_wide_view",
     [](const alpr::EngineConfig &c) {
         // The flag becomes 1 or 0 to fit the map of numbers; nonFiniteNumbers_data passes this
         // key over, since it does not take a number.
         return c.reading.readerWideView ? 1 : 0;
     }},
};

} // namespace

// Each test writes its text to one file in a temporary folder, loads it through
// EngineConfig::load, and reads one setting back through kFields.
class EngineConfigFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    // The same openalpr.conf is rewritten for each row, and Truncate drops the previous row's
    // text, so rows never see each other's keys. A short write stops the run with qFatal rather
    // than loading a partial file.
    std::optional<alpr::EngineConfig> load(const QByteArray &text)
    {
        const QString path = m_folder.filePath(QStringLiteral("openalpr.conf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        // toStdString gives the path as UTF-8 bytes.
        return alpr::EngineConfig::load(path.toStdString());
    }

private slots:
    // Every load writes into this folder, so if it could not be made no row can run.
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<double>("expected");
        // A default-constructed config supplies the expected value for rows whose file value must
        // be ignored, so those rows follow the defaults wherever they are set.
        const alpr::EngineConfig defaults;
        // Each key read.
        QTest::newRow("detection width") << QByteArray("max_detection_input_width = 640\n")
                                         << QByteArray("max_detection_input_width") << 640.0;
        QTest::newRow("detection height") << QByteArray("max_detection_input_height = 480\n")
                                          << QByteArray("max_detection_input_height") << 480.0;
        QTest::newRow("plate candidates")
            << QByteArray("max_plate_candidates = 12\n") << QByteArray("max_plate_candidates") << 12.0;
        QTest::newRow("plates per picture")
            << QByteArray("max_plates_per_picture = 1\n") << QByteArray("max_plates_per_picture") << 1.0;
        QTest::newRow("plate confidence")
            << QByteArray("min_plate_confidence = 55.5\n") << QByteArray("min_plate_confidence") << 55.5;
        QTest::newRow("plate characters")
            << QByteArray("min_plate_characters = 6\n") << QByteArray("min_plate_characters") << 6.0;
        QTest::newRow("clear confidence")
            << QByteArray("min_clear_confidence = 80\n") << QByteArray("min_clear_confidence") << 80.0;
        QTest::newRow("height deviation") << QByteArray("max_character_height_deviation = 0.2\n")
                                          << QByteArray("max_character_height_deviation") << 0.2;
        QTest::newRow("baseline deviation")
            << QByteArray("max_baseline_deviation = 0.15\n") << QByteArray("max_baseline_deviation") << 0.15;
        QTest::newRow("character gap")
            << QByteArray("max_character_gap = 2.5\n") << QByteArray("max_character_gap") << 2.5;
        QTest::newRow("character width")
            << QByteArray("min_character_width = 0.4\n") << QByteArray("min_character_width") << 0.4;
        QTest::newRow("glyph distance")
            << QByteArray("max_glyph_distance = 0.8\n") << QByteArray("max_glyph_distance") << 0.8;
        QTest::newRow("caption height")
            << QByteArray("max_caption_height = 0.6\n") << QByteArray("max_caption_height") << 0.6;
        // The key is given twice: first 0, then the word true. Reading 1 shows that a later line
        // overrides an earlier one and that a word is accepted for the flag.
        QTest::newRow("wide view on by word")
            << QByteArray("ocr_reader_wide_view = 0\nocr_reader_wide_view = true\n")
            << QByteArray("ocr_reader_wide_view") << 1.0;
        QTest::newRow("wide view off")
            << QByteArray("ocr_reader_wide_view = 0\n") << QByteArray("ocr_reader_wide_view") << 0.0;
        // Out of range: clamped.
        QTest::newRow("width below the least") << QByteArray("max_detection_input_width = 10\n")
                                               << QByteArray("max_detection_input_width") << 64.0;
        // Together with the row above, this shows the detection width clamped to 64..8192: a width
        // of 10 reads as 64 and 100000 reads as 8192.
        QTest::newRow("width above the most") << QByteArray("max_detection_input_width = 100000\n")
                                              << QByteArray("max_detection_input_width") << 8192.0;
        // A count of 0 reads as 1.
        QTest::newRow("no candidates")
            << QByteArray("max_plate_candidates = 0\n") << QByteArray("max_plate_candidates") << 1.0;
        // Confidences are clamped at both ends of 0..100: -5 reads as 0 here, and 150 reads as 100
        // in the next row.
        QTest::newRow("negative confidence")
            << QByteArray("min_plate_confidence = -5\n") << QByteArray("min_plate_confidence") << 0.0;
        QTest::newRow("confidence above 100")
            << QByteArray("min_clear_confidence = 150\n") << QByteArray("min_clear_confidence") << 100.0;
        // The caption height is capped at 1.0, so 3 reads as 1.
        QTest::newRow("caption as high as the plate's characters")
            << QByteArray("max_caption_height = 3\n") << QByteArray("max_caption_height") << 1.0;
        // Malformed: the default stays.
        QTest::newRow("not a number")
            << QByteArray("max_plate_candidates = many\n") << QByteArray("max_plate_candidates")
            << double(defaults.maxPlateCandidates);
        // A unit after the digits makes the whole value malformed rather than letting the leading
        // 640 be read.
        QTest::newRow("a unit after the number")
            << QByteArray("max_detection_input_width = 640px\n") << QByteArray("max_detection_input_width")
            << double(defaults.maxDetectionWidth);
        // A count does not take a fraction: 2.5 is neither rounded nor cut down, and the default
        // stays.
        QTest::newRow("a fraction for a count")
            << QByteArray("max_plates_per_picture = 2.5\n") << QByteArray("max_plates_per_picture")
            << double(defaults.maxPlatesPerPicture);
        // A decimal comma is not read as a point, nor cut at the comma: 0,8 leaves the default.
        QTest::newRow("a decimal comma") << QByteArray("max_glyph_distance = 0,8\n")
                                         << QByteArray("max_glyph_distance") << defaults.maxGlyphDistance;
        // An empty value after the equals sign is malformed, not zero.
        QTest::newRow("no value") << QByteArray("min_plate_confidence =\n")
                                  << QByteArray("min_plate_confidence") << defaults.minPlateConfidence;
        // Layout of the file.
        QTest::newRow("key in capitals, spaces around")
            << QByteArray("  MAX_PLATE_CANDIDATES\t=   9  \r\n") << QByteArray("max_plate_candidates") << 9.0;
        // Lines beginning with ; or # are comments, so the key inside them is not read.
        QTest::newRow("semicolon comment")
            << QByteArray("; max_plate_candidates = 9\n") << QByteArray("max_plate_candidates")
            << double(defaults.maxPlateCandidates);
        QTest::newRow("hash comment")
            << QByteArray("# max_plate_candidates = 9\n") << QByteArray("max_plate_candidates")
            << double(defaults.maxPlateCandidates);
        // A section header is passed over, and the key beneath it still applies.
        QTest::newRow("section header") << QByteArray("[daytime]\nmax_plate_candidates = 9\n")
                                        << QByteArray("max_plate_candidates") << 9.0;
        // A key with no equals sign is skipped without spoiling the line that follows.
        QTest::newRow("line without a value")
            << QByteArray("max_plate_candidates\nmax_plates_per_picture = 2\n")
            << QByteArray("max_plate_candidates") << double(defaults.maxPlateCandidates);
        // Unknown keys are ignored, and they do not stop the known key between them from being
        // read.
        QTest::newRow("keys of another engine around")
            << QByteArray("detection_strictness = 3\nmax_plate_candidates = 9\nskip_detection = 1\n")
            << QByteArray("max_plate_candidates") << 9.0;
        // With a key given twice, the last value is kept: 4, not 9.
        QTest::newRow("the later line wins")
            << QByteArray("max_plate_candidates = 9\nmax_plate_candidates = 4\n")
            << QByteArray("max_plate_candidates") << 4.0;
    }
    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(double, expected);
        const auto config = load(text);
        QVERIFY(config);
        // kFields.at throws for a key the map lacks, so each row's key must be one of kFields.
        QCOMPARE(kFields.at(key)(*config), expected);
    }

    // Not-a-number and infinities are malformed in every numeric key: the
    // default stays.
    void nonFiniteNumbers_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        // Rows are made for each numeric key in kFields with seven spellings each, so any key
        // added to kFields is covered here too.
        for (const auto &[key, field] : kFields) {
            if (key == "ocr_reader_wide_view")
                continue;
            // 1e999 overflows a double to infinity, so it is tested as non-finite alongside the
            // nan and inf spellings.
            for (const char *value : {"nan", "-nan", "NAN", "inf", "-inf", "infinity", "1e999"})
                QTest::addRow("%s = %s", key.constData(), value) << key << QByteArray(value);
        }
    }
    void nonFiniteNumbers()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        // The file holds a single line, such as "max_glyph_distance = nan".
        const auto config = load(key + " = " + value + "\n");
        QVERIFY(config);
        const double read = kFields.at(key)(*config);
        // The expected value is a fresh EngineConfig's default, because no finite number was
        // given.
        QCOMPARE(read, kFields.at(key)(alpr::EngineConfig()));
    }

    void readerModel_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("model");
        // Without the key, the shipped path is used.
        QTest::newRow("not given: the shipped reader")
            << QByteArray("max_plate_candidates = 9\n") << QByteArray("ocr/reader.onnx");
        // An empty value clears the path to an empty string rather than keeping the shipped one.
        QTest::newRow("empty: none") << QByteArray("ocr_reader_model =\n") << QByteArray();
        // Only the spaces around the value are cut; the space inside the folder name stays.
        QTest::newRow("spaces inside kept, around trimmed")
            << QByteArray("ocr_reader_model =  my readers/r.onnx  \n") << QByteArray("my readers/r.onnx");
        // A line is split at its first equals sign, so a later one stays part of the value.
        QTest::newRow("an equals sign inside")
            << QByteArray("ocr_reader_model = ocr/a=b.onnx\n") << QByteArray("ocr/a=b.onnx");
    }
    void readerModel()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, model);
        const auto config = load(text);
        QVERIFY(config);
        QCOMPARE(QByteArray::fromStdString(config->readerModel), model);
    }

    // An empty file is a valid one: every default. A file that cannot be
    // read is none.
    void missingAndEmptyFiles()
    {
        // An empty file still loads as a config, and every field in kFields matches the defaults.
        const auto empty = load(QByteArray());
        QVERIFY(empty);
        const alpr::EngineConfig defaults;
        for (const auto &[key, field] : kFields)
            QCOMPARE(field(*empty), field(defaults));
        // Called directly, because the load() helper always writes a file first; a path with no
        // file gives no config at all.
        QVERIFY(!alpr::EngineConfig::load(m_folder.filePath(QStringLiteral("absent.conf")).toStdString()));
    }
};

QTEST_GUILESS_MAIN(EngineConfigFile)
#include "tst_engine_config.moc"
