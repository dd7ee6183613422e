// Binding the engine library, the engine's lifecycle, the configuration scan
// and the setters, against the engine double.

#include "FacadeFixture.h"

#include <QDir>
#include <QFile>

using EngineDouble::state;

namespace
{

// The exact message Initialize raises when the engine library cannot be bound. It is compared
// whole.
const QString kUnableToLoad =
    QStringLiteral("No se pudo cargar el motor de reconocimiento de chapas. Vuelva a instalar Morvask OCR.");

// Skips the test unless the loader searches the named engine folder.
#define REQUIRE_VARIANT(variant)                                                                             \
    do {                                                                                                     \
        if (engineVariant() != QLatin1String(variant))                                                       \
            QSKIP("runs where the loader searches the " variant " engine folder");                           \
    } while (false)

} // namespace

// Runs once for each ENGINE_DOUBLE_VARIANT setting, and REQUIRE_VARIANT skips the tests meant for
// another setting. init resets the double and the process-wide detection sizes before each test.
class BindingTest : public QObject
{
    Q_OBJECT

private:
    // Holds engine.conf and the pictures. config truncates and rewrites the same engine.conf on
    // every call.
    QTemporaryDir m_dir;

    QString config(const QByteArray &content)
    {
        return writeFile(m_dir, QStringLiteral("engine.conf"), content);
    }

private slots:
    void init()
    {
        EngineDouble::reset();
        resetDetectionSizes();
    }

    // ---- binding failures: run with the incomplete double and with none ----

    void bindingFailure()
    {
        // Only the incomplete and no-engine runs get past this point. present tells them apart,
        // because only an incomplete library is actually mapped.
        if (engineVariant() == QLatin1String("complete"))
            QSKIP("runs where the loader finds an incomplete engine or none");
        const bool present = engineVariant() == QLatin1String("incomplete");
        // Load and unload counts are checked against these starting values, not against zero.
        const int loads = state().libraryLoads;
        const int unloads = state().libraryUnloads;
        {
            FacadeProbe facade;
            QCOMPARE(errorOf([&] { facade.Initialize(QStringLiteral("br"), QString(), QString()); }),
                     kUnableToLoad);
            // A failed binding keeps neither a handle nor an instance, so destroying the facade at
            // the end of the block calls no entry point (checked at 783).
            QCOMPARE(facade.FLibOpenALPR, nullptr);
            QCOMPARE(facade.FOpenALPRInstance, nullptr);
            QVERIFY(!facade.IsLoaded());
            // The library was mapped and released again; no entry point ran.
            QCOMPARE(state().libraryLoads, loads + (present ? 1 : 0));
            QCOMPARE(state().libraryUnloads, unloads + (present ? 1 : 0));
            QVERIFY(state().calls.isEmpty());

            // A second Initialize tries the whole binding again.
            QCOMPARE(errorOf([&] { facade.Initialize(QStringLiteral("br"), QString(), QString()); }),
                     kUnableToLoad);
            // With present, this is a second load, so each failed Initialize maps the library and
            // releases it again by itself. With no engine, the count stays unchanged.
            QCOMPARE(state().libraryLoads, loads + (present ? 2 : 0));
            QCOMPARE(facade.FLibOpenALPR, nullptr);
        }
        // Destroying the facade releases nothing more: unloads stay at two in the incomplete run.
        QCOMPARE(state().libraryUnloads, unloads + (present ? 2 : 0));
        QVERIFY(state().calls.isEmpty());
    }

    // The loader's folder first holds no engine, then an incomplete one, then
    // the complete one: the same facade binds once the library is whole.
    void rebindingAfterFailure()
    {
        // In the swap run the loader's folder arrives in LD_LIBRARY_PATH, and the test replaces
        // the engine file in it.
        REQUIRE_VARIANT("swap");
#ifdef Q_OS_WIN
        QSKIP("the folder is handed over as LD_LIBRARY_PATH, which Windows programs do not see");
#endif
        const QString folder = qEnvironmentVariable("LD_LIBRARY_PATH");
        // Never a folder the build made for the doubles.
        QVERIFY2(folder.endsWith(QLatin1String("/swap-engine")), qPrintable(folder));
        QVERIFY(QDir(folder).exists());
        const QString target = QDir(folder).filePath(TOpenALPR::LibraryName());
        // The result is ignored; the folder only has to hold no engine before the first attempt.
        QFile::remove(target);

        FacadeProbe facade;
        QCOMPARE(errorOf([&] { facade.Initialize(QStringLiteral("br"), QString(), QString()); }),
                 kUnableToLoad);

        QVERIFY(QFile::copy(QStringLiteral(ENGINE_DOUBLE_INCOMPLETE_FILE), target));
        QCOMPARE(errorOf([&] { facade.Initialize(QStringLiteral("br"), QString(), QString()); }),
                 kUnableToLoad);
        // The incomplete library is not kept, so the next Initialize loads the library again.
        QCOMPARE(facade.FLibOpenALPR, nullptr);

        QVERIFY(QFile::remove(target));
        QVERIFY(QFile::copy(QStringLiteral(ENGINE_DOUBLE_COMPLETE_FILE), target));
        // The same facade succeeds on its third attempt. openalpr_init runs only once, because the
        // earlier attempts never got that far.
        QVERIFY(facade.Initialize(QStringLiteral("br"), QString(), QString()));
        QVERIFY(facade.IsLoaded());
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_init")).size(), 1);
    }

    // ---- lifecycle with the complete double ----

    void destroyWithoutInitialize()
    {
        REQUIRE_VARIANT("complete");
        const int loads = state().libraryLoads;
        const int unloads = state().libraryUnloads;
        {
            // A facade that is never initialised loads nothing and calls nothing, not even when it
            // is destroyed.
            TOpenALPR facade;
        }
        QVERIFY(state().calls.isEmpty());
        QCOMPARE(state().libraryLoads, loads);
        QCOMPARE(state().libraryUnloads, unloads);
    }

    void initializeAndDestroy_data()
    {
        QTest::addColumn<int>("loaded");
        // loaded sets what the double reports for its data; the return value of Initialize and
        // IsLoaded both follow it.
        QTest::newRow("engine data loaded") << 1;
        QTest::newRow("engine data not loaded") << 0;
    }

    void initializeAndDestroy()
    {
        REQUIRE_VARIANT("complete");
        QFETCH(int, loaded);
        state().loaded = loaded;
        const int loads = state().libraryLoads;
        const int unloads = state().libraryUnloads;
        {
            FacadeProbe facade;
            // The three texts reach openalpr_init in order, joined by bars, with the non-ASCII
            // folder name unchanged.
            QCOMPARE(facade.Initialize(QStringLiteral("br"), QStringLiteral("/etc/alpr/motor.conf"),
                                       QStringLiteral("/dados/região")),
                     loaded != 0);
            QCOMPARE(state().calls.first(),
                     QStringLiteral("openalpr_init(br|/etc/alpr/motor.conf|/dados/região)"));
            QCOMPARE(state().libraryLoads, loads + 1);
            // The instance stays also when its data did not load.
            QVERIFY(facade.FOpenALPRInstance != nullptr);
            QCOMPARE(state().instances.size(), std::size_t(1));
            QCOMPARE(facade.IsLoaded(), loaded != 0);
            // The record is cleared so that the check after the block sees only what destruction
            // does: one openalpr_cleanup, no bad frees and one unload.
            state().calls.clear();
        }
        QCOMPARE(state().calls, QStringList{QStringLiteral("openalpr_cleanup()")});
        QVERIFY(state().instances.empty());
        QCOMPARE(state().badFrees, 0);
        QCOMPARE(state().libraryUnloads, unloads + 1);
    }

    void emptyTextsReachTheEngineAsEmptyStrings()
    {
        REQUIRE_VARIANT("complete");
        TOpenALPR facade;
        // A null QString and an empty literal both arrive as empty strings, which shows as nothing
        // between the bars in the record.
        facade.Initialize(QString(), QStringLiteral(""), QString());
        facade.SetCountry(QString());
        facade.SetPrewarp(QString());
        facade.SetDefaultRegion(QStringLiteral(""));
        QStringList calls = state().calls;
        // openalpr_is_loaded calls are dropped from the record, because only the texts passed on
        // are compared here.
        calls.removeAll(QStringLiteral("openalpr_is_loaded()"));
        QCOMPARE(calls, (QStringList{
                            QStringLiteral("openalpr_init(||)"),
                            QStringLiteral("openalpr_set_country()"),
                            QStringLiteral("openalpr_set_prewarp()"),
                            QStringLiteral("openalpr_set_default_region()"),
                        }));
    }

    void secondInitializeKeepsTheFirstInstance()
    {
        REQUIRE_VARIANT("complete");
        FacadeProbe facade;
        QVERIFY(facade.Initialize(QStringLiteral("br"), QString(), QString()));
        void *const first = facade.FOpenALPRInstance;
        // A second Initialize raises, keeps the first instance pointer and makes no second
        // openalpr_init.
        QCOMPARE(errorOf([&] { facade.Initialize(QStringLiteral("us"), QString(), QString()); }),
                 QStringLiteral("TOpenALPR is already initialized"));
        QCOMPARE(facade.FOpenALPRInstance, first);
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_init")).size(), 1);
        QCOMPARE(state().instances.size(), std::size_t(1));
        QVERIFY(facade.IsLoaded());
    }

    void initReturningNullThenAgain()
    {
        REQUIRE_VARIANT("complete");
        // The file names both sizes, so the second Initialize can show that the scan runs once an
        // instance exists.
        const QString conf = config("max_detection_input_width = 1920\nmax_detection_input_height = 1080\n");
        state().initReturnsNull = true;
        const int loads = state().libraryLoads;
        FacadeProbe facade;
        // initReturnsNull makes openalpr_init give no instance. Initialize then returns false, but
        // the library stays bound.
        QVERIFY(!facade.Initialize(QStringLiteral("br"), conf, QString()));
        QVERIFY(!facade.IsLoaded());
        QVERIFY(facade.FLibOpenALPR != nullptr);
        // No scan without an instance.
        QCOMPARE(MAX_DETECTION_INPUT_WIDTH, 1280);
        QCOMPARE(MAX_DETECTION_INPUT_HEIGHT, 720);
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_is_loaded")).size(), 0);

        state().initReturnsNull = false;
        QVERIFY(facade.Initialize(QStringLiteral("br"), conf, QString()));
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_init")).size(), 2);
        // The second attempt reuses the bound library: openalpr_init runs twice, but the library
        // loads once.
        QCOMPARE(state().libraryLoads, loads + 1);
        QCOMPARE(MAX_DETECTION_INPUT_WIDTH, 1920);
        QCOMPARE(MAX_DETECTION_INPUT_HEIGHT, 1080);
    }

    void twoFacadesShareTheLibrary()
    {
        REQUIRE_VARIANT("complete");
        const int loads = state().libraryLoads;
        const int unloads = state().libraryUnloads;
        // first lives on the heap so that it can be destroyed while second still lives.
        auto first = std::make_unique<FacadeProbe>();
        TOpenALPR second;
        QVERIFY(first->Initialize(QStringLiteral("br"), QString(), QString()));
        QVERIFY(second.Initialize(QStringLiteral("us"), QString(), QString()));
        QCOMPARE(state().instances.size(), std::size_t(2));
        // Destroying first does not unload the library that second also uses. Both facades share a
        // single load.
        first.reset();
        // The other facade's engine still answers.
        QCOMPARE(state().libraryUnloads, unloads);
        QVERIFY(second.IsLoaded());
        second.SetTopN(3);
        QCOMPARE(state().calls.last(), QStringLiteral("openalpr_set_topn(3)"));
        QCOMPARE(state().libraryLoads, loads + 1);
    }

    // ---- engine configuration scan ----

    void configurationScan_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<missing>": no file at all
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");

        // Rows that expect 1280 x 720 are the defaults from resetDetectionSizes, meaning the file
        // set nothing.
        QTest::newRow("both keys") << QByteArray("max_detection_input_width = 1920\n"
                                                 "max_detection_input_height = 1080\n")
                                   << 1920 << 1080;
        QTest::newRow("key in capitals") << QByteArray("MAX_DETECTION_INPUT_WIDTH = 800\n") << 800 << 720;
        QTest::newRow("blanks and tabs around the value")
            << QByteArray("max_detection_input_width =   1920  \r\n"
                          "max_detection_input_height =\t1080\t\r\n")
            << 1920 << 1080;
        QTest::newRow("among other keys") << QByteArray("[common]\nocr_img_size_percent = 1.33\n"
                                                        "max_detection_input_height = 480\n"
                                                        "max_detection_input_width = 640\n")
                                          << 640 << 480;
        QTest::newRow("signed value") << QByteArray("max_detection_input_width = +1600\n") << 1600 << 720;
        // A key needs a blank before the equals sign; written as max_detection_input_width= it
        // leaves both defaults.
        QTest::newRow("no blank before the equals sign")
            << QByteArray("max_detection_input_width= 1920\nmax_detection_input_height=1080\n") << 1280
            << 720;
        // The key must start the line; after a semicolon it is ignored.
        QTest::newRow("key not at the line start")
            << QByteArray("; max_detection_input_width = 1920\n") << 1280 << 720;
        QTest::newRow("neither key") << QByteArray("detection_iteration_increase = 1.1\n") << 1280 << 720;
        QTest::newRow("empty file") << QByteArray() << 1280 << 720;
        QTest::newRow("missing file") << QByteArray("<missing>") << 1280 << 720;
        // A width that does not parse ends the scan, so the valid height after it is not applied
        // either.
        QTest::newRow("bad width stops the height") << QByteArray("max_detection_input_width = wide\n"
                                                                  "max_detection_input_height = 1080\n")
                                                    << 1280 << 720;
        // 4294967296 is 2^32, one past the largest 32-bit unsigned value, and it counts as a bad
        // width.
        QTest::newRow("width beyond 32 bits stops the height")
            << QByteArray("max_detection_input_width = 4294967296\nmax_detection_input_height = 1080\n")
            << 1280 << 720;
        // The width is read before the height, so a bad height leaves 1920 in place.
        QTest::newRow("bad height keeps the width") << QByteArray("max_detection_input_width = 1920\n"
                                                                  "max_detection_input_height = 10 80\n")
                                                    << 1920 << 720;
        // Of several lines with the key, the first in case-insensitive text
        // order wins, not the first in the file.
        QTest::newRow("first in text order") << QByteArray("max_detection_input_width = 900\n"
                                                           "MAX_DETECTION_INPUT_WIDTH = 1000\n")
                                             << 1000 << 720;
        // A UTF-8 byte order mark before the first line does not stop the key from counting as
        // being at the line start.
        QTest::newRow("byte order mark before the first key")
            << QByteArray("\xEF\xBB\xBFmax_detection_input_width = 1024\n") << 1024 << 720;
    }

    void configurationScan()
    {
        REQUIRE_VARIANT("complete");
        QFETCH(QByteArray, content);
        QFETCH(int, width);
        QFETCH(int, height);
        // The "<missing>" marker gives a path in the folder that is never written.
        const QString file =
            content == "<missing>" ? m_dir.filePath(QStringLiteral("absent.conf")) : config(content);
        TOpenALPR facade;
        // The scan never changes what Initialize returns.
        QVERIFY(facade.Initialize(QStringLiteral("br"), file, QString()));
        QCOMPARE(MAX_DETECTION_INPUT_WIDTH, width);
        QCOMPARE(MAX_DETECTION_INPUT_HEIGHT, height);
    }

    void detectionSizesAreShared()
    {
        REQUIRE_VARIANT("complete");
        TOpenALPR first;
        first.Initialize(QStringLiteral("br"),
                         config("max_detection_input_width = 1920\nmax_detection_input_height = 1080\n"),
                         QString());
        TOpenALPR second;
        // This file names neither key, so the sizes stay at the first facade's 1920 x 1080. They
        // are globals, not per facade.
        second.Initialize(QStringLiteral("br"), config("[common]\n"), QString());
        QCOMPARE(MAX_DETECTION_INPUT_WIDTH, 1920);
        QCOMPARE(MAX_DETECTION_INPUT_HEIGHT, 1080);
        // The second facade's files get the first one's detection size.
        second.RecognizeFile(writeFile(m_dir, QStringLiteral("picture.jpg"), "not a picture"));
        QCOMPARE(state().callsTo(QStringLiteral("openalpr_recognize_encodedimage")),
                 QStringList{QStringLiteral("openalpr_recognize_encodedimage(13,0,0,1920,1080)")});
    }

    // ---- setters ----

    void settersWithoutInstance()
    {
        REQUIRE_VARIANT("complete");
        const int loads = state().libraryLoads;
        // initReturnsNull leaves bound with a library but no instance, while fresh has neither.
        state().initReturnsNull = true;
        TOpenALPR bound; // library bound, no instance
        bound.Initialize(QStringLiteral("br"), QString(), QString());
        // The record is cleared after Initialize, so it holds only the setters' calls, and for
        // either facade there must be none.
        state().calls.clear();
        TOpenALPR fresh;
        for (TOpenALPR *facade : {&fresh, &bound}) {
            facade->SetTopN(5);
            facade->SetDetectRegion(true);
            facade->SetDefaultRegion(QStringLiteral("pr"));
            facade->SetPrewarp(QStringLiteral("planar,1,2"));
            facade->SetCountry(QStringLiteral("eu"));
            QVERIFY(!facade->IsLoaded());
        }
        QVERIFY(state().calls.isEmpty());
        // Only bound's Initialize loaded the library; fresh's setters did not load it.
        QCOMPARE(state().libraryLoads, loads + 1);
    }

    void settersReachTheEngine()
    {
        REQUIRE_VARIANT("complete");
        TOpenALPR facade;
        facade.Initialize(QStringLiteral("br"), QString(), QString());
        state().calls.clear();
        // Each setter makes exactly one engine call, in order. A bool reaches the engine as 1 or
        // 0, and text, including non-ASCII such as São Paulo, arrives unchanged.
        facade.SetTopN(7);
        facade.SetDetectRegion(true);
        facade.SetDetectRegion(false);
        facade.SetDefaultRegion(QStringLiteral("sp"));
        facade.SetPrewarp(QStringLiteral("planar,1280,720,0.5,-0.2,0,1,1,0,0"));
        facade.SetCountry(QStringLiteral("São Paulo"));
        QCOMPARE(state().calls,
                 (QStringList{
                     QStringLiteral("openalpr_set_topn(7)"),
                     QStringLiteral("openalpr_set_detect_region(1)"),
                     QStringLiteral("openalpr_set_detect_region(0)"),
                     QStringLiteral("openalpr_set_default_region(sp)"),
                     QStringLiteral("openalpr_set_prewarp(planar,1280,720,0.5,-0.2,0,1,1,0,0)"),
                     QStringLiteral("openalpr_set_country(São Paulo)"),
                 }));
    }
};

// The GUI-less main creates only a QCoreApplication, because these tests open no window.
QTEST_GUILESS_MAIN(BindingTest)
#include "tst_binding.moc"
