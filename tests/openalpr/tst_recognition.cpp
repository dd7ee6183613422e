// Recognition requests, responses and the detection mask, against the engine
// double.

#include "FacadeFixture.h"
#include "PictureFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

using EngineDouble::state;

namespace
{

// The three entry points by which a picture reaches the engine.
enum class Source { File, Bitmap, Buffer };

QImage picture(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // Always drawn opaque in RGB32, then converted to the requested format.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 & 255, (y * 13 + 5) & 255, (x + 3 * y + 100) & 255));
    }
    return image.convertToFormat(format);
}

// An 8-bit mask whose palette differs from the indices, so that bytes equal
// to the indices prove the engine receives indices.
QImage mask8(int width, int height, int seed)
{
    // Index i has grey 255 - i, and 255 - i = i has no integer solution. So no pixel's index
    // equals its grey level.
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette << qRgb(255 - i, 255 - i, 255 - i);
    image.setColorTable(palette);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x + y + seed) % 256));
    }
    return image;
}

QByteArray indices(const QImage &image)
{
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            bytes.append(char(image.pixelIndex(x, y)));
    }
    return bytes;
}

// Encodes the image as PNG into memory; the result is empty if encoding fails.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares every plate and candidate field by field, in order. A reordered plate list fails.
void comparePlates(const TOpenALPRResult &actual, const TOpenALPRResult &expected)
{
    QCOMPARE(actual.ProcessingTimeMs(), expected.ProcessingTimeMs());
    QCOMPARE(actual.Plates().size(), expected.Plates().size());
    for (std::size_t i = 0; i < actual.Plates().size(); ++i) {
        const TOpenALPRPlate &a = *actual.Plates()[i];
        const TOpenALPRPlate &e = *expected.Plates()[i];
        QCOMPARE(a.Plate, e.Plate);
        QCOMPARE(a.Confidence, e.Confidence);
        QCOMPARE(a.MatchesTemplate, e.MatchesTemplate);
        QCOMPARE(a.PlateIndex, e.PlateIndex);
        QCOMPARE(a.Region, e.Region);
        QCOMPARE(a.RegionConfidence, e.RegionConfidence);
        QCOMPARE(a.ProcessingTimeMs, e.ProcessingTimeMs);
        QVERIFY(a.Coordinates == e.Coordinates);
        QCOMPARE(a.Candidates().size(), e.Candidates().size());
        for (std::size_t c = 0; c < a.Candidates().size(); ++c) {
            QCOMPARE(a.Candidates()[c]->Plate(), e.Candidates()[c]->Plate());
            QCOMPARE(a.Candidates()[c]->Confidence(), e.Candidates()[c]->Confidence());
            QCOMPARE(a.Candidates()[c]->MatchesTemplate(), e.Candidates()[c]->MatchesTemplate());
        }
    }
}

} // namespace

// Needed so Source can be a QTest data column.
Q_DECLARE_METATYPE(Source)

class RecognitionTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Held by the test object so that cleanup can destroy it and then check the double's state.
    std::unique_ptr<FacadeProbe> m_facade;

    // An engine instance with its start-up calls forgotten.
    FacadeProbe &started()
    {
        // Any earlier instance is replaced. A failed start ends the run.
        m_facade = std::make_unique<FacadeProbe>();
        if (!m_facade->Initialize(QStringLiteral("br"), QString(), QString()))
            qFatal("the engine double did not start");
        // Only calls made by the test itself remain to be checked.
        state().calls.clear();
        return *m_facade;
    }

    std::unique_ptr<TOpenALPRResult> recognize(TOpenALPR &facade, Source source, int width, int height,
                                               PAlprCRegionOfInterest roi)
    {
        // Each source gets the same 32-bit picture, so only the path differs.
        const QImage image = picture(width, height);
        switch (source) {
        case Source::File:
            // Goes through a PNG file, overwritten on each call.
            return facade.RecognizeFile(writeFile(m_dir, QStringLiteral("picture.png"), png(image)), roi);
        case Source::Bitmap:
            return facade.RecognizeBitmap(image, roi);
        case Source::Buffer:
            // The RGB32 bits at 4 bytes per pixel; the local image keeps them alive through the
            // call.
            return facade.RecognizeBuffer(image.constBits(), width, height, 4, roi);
        }
        return {};
    }

private slots:
    void init()
    {
        // Runs before each test function, so no state carries over between rows.
        EngineDouble::reset();
        resetDetectionSizes();
    }

    void cleanup()
    {
        m_facade.reset();
        // After destruction every response string must have been freed and no engine instance may
        // remain.
        QVERIFY(answersFreed());
        QVERIFY(state().instances.empty());
    }

    // ---- without an engine instance ----

    void recognitionsWithoutInstance_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::newRow("never initialised") << false;
        QTest::newRow("engine start returned null") << true;
    }

    void recognitionsWithoutInstance()
    {
        QFETCH(bool, bound);
        TOpenALPR facade;
        // Either never initialised, or initialised with an engine start that returned null. In
        // both cases there is no instance.
        if (bound) {
            state().initReturnsNull = true;
            QVERIFY(!facade.Initialize(QStringLiteral("br"), QString(), QString()));
            state().calls.clear();
        }
        const QImage image = picture(64, 48);
        const TAlprCRegionOfInterest roi = TAlprCRegionOfInterest::CreateROI(1, 2, 3, 4);
        // A missing file raises nothing here, unlike with an instance, because the path is never
        // examined.
        QVERIFY(facade.RecognizeFile(m_dir.filePath(QStringLiteral("absent.jpg")))->Plates().empty());
        QVERIFY(facade.RecognizeFile(m_dir.filePath(QStringLiteral("absent.jpg")), &roi)->Plates().empty());
        QVERIFY(facade.RecognizeBitmap(image)->Plates().empty());
        QVERIFY(facade.RecognizeBuffer(image.constBits(), 64, 48, 4)->Plates().empty());
        facade.SetMask(mask8(10, 10, 0));
        facade.SetMask(QImage(5, 5, QImage::Format_Mono)); // not even examined
        facade.SetMask(m_dir.filePath(QStringLiteral("absent.png")));
        // Nothing reached the engine: every recognition came back empty and every mask was
        // ignored.
        QVERIFY(state().calls.isEmpty());
    }

    // ---- requests ----

    void defaultRegion_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("roi");

        // Bitmap and buffer default to their own size.
        QTest::newRow("bitmap: its size")
            << Source::Bitmap << 640 << 480 << false << QStringLiteral("0,0,640,480");
        QTest::newRow("buffer: its size")
            << Source::Buffer << 320 << 200 << false << QStringLiteral("0,0,320,200");
        // A file defaults to the 1280 x 720 detection size, whether the picture is 640 x 480 or
        // 2000 x 1500.
        QTest::newRow("file: detection size, small picture")
            << Source::File << 640 << 480 << false << QStringLiteral("0,0,1280,720");
        QTest::newRow("file: detection size, large picture")
            << Source::File << 2000 << 1500 << false << QStringLiteral("0,0,1280,720");
        for (auto [source, name] : {std::pair{Source::Bitmap, "bitmap"}, std::pair{Source::Buffer, "buffer"},
                                    std::pair{Source::File, "file"}}) {
            // A given region is sent as it is, even beyond the picture and with a negative x,
            // without clipping.
            QTest::addRow("%s: given region beyond the picture", name)
                << source << 64 << 48 << true << QStringLiteral("-10,5,5000,4000");
        }
    }

    void defaultRegion()
    {
        QFETCH(Source, source);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, given);
        QFETCH(QString, roi);
        FacadeProbe &facade = started();
        // Built in every row but passed only when given, so the check below proves the caller's
        // copy stays untouched.
        const TAlprCRegionOfInterest region = TAlprCRegionOfInterest::CreateROI(-10, 5, 5000, 4000);
        recognize(facade, source, width, height, given ? &region : nullptr);
        // Exactly one recognition call reaches the engine per request.
        QCOMPARE(state().calls.filter(QStringLiteral("openalpr_recognize_")).size(), 1);
        const AlprCRegionOfInterest &sent = state().lastRoi;
        QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(sent.x).arg(sent.y).arg(sent.width).arg(sent.height), roi);
        // The caller's region itself is left as it was.
        QCOMPARE(region.x, -10);
        QCOMPARE(region.width, 5000);
    }

    void recognizeBufferArgumentOrder()
    {
        FacadeProbe &facade = started();
        const QByteArray pixels(40 * 30 * 3, '\x7f');
        facade.RecognizeBuffer(pixels.constData(), 40, 30, 3);
        // The pointer is shown in hex, then bytes per pixel 3, width 40, height 30, and a default
        // region covering 40 x 30.
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_recognize_")),
                 QStringList{QStringLiteral("openalpr_recognize_rawimage(%1,3,40,30,0,0,40,30)")
                                 .arg(quintptr(pixels.constData()), 0, 16)});
        state().calls.clear();
        // Null pixels give an empty result without any engine call.
        QVERIFY(facade.RecognizeBuffer(nullptr, 40, 30, 3)->Plates().empty());
        QVERIFY(state().calls.isEmpty());
    }

    void recognizeFileHandsTheBytesUnchanged()
    {
        FacadeProbe &facade = started();
        const QByteArray bytes = png(picture(32, 16));
        facade.RecognizeFile(writeFile(m_dir, QStringLiteral("picture.png"), bytes));
        // The file's bytes are forwarded verbatim, with their length and the default 1280 x 720
        // region.
        QCOMPARE(state().lastEncoded, bytes);
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_recognize_encodedimage")),
                 QStringList{
                     QStringLiteral("openalpr_recognize_encodedimage(%1,0,0,1280,720)").arg(bytes.size())});
    }

    void recognizeFileEmpty()
    {
        FacadeProbe &facade = started();
        // Any plate in the result can only come from the engine's answer.
        state().defaultResponse = EngineDouble::answer({{"ABC1D23"}});
        // An empty file is still sent, with length 0. The engine's answer, here one plate, is
        // returned.
        const auto result = facade.RecognizeFile(writeFile(m_dir, QStringLiteral("empty.jpg"), QByteArray()));
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_recognize_encodedimage")),
                 QStringList{QStringLiteral("openalpr_recognize_encodedimage(0,0,0,1280,720)")});
        QCOMPARE(result->Plates().size(), std::size_t(1));
    }

    void recognizeFileMissingRaises()
    {
        FacadeProbe &facade = started();
        const QString missing = m_dir.filePath(QStringLiteral("absent.jpg"));
        // The error names the missing path, and the engine is never called.
        const QString error = errorOf([&] { facade.RecognizeFile(missing); });
        QVERIFY2(error.contains(missing), qPrintable(error));
        QVERIFY(state().calls.isEmpty());
    }

    void recognizeBitmapSendsJpeg_data()
    {
        QTest::addColumn<QImage>("image");
        // All four formats are accepted, 8-bit indexed and 1-bit included, unlike for SetMask.
        QTest::newRow("32-bit") << picture(160, 90);
        QTest::newRow("24-bit") << picture(160, 90, QImage::Format_RGB888);
        QTest::newRow("8-bit") << mask8(160, 90, 3);
        QTest::newRow("1-bit") << picture(160, 90, QImage::Format_Mono);
    }

    void recognizeBitmapSendsJpeg()
    {
        QFETCH(QImage, image);
        FacadeProbe &facade = started();
        facade.RecognizeBitmap(image);
        // The sent bytes equal EncodeJpeg's output, and a reader sees a 160 x 90 JPEG.
        QCOMPARE(state().lastEncoded, TOpenALPR::EncodeJpeg(image));
        QBuffer buffer(&state().lastEncoded);
        QImageReader reader(&buffer);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(160, 90));
    }

    // What the engine reads is what the window shows: a file's bytes only
    // when they decode to the shown picture, else the upright bitmap; the
    // default region is the shown picture's.
    void recognizePictureFromFile_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("fileBytes");
        // Only orientation 1 sends the file itself. Turned pictures send a re-encoded upright
        // bitmap.
        QTest::newRow("as stored") << 1 << true;
        QTest::newRow("half turn") << 3 << false;
        QTest::newRow("quarter clockwise") << 6 << false;
    }

    void recognizePictureFromFile()
    {
        QFETCH(int, orientation);
        QFETCH(bool, fileBytes);
        FacadeProbe &facade = started();
        // Stored as 64 x 32 and tagged, so for orientation 6 the shown picture is 32 x 64.
        const QByteArray file =
            picturetest::withOrientation(picturetest::encoded(picture(64, 32), "JPEG"), orientation);
        const EncodedPicture shown =
            loadEncodedPictureFile(writeFile(m_dir, QStringLiteral("turned.jpg"), file));
        facade.RecognizePicture(shown);
        const QSize size = shown.picture.size();
        // The region always spans the shown size, not the stored one.
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_recognize_encodedimage")),
                 QStringList{QStringLiteral("openalpr_recognize_encodedimage(%1,0,0,%2,%3)")
                                 .arg(state().lastEncoded.size())
                                 .arg(size.width())
                                 .arg(size.height())});
        QCOMPARE(state().lastEncoded == file, fileBytes);
        const QImage read = QImage::fromData(state().lastEncoded).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(read.size(), size);
        const QImage expected = shown.picture.convertToFormat(QImage::Format_RGB32);
        qint64 difference = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                difference += qAbs(qRed(read.pixel(x, y)) - qRed(expected.pixel(x, y)));
        // An average red difference below 16 per pixel allows JPEG loss but fails for a picture
        // left turned.
        QVERIFY2(difference / (size.width() * size.height()) < 16, qPrintable(QString::number(difference)));
    }

    // ---- responses ----

    void responses_data()
    {
        QTest::addColumn<bool>("null");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("plates");

        // Null means the engine returns no string at all, so nothing is freed.
        QTest::newRow("null") << true << QByteArray() << 0;
        QTest::newRow("empty text") << false << QByteArray() << 0;
        QTest::newRow("no plates") << false << QByteArray(EngineDouble::answer({}).c_str()) << 0;
        QTest::newRow("two plates") << false
                                    << QByteArray(EngineDouble::answer({{"AAA1111"}, {"BBB2222"}}).c_str())
                                    << 2;
        QTest::newRow("other data type")
            << false << QByteArray(R"({"data_type":"heatmap","results":[]})") << 0;
    }

    void responses()
    {
        QFETCH(bool, null);
        QFETCH(QByteArray, response);
        QFETCH(int, plates);
        FacadeProbe &facade = started();
        // One queued answer per request, consumed by each of the three sources in turn.
        const std::optional<std::string> answer = null ? std::nullopt : std::optional(response.toStdString());
        for (Source source : {Source::File, Source::Bitmap, Source::Buffer}) {
            state().calls.clear();
            state().responses.push_back(answer);
            const auto result = recognize(facade, source, 32, 24, nullptr);
            QCOMPARE(result->Plates().size(), std::size_t(plates));
            // Every non-null answer is freed exactly once, even when it yields no plates.
            QCOMPARE(state().callsTo(QStringLiteral("openalpr_free_response_string")).size(), null ? 0 : 1);
            QVERIFY(answersFreed());
        }
    }

    void malformedResponseIsFreedAndRaises()
    {
        FacadeProbe &facade = started();
        // The JSON is cut off mid-value. Parsing must raise, but only after the string is freed.
        state().defaultResponse = std::string(R"({"data_type":"alpr_results","processing_time_ms":)");
        QVERIFY(!errorOf([&] { facade.RecognizeBitmap(picture(16, 16)); }).isEmpty());
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_free_response_string")).size(), 1);
        QVERIFY(answersFreed());
    }

    void parceJsonMatchesRecognition()
    {
        FacadeProbe &facade = started();
        EngineDouble::Plate first{"ABC1D23", 91.25, true, 10, 20, 120, 40};
        EngineDouble::Plate second{"XYZ9876", 70.5, false, 300, 200, 90, 30};
        // Two plates, so the check below also proves their order is kept.
        const std::string response = EngineDouble::answer({first, second}, 48.75);
        state().defaultResponse = response;
        const auto recognised = facade.RecognizeBitmap(picture(640, 480));
        const auto parsed = TOpenALPR::parceJSON(QString::fromStdString(response));
        QCOMPARE(parsed->Plates().size(), std::size_t(2));
        QCOMPARE(parsed->Plates()[1]->Plate, QStringLiteral("XYZ9876"));
        // Parsing the same text directly must give exactly what recognition gives.
        comparePlates(*recognised, *parsed);
    }

    // ---- detection mask ----

    void setMaskHandsThePixels_data()
    {
        QTest::addColumn<QImage>("mask");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("bytes");
        // The engine gets bytes per pixel, width, height: 3, 1 and 4 bytes per pixel give 15000,
        // 5000 and 20000 bytes.
        QTest::newRow("24-bit") << picture(100, 50, QImage::Format_RGB888)
                                << QStringLiteral("openalpr_set_mask(3,100,50)") << 15000;
        QTest::newRow("8-bit") << mask8(100, 50, 0) << QStringLiteral("openalpr_set_mask(1,100,50)") << 5000;
        QTest::newRow("32-bit") << picture(100, 50) << QStringLiteral("openalpr_set_mask(4,100,50)") << 20000;
    }

    void setMaskHandsThePixels()
    {
        QFETCH(QImage, mask);
        QFETCH(QString, call);
        QFETCH(int, bytes);
        FacadeProbe &facade = started();
        facade.SetMask(mask);
        QCOMPARE(state().calls, QStringList{call});
        QCOMPARE(state().lastMask.size(), bytes);
        int bytesPerPixel = 0;
        // The bytes handed over are exactly BitmapToPixelData's output for the mask.
        QCOMPARE(state().lastMask, TOpenALPR::BitmapToPixelData(mask, bytesPerPixel));
        // The engine receives a pointer into the facade's own copy, so it stays valid after the
        // caller's image is gone.
        QCOMPARE(static_cast<const void *>(state().lastMaskPointer),
                 static_cast<const void *>(facade.FDetectionMask.constData()));
    }

    void setMaskRetainsItsCopy()
    {
        FacadeProbe &facade = started();
        const QByteArray firstBytes = indices(mask8(100, 50, 0));
        facade.SetMask(mask8(100, 50, 0));
        QCOMPARE(state().lastMask, firstBytes);

        const QByteArray secondBytes = indices(mask8(100, 50, 77));
        QVERIFY(secondBytes != firstBytes);
        // Replaces the stored copy; the pointer handed over now points to the new bytes.
        facade.SetMask(mask8(100, 50, 77)); // the bitmap is gone after the call
        const auto *pointer = reinterpret_cast<const char *>(state().lastMaskPointer);
        QCOMPARE(pointer, facade.FDetectionMask.constData());
        QCOMPARE(QByteArray(pointer, 5000), secondBytes);

        // A rejected or empty mask changes nothing: no call, same copy.
        state().calls.clear();
        // Unsupported formats raise, and the previous copy and pointer stay valid.
        QCOMPARE(errorOf([&] { facade.SetMask(QImage(100, 50, QImage::Format_Mono)); }),
                 QStringLiteral("Unsupported bitmap format"));
        QCOMPARE(errorOf([&] { facade.SetMask(QImage(100, 50, QImage::Format_RGB555)); }),
                 QStringLiteral("Unsupported bitmap format"));
        // A null image or one with zero width or height is ignored silently.
        facade.SetMask(QImage());
        facade.SetMask(QImage(0, 50, QImage::Format_Indexed8));
        facade.SetMask(QImage(100, 0, QImage::Format_RGB32));
        QVERIFY(state().calls.isEmpty());
        QCOMPARE(facade.FDetectionMask.constData(), pointer);
        QCOMPARE(QByteArray(pointer, 5000), secondBytes);
    }

    void setMaskFromFile()
    {
        FacadeProbe &facade = started();
        const QImage mask = mask8(40, 20, 9);
        // A PNG saved from an indexed mask must reach the engine as 1 byte per pixel holding the
        // original indices.
        facade.SetMask(writeFile(m_dir, QStringLiteral("mask.png"), png(mask)));
        QCOMPARE(state().calls, QStringList{QStringLiteral("openalpr_set_mask(1,40,20)")});
        QCOMPARE(state().lastMask, indices(mask));

        state().calls.clear();
        const QByteArray kept = facade.FDetectionMask;
        // A missing file and a broken PNG both raise, without an engine call and without touching
        // the kept mask.
        QVERIFY(!errorOf([&] { facade.SetMask(m_dir.filePath(QStringLiteral("absent.png"))); }).isEmpty());
        QVERIFY(!errorOf([&] {
                     facade.SetMask(writeFile(m_dir, QStringLiteral("broken.png"), "\x89PNG broken"));
                 }).isEmpty());
        QVERIFY(state().calls.isEmpty());
        QCOMPARE(facade.FDetectionMask, kept);
    }

    void destructionEndsTheEngineBeforeTheMask()
    {
        FacadeProbe &facade = started();
        facade.SetMask(mask8(10, 10, 1));
        state().calls.clear();
        const int unloads = state().libraryUnloads;
        m_facade.reset();
        // Destruction makes exactly one engine call, cleanup, and unloads the library once.
        QCOMPARE(state().calls, QStringList{QStringLiteral("openalpr_cleanup()")});
        QCOMPARE(state().libraryUnloads, unloads + 1);
    }
};

QTEST_GUILESS_MAIN(RecognitionTest)
#include "tst_recognition.moc"
