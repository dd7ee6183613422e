// The plug-in's engine facade bound to the built-in engine by library name,
// as the capture window uses it: the answer must read back through the
// facade's response reader with the plate, its format match and outline.

#include "EngineFixture.h"
#include "openalpr/openalpr.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// A copy of the engine library with its configuration and data, as
// installed into another folder; false when a file could not be copied.
bool copyEngine(const QString &to)
{
    const QDir from(QString::fromStdString(EngineApi::folder()));
    const QString library = QFileInfo(QStringLiteral(ENGINE_LIBRARY)).fileName();
    bool copied = QDir().mkpath(to) && QFile::copy(from.filePath(library), QDir(to).filePath(library)) &&
                  QFile::copy(from.filePath(QStringLiteral("openalpr.conf")),
                              QDir(to).filePath(QStringLiteral("openalpr.conf")));
    QDirIterator data(from.filePath(QStringLiteral("runtime_data")), QDir::Files,
                      QDirIterator::Subdirectories);
    while (copied && data.hasNext()) {
        const QString file = data.next();
        const QString target = QDir(to).filePath(from.relativeFilePath(file));
        copied = QDir().mkpath(QFileInfo(target).absolutePath()) && QFile::copy(file, target);
    }
    return copied;
}

} // namespace

class EngineThroughFacade : public QObject
{
    Q_OBJECT

private slots:
    void readsARenderedPlate_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("plate");
        QTest::newRow("py, the default country") << QStringLiteral("PY") << QStringLiteral("BCD365");
        QTest::newRow("py mercosur") << QStringLiteral("PY") << QStringLiteral("AAEK382");
        QTest::newRow("br") << QStringLiteral("br") << QStringLiteral("KXR4728");
    }
    void readsARenderedPlate()
    {
        QFETCH(QString, country);
        QFETCH(QString, plate);
        const QString folder = QString::fromStdString(EngineApi::folder());
        TOpenALPR facade;
        QVERIFY(facade.Initialize(country, folder + QStringLiteral("/openalpr.conf"),
                                  folder + QStringLiteral("/runtime_data")));
        QVERIFY(facade.IsLoaded());
        const RenderedPlate r = renderPlate(plate);
        const auto result = facade.RecognizeBitmap(r.picture);
        QVERIFY(result);
        QVERIFY(!result->Plates().empty());
        const TOpenALPRPlate &best = *result->Plates().front();
        QCOMPARE(best.Plate, plate);
        QVERIFY(best.MatchesTemplate);
        QVERIFY(best.Confidence > 50 && best.Confidence <= 100);
        QVERIFY(!best.Candidates().empty());
        QCOMPARE(best.Candidates().front()->Plate(), plate);
        const QRect outline(best.Coordinates[0], best.Coordinates[2]);
        QVERIFY(outline.intersects(r.plate));
    }

    // Paths reach the engine as UTF-8: a folder named in any language holds
    // the configuration, the data and the library itself (whose data is
    // found beside it when no path is given).
    void readsFromAFolderNamedInAnyLanguage()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString folder = base.filePath(QStringLiteral("Matrículas Ñandú 車牌"));
        QVERIFY(copyEngine(folder));

        TOpenALPR facade;
        QVERIFY(facade.Initialize(QStringLiteral("br"), folder + QStringLiteral("/openalpr.conf"),
                                  folder + QStringLiteral("/runtime_data")));
        QVERIFY(facade.IsLoaded());
        const auto result = facade.RecognizeBitmap(renderPlate(QStringLiteral("KXR4728")).picture);
        QVERIFY(result && !result->Plates().empty());
        QCOMPARE(result->Plates().front()->Plate, QStringLiteral("KXR4728"));

        const QString library = QDir(folder).filePath(QFileInfo(QStringLiteral(ENGINE_LIBRARY)).fileName());
        const EngineLibrary copy(library.toStdString());
        QVERIFY2(copy.isBound(), copy.error().c_str());
        void *engine = copy.init("br", "", "");
        QVERIFY(engine != nullptr);
        QVERIFY(copy.isLoaded(engine));
        copy.cleanup(engine);
    }
};

QTEST_MAIN(EngineThroughFacade)
#include "tst_facade.moc"
