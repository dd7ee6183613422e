// The plug-in's engine facade bound to the built-in engine by library name,
// as the capture window uses it: the answer must read back through the
// facade's response reader with the plate, its format match and outline.

#include "EngineFixture.h"
#include "openalpr/openalpr.h"

#include <QDir>
#include <QTest>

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
};

QTEST_MAIN(EngineThroughFacade)
#include "tst_facade.moc"
