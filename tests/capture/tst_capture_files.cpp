// The annotated picture files of the capture window: the plate field's text
// in their names, the picture folder as set, names never reused, failures.

#include "camera/CameraTestData.h"
#include "capture/ImageView.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"
#include "settings/PictureFolder.h"

#include <QScopeGuard>
#include <QTest>

#include <memory>

// Tests of the annotated picture files a reading leaves behind: where they go, how they are named
// and what happens when saving or loading fails. Each slot builds its own window, loads a picture,
// scripts what the engine will report and triggers detection. It then checks the recorded errors,
// the window's processed file name and the files in the scratch picture folder.
class TestCaptureFiles : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void saveFailure_data();
    void saveFailure();
    void damagedPicture_data();
    void damagedPicture();
    void defaultFolderMadeOnFreshAccount();
    void folderEndingInSeparator();
    void secondReadingKeepsFirstFile();
    void takenNamesDrawAgain();
    void engineGetsThePicturesOwnBytes_data();
    void engineGetsThePicturesOwnBytes();
    void plateFieldFormatting_data();
    void plateFieldFormatting();

private:
    // A window with no parent, owned by the returned pointer, so each test's window is destroyed
    // when the test returns, even when a check fails early.
    std::unique_ptr<TOpenALPRImageForm> newWindow() { return std::make_unique<TOpenALPRImageForm>(nullptr); }
};

// Two starting states for the same failure: one where an earlier reading has already saved a
// picture, and one straight after loading with nothing saved.
void TestCaptureFiles::saveFailure_data()
{
    QTest::addColumn<bool>("earlierReading");
    QTest::newRow("after an earlier reading") << true;
    QTest::newRow("after a load") << false;
}

// Points the picture folder at a folder that does not exist and reads a plate. One error must be
// reported and the failed name must still be the one the window tried. The window keeps showing
// the reading but refuses to confirm it.
void TestCaptureFiles::saveFailure()
{
    QFETCH(bool, earlierReading);

    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    if (earlierReading) {
        scriptPlates({plate(QStringLiteral("ABC123"))});
        window->actDetectPlate->trigger();
    }
    const QString missing = m_s->scratch.path() + QStringLiteral("/missing");
    // Set only after any earlier reading, so that reading still saves into the scratch picture
    // folder and can be counted at the end.
    FormConfigura->setLOCAL_IMAGEM(missing);
    scriptPlates({plate(QStringLiteral("XYZ789"))});
    window->actDetectPlate->trigger();

    QCOMPARE(m_s->errors.texts.size(), 1);
    const QString failed = window->processedFileName();
    // The name is built inside the missing folder in native separators, as missing + separator +
    // "XYZ-789_" + number + extension, even though no file was written.
    QVERIFY2(failed.startsWith(QDir::toNativeSeparators(missing) + QDir::separator()), qPrintable(failed));
    // The engine's "XYZ789" is named with a hyphen, as plateFieldFormatting expects for a reading
    // without a region.
    QVERIFY(isPictureName(QFileInfo(failed).fileName(), QStringLiteral("XYZ-789")));
    QVERIFY2(m_s->errors.texts.first().startsWith(QStringLiteral("No se pudo guardar la imagen")),
             qPrintable(m_s->errors.texts.first()));
    QVERIFY2(m_s->errors.details.first().contains(QDir::toNativeSeparators(failed)),
             qPrintable(m_s->errors.details.first()));
    // A configured folder that is missing is not created by the save;
    // defaultFolderMadeOnFreshAccount covers the folder that is.
    QVERIFY(!QFileInfo::exists(missing));
    // The field holds the new reading, whose picture is not saved: confirming
    // would pair it with nothing or with the earlier vehicle's picture.
    QVERIFY(!window->actConfirmar->isEnabled());
    // The reading is shown all the same.
    QCOMPARE(window->maskPlaca->plateText(), QStringLiteral("XYZ-789"));
    QVERIFY(isYellow(window->outputImage(), 100, 220));
    // With an earlier reading, its file stays and gives one saved picture; after a bare load there
    // is none.
    QCOMPARE(m_s->scratch.savedPictures().size(), earlierReading ? 1 : 0);
}

// A picture file cut short is flagged and not read: the earlier picture
// stays the input and the view, and detection reads that picture.
void TestCaptureFiles::damagedPicture_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("JPEG cut in half") << QByteArray("JPEG");
    QTest::newRow("PNG cut in half") << QByteArray("PNG");
}

// Writes the first half of an encoded picture under the inputs folder and loads it over picture A,
// which has already been read once.
void TestCaptureFiles::damagedPicture()
{
    QFETCH(QByteArray, format);
    const QString damaged =
        m_s->scratch.path() + QStringLiteral("/inputs/damaged.") + QString::fromLatin1(format);
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A non-empty write makes the damage a cut-short file rather than an empty one.
    QVERIFY(file.write(cameratest::halfEncoded(format.constData())) > 0);
    file.close();

    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    // The view as drawn from picture A's reading, kept to compare after the failed load.
    const QImage shown = window->imgOutput->picture();

    m_s->load(*window, damaged);

    // Exactly one error with this text; the path goes in the details instead.
    QCOMPARE(m_s->errors.texts,
             QStringList{QStringLiteral("La imagen está dañada o incompleta. Elija otra imagen.")});
    QVERIFY2(m_s->errors.details.first().contains(QDir::toNativeSeparators(damaged)),
             qPrintable(m_s->errors.details.first()));
    // Compared as RGB32 so that only pixels count, not the stored format.
    QCOMPARE(asRgb32(window->inputImage()), asRgb32(QImage(m_s->pictureA)));
    QCOMPARE(window->imgOutput->picture(), shown);
    scriptPlates({plate(QStringLiteral("XYZ789"))});
    window->actDetectPlate->trigger();
    // Two calls: the reading before the damaged load and this one. So the damaged file never
    // reached the engine, and detection ran again on picture A.
    QCOMPARE(EngineDouble::state().callsTo(QStringLiteral("openalpr_recognize")).size(), 2);
    QCOMPARE(window->maskPlaca->plateText(), QStringLiteral("XYZ-789"));
}

// A fresh account has no Pictures folder yet; as the default it is made for
// the first reading (a configured folder that is missing is not: above).
void TestCaptureFiles::defaultFolderMadeOnFreshAccount()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows default is the public Pictures folder, always there");
#else
    // The scope guard puts both variables back on every return, including the early return of a
    // failed QCOMPARE, so later tests see the real account.
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
    });
    const QString fresh = m_s->scratch.path() + QStringLiteral("/home");
    // A home folder under the scratch path in which no Pictures folder has been made.
    qputenv("HOME", QFile::encodeName(fresh));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fresh + QStringLiteral("/.config")));
    const QString pictures = PictureFolder::defaultPath();
    // The default folder follows HOME: a home of scratch + "/home" gives scratch +
    // "/home/Pictures".
    QCOMPARE(pictures, fresh + QStringLiteral("/Pictures"));

    auto window = newWindow();
    // Set explicitly to the default, so the save takes the path that creates the folder.
    FormConfigura->setLOCAL_IMAGEM(pictures);
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();

    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    QVERIFY(window->actConfirmar->isEnabled());
    const QString file = window->processedFileName();
    // Compared with forward slashes, which are the native separators wherever this test is not
    // skipped.
    QVERIFY2(file.startsWith(pictures + QStringLiteral("/ABC-123_")), qPrintable(file));
    QVERIFY(QFile::exists(file));
#endif
}

// A folder setting that ends in a separator must still save exactly one picture into the scratch
// picture folder, with no error.
void TestCaptureFiles::folderEndingInSeparator()
{
    auto window = newWindow();
    const QString folder = m_s->scratch.pictureFolder() + QDir::separator();
    FormConfigura->setLOCAL_IMAGEM(folder);
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    const QString file = window->processedFileName();
    QVERIFY2(
        file.startsWith(QDir::toNativeSeparators(folder) + QDir::separator() + QStringLiteral("ABC-123_")),
        qPrintable(file));
    QVERIFY(QFile::exists(file));
    QCOMPARE(m_s->scratch.savedPictures().size(), 1);
}

// The same plate read from two pictures in a row: the second reading must get a new name and leave
// the first file's bytes untouched.
void TestCaptureFiles::secondReadingKeepsFirstFile()
{
    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    const QString first = window->processedFileName();
    QFile firstFile(first);
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = firstFile.readAll();
    firstFile.close();

    m_s->load(*window, m_s->pictureB);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    const QString second = window->processedFileName();

    QVERIFY(m_s->errors.texts.isEmpty());
    QVERIFY(first != second);
    QCOMPARE(m_s->scratch.savedPictures().size(), 2);
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    QCOMPARE(firstFile.readAll(), firstBytes);
    // 480 by 360 differs from picture A's 640 by 480, so the second file was drawn from the second
    // picture.
    QCOMPARE(QImage(second).size(), QSize(480, 360));
}

// With every name but one taken, the reading gets that one; with all taken,
// it fails and replaces nothing.
void TestCaptureFiles::takenNamesDrawAgain()
{
    // Every name from ABC-123_0.png to ABC-123_4999.png except number 4321 is created as an empty
    // file. The test takes these 5000 numbers as all a reading may draw from, so 4321 is the only
    // free name.
    const int freeNumber = 4321;
    for (int n = 0; n < 5000; ++n) {
        if (n == freeNumber)
            continue;
        QFile taken(m_s->scratch.pictureFolder() + QStringLiteral("/ABC-123_%1.png").arg(n));
        // Opening for writing creates the file; it is closed when taken leaves scope at the end of
        // each pass.
        QVERIFY(taken.open(QIODevice::WriteOnly));
    }
    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    QVERIFY(m_s->errors.texts.isEmpty());
    QCOMPARE(QFileInfo(window->processedFileName()).fileName(), QStringLiteral("ABC-123_4321.png"));
    // Written with content, unlike the empty placeholders around it.
    QVERIFY(QFileInfo(window->processedFileName()).size() > 0);

    m_s->load(*window, m_s->pictureB);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();
    // With 4321 now taken too, the second reading finds no free name: one error and nothing to
    // confirm.
    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY(!window->actConfirmar->isEnabled());

    const QStringList saved = m_s->scratch.savedPictures();
    // Still 5000 files: 4999 empty placeholders plus the first reading's picture.
    QCOMPARE(saved.size(), 5000);
    for (const QString &name : saved) {
        const qint64 size = QFileInfo(m_s->scratch.pictureFolder() + u'/' + name).size();
        // Only ABC-123_4321.png has content, so the failed second reading replaced none of the
        // empty files.
        QCOMPARE(size > 0, name == u"ABC-123_4321.png");
    }
}

// A JPEG or PNG file reaches the engine as it is, not encoded a second time
// (which costs small characters); other files as the JPEG of the picture
// shown. Either way the engine reads the picture the operator sees.
void TestCaptureFiles::engineGetsThePicturesOwnBytes_data()
{
    // asFiled says whether the engine should receive the file's bytes unchanged: true for JPEG and
    // PNG, false for BMP, which is encoded again.
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("asFiled");

    QTest::newRow("jpeg") << QByteArray("jpeg") << true;
    QTest::newRow("png") << QByteArray("png") << true;
    QTest::newRow("bmp") << QByteArray("bmp") << false;
}

void TestCaptureFiles::engineGetsThePicturesOwnBytes()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, asFiled);

    const QString path = m_s->scratch.path() + QStringLiteral("/inputs/car.") + QString::fromLatin1(format);
    // Picture A is saved in the row's format under the scratch inputs folder, then read back whole
    // as the bytes on disk.
    QVERIFY(QImage(m_s->pictureA).save(path, format.constData()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray filed = file.readAll();

    auto window = newWindow();
    m_s->load(*window, path);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    window->actDetectPlate->trigger();

    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    const auto &engine = EngineDouble::state();
    // The bytes are equal only when the file reached the engine as filed; for BMP they must
    // differ.
    QCOMPARE(engine.lastEncoded == filed, asFiled);
    // Either way the engine gets a JPEG or PNG stream, recognised by the JPEG start marker or the
    // PNG signature.
    QVERIFY(engine.lastEncoded.startsWith("\xff\xd8") || engine.lastEncoded.startsWith("\x89PNG"));
    // With no region drawn, the region of interest covers the whole input picture.
    QCOMPARE(QSize(engine.lastRoi.width, engine.lastRoi.height), window->inputImage().size());
}

// Whatever the engine sends, the field, what the host receives and the file
// name hold the reading whole: capital letters and digits, with a hyphen
// between a run of letters and a run of digits only where the reading fits a
// format written with one (older Paraguayan and Brazilian plates).
void TestCaptureFiles::plateFieldFormatting_data()
{
    QTest::addColumn<QString>("engineText"); // as the engine's JSON writes it
    QTest::addColumn<QString>("region");     // the format region it fits
    QTest::addColumn<bool>("matches");       // whether it fits a format
    QTest::addColumn<QString>("expected");   // empty: no plate found

    // "ABC123" fits the py format as a letter run and a digit run, so a hyphen goes between them.
    QTest::newRow("Paraguay, older plate") << "ABC123"
                                           << "py" << true << "ABC-123";
    QTest::newRow("lower case, blank") << "abc 12"
                                       << "py" << true << "ABC-12";
    QTest::newRow("Paraguay Mercosur: whole") << "ABCD123"
                                              << "py-mercosur" << true << "ABCD123";
    // Digits first still get a hyphen between the two runs: "123" + "-" + "ABCD".
    QTest::newRow("digits first") << "123ABCD"
                                  << "py" << true << "123-ABCD";
    QTest::newRow("Brazil, older plate") << "ABC1234"
                                         << "br" << true << "ABC-1234";
    // The same text as the Brazil row stays whole under "us", so the hyphen depends on the region,
    // not on the characters alone.
    QTest::newRow("US: whole") << "ABC1234"
                               << "us" << true << "ABC1234";
    // matches is false here: a reading that fits no format stays whole even under "py".
    QTest::newRow("fits no format: whole") << "EXWCB16"
                                           << "py" << false << "EXWCB16";
    QTest::newRow("Mercosur") << "ABC1D23"
                              << "br-mercosul" << true << "ABC1D23";
    QTest::newRow("mixed") << "P3KWK"
                           << "py" << true << "P3KWK";
    // There is only one run, so there is nothing to put a hyphen between.
    QTest::newRow("letters only, partial") << "AB"
                                           << "py" << true << "AB";
    QTest::newRow("digits only") << "123456"
                                 << "py" << true << "123456";
    // Dots and slashes are dropped and the lower-case x is upper-cased, leaving "X".
    QTest::newRow("relative path") << "../../x"
                                   << "py" << true << "X";
    // The JSON escapes stand for single backslashes, which are dropped like the slashes above.
    QTest::newRow("backslash path") << "..\\\\..\\\\x"
                                    << "py" << true << "X";
    // Worked through: "C", "x" and "ab" are kept as "CXAB" and the colon and backslashes are
    // dropped. The digit "1" then follows the letter run, giving "CXAB-1".
    QTest::newRow("drive path") << "C:\\\\x\\\\ab1"
                                << "py" << true << "CXAB-1";
    // ABC and 12 are kept; the engine's own hyphen, blanks and slash are dropped, and a hyphen is
    // placed again between the runs.
    QTest::newRow("blanks, hyphen, slash") << "AB- C 1/2"
                                           << "py" << true << "ABC-12";
    QTest::newRow("underscores") << "AB_C_1"
                                 << "py" << true << "ABC-1";
    // Letters outside A to Z are dropped, not turned into A, O or U, so only the digits are left.
    QTest::newRow("umlauts dropped") << "ÄÖÜ123"
                                     << "py" << true << "123";
    QTest::newRow("sharp s is no SS") << "ß12"
                                      << "py" << true << "12";
    // Full-width letters and digits lie outside A to Z and 0 to 9, so all are dropped and the row
    // expects no plate at all.
    QTest::newRow("full-width: none left") << "ＡＢＣ１２３"
                                           << "py" << true << "";
    QTest::newRow("empty") << ""
                           << "py" << true << "";
    // 1000 characters come in and only the first ten, "Z9" five times, are kept. There is no
    // hyphen because letters and digits alternate.
    QTest::newRow("long: ten characters kept")
        << QStringLiteral("Z9").repeated(500) << "py" << true << "Z9Z9Z9Z9Z9";
}

// Scripts one plate with the row's text, format flag and region. Then it checks that the field,
// the host's plate and the saved file name all hold the same text.
void TestCaptureFiles::plateFieldFormatting()
{
    QFETCH(QString, engineText);
    QFETCH(QString, region);
    QFETCH(bool, matches);
    QFETCH(QString, expected);

    auto window = newWindow();
    m_s->load(*window, m_s->pictureA);
    // 90 is the confidence; the third argument is the row's matches flag.
    EngineDouble::Plate read = plate(engineText, 90, matches);
    read.region = region.toStdString();
    scriptPlates({read});
    window->actDetectPlate->trigger();

    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    QCOMPARE(window->maskPlaca->plateText(), expected);
    QCOMPARE(window->maskPlaca->text(), expected);
    QCOMPARE(window->processedPlate(), expected);
    // An empty result means no plate: nothing is saved, no name is given and Confirm stays
    // disabled.
    if (expected.isEmpty()) {
        QVERIFY(m_s->scratch.savedPictures().isEmpty());
        QCOMPARE(window->processedFileName(), QString());
        QVERIFY(!window->actConfirmar->isEnabled());
        return;
    }
    const QFileInfo file(window->processedFileName());
    QVERIFY(file.exists());
    // The file lies directly in the configured picture folder, compared as absolute paths.
    QCOMPARE(file.absolutePath(), QFileInfo(m_s->scratch.pictureFolder()).absoluteFilePath());
    QVERIFY2(isPictureName(file.fileName(), expected), qPrintable(file.fileName()));
    QCOMPARE(m_s->scratch.savedPictures().size(), 1);
}

QTEST_MAIN(TestCaptureFiles)
#include "tst_capture_files.moc"
