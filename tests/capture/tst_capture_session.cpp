// The reading workflow without any widget: what the host would receive after
// each sequence of events, with the engine double answering.

#include "capture/CaptureSession.h"
#include "EngineDoubleControl.h"
#include "openalpr/openalpr.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace
{

struct Scratch {
    QTemporaryDir dir;
    Settings settings = Settings::defaults();

    Scratch()
    {
        settings.country = QStringLiteral("py");
        settings.configFile = dir.filePath(QStringLiteral("openalpr.conf"));
        settings.runtimeDir = dir.filePath(QStringLiteral("runtime_data"));
        settings.threshold = QStringLiteral("86");
        settings.pictureFolder = dir.filePath(QStringLiteral("pictures"));
        QDir(dir.path()).mkpath(QStringLiteral("pictures"));
    }

    QStringList saved() const { return QDir(settings.pictureFolder).entryList(QDir::Files, QDir::Name); }
};

EncodedPicture picture(QSize size = QSize(400, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 90));
    return {image, QByteArray()};
}

void script(const std::vector<EngineDouble::Plate> &plates)
{
    EngineDouble::state().responses.push_back(EngineDouble::answer(plates));
}

EngineDouble::Plate plate(const char *text, double confidence, bool matches)
{
    return {text, confidence, matches, 100, 100, 120, 30};
}

// A plate read on a new picture and its evidence saved.
bool readAndSave(CaptureSession &session)
{
    if (!session.startEngine())
        return false;
    session.setPicture(picture());
    script({plate("ABC123", 90, true)});
    session.read();
    session.saveEvidence();
    return !session.processedFileName().isEmpty();
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

using Plates = std::vector<EngineDouble::Plate>;
Q_DECLARE_METATYPE(Plates)
Q_DECLARE_METATYPE(CaptureSession::Verdict)

class TestCaptureSession : public QObject
{
    Q_OBJECT

private slots:
    void init() { EngineDouble::reset(); }
    void readSaveConfirm_data();
    void readSaveConfirm();
    void evidenceNotSaved();
    void newPictureForgetsTheReading();
    void cancelAfterConfirm();
};

// Read, save, confirm what the operator leaves in the field: the verdict,
// and what reaches the host and the picture folder.
void TestCaptureSession::readSaveConfirm_data()
{
    QTest::addColumn<Plates>("plates");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<CaptureSession::Verdict>("verdict");
    QTest::addColumn<QString>("hostPlate");
    QTest::addColumn<double>("hostConfidence");

    using V = CaptureSession::Verdict;
    QTest::newRow("trusted, confirmed as read") << Plates{plate("ABC123", 90, true)} << "86"
                                                << "ABC-123" << V::Trusted << "ABC-123" << 90.0;
    QTest::newRow("below the threshold") << Plates{plate("ABC123", 85.5, true)} << "86"
                                         << "ABC-123" << V::Doubtful << "ABC-123" << 85.5;
    QTest::newRow("no format: doubtful at any confidence") << Plates{plate("ABC123", 99, false)} << "86"
                                                           << "ABC-123" << V::Doubtful << "ABC-123" << 99.0;
    QTest::newRow("format first, then confidence")
        << Plates{plate("XY99", 99, false), plate("ABC123", 90, true)} << "86"
        << "ABC-123" << V::Trusted << "ABC-123" << 90.0;
    QTest::newRow("corrected: the typed plate, the engine's confidence")
        << Plates{plate("ABC123", 90, true)} << "86"
        << "ABD-123" << V::Trusted << "ABD-123" << 90.0;
    QTest::newRow("threshold no number: doubtful, nothing lost")
        << Plates{plate("ABC123", 99, true)} << "mucho"
        << "ABC-123" << V::Doubtful << "ABC-123" << 99.0;
    QTest::newRow("nothing found: the typed plate, no confidence")
        << Plates{} << "86"
        << "ABCD-123" << V::None << "ABCD-123" << 0.0;
}

void TestCaptureSession::readSaveConfirm()
{
    QFETCH(Plates, plates);
    QFETCH(QString, threshold);
    QFETCH(QString, typed);
    QFETCH(CaptureSession::Verdict, verdict);
    QFETCH(QString, hostPlate);
    QFETCH(double, hostConfidence);

    Scratch scratch;
    scratch.settings.threshold = threshold;
    CaptureSession session(scratch.settings);
    QVERIFY(session.startEngine());
    session.setPicture(picture());
    QVERIFY(!session.canConfirm(typed));
    script(plates);
    session.read();
    QCOMPARE(session.verdict(), verdict);
    QCOMPARE(session.verdictProblem().isEmpty(), threshold != QStringLiteral("mucho"));
    if (session.found()) {
        // Confirm waits for the evidence.
        QVERIFY(!session.canConfirm(typed));
        session.saveEvidence();
        QCOMPARE(scratch.saved(), QStringList{nameOf(session.processedFileName())});
    }
    QVERIFY(!session.canConfirm(QString()));
    QVERIFY(session.canConfirm(typed));
    session.confirm(typed);

    QVERIFY(session.isConfirmed());
    QCOMPARE(session.processedPlate(), hostPlate);
    QCOMPARE(session.processedConfidence(), double(float(hostConfidence)));
    // One picture, named after what the host received.
    QCOMPARE(scratch.saved(), QStringList{nameOf(session.processedFileName())});
    QVERIFY2(nameOf(session.processedFileName()).startsWith(hostPlate + u'_'),
             qPrintable(session.processedFileName()));
    QCOMPARE(QImage(session.processedFileName()).size(), QSize(400, 300));
    // Nothing more to confirm for this picture.
    QVERIFY(!session.canConfirm(typed));
}

// The folder is gone: the reading stays shown, but is not confirmed without
// its evidence; the attempted file is named.
void TestCaptureSession::evidenceNotSaved()
{
    Scratch scratch;
    scratch.settings.pictureFolder = scratch.dir.filePath(QStringLiteral("missing/deeper"));
    CaptureSession session(scratch.settings);
    QVERIFY(session.startEngine());
    session.setPicture(picture());
    script({plate("ABC123", 90, true)});
    session.read();
    QVERIFY_THROWS_EXCEPTION(std::exception, session.saveEvidence());
    QVERIFY(session.found());
    QCOMPARE(session.processedPlate(), QStringLiteral("ABC-123"));
    QVERIFY(session.processedFileName().startsWith(QDir::toNativeSeparators(scratch.settings.pictureFolder)));
    QVERIFY(!QFileInfo::exists(session.processedFileName()));
    QVERIFY(!session.canConfirm(QStringLiteral("ABC-123")));
}

// A new picture is another vehicle: nothing to confirm until it is read;
// what the host would receive stays the last reading's until then.
void TestCaptureSession::newPictureForgetsTheReading()
{
    Scratch scratch;
    CaptureSession session(scratch.settings);
    QVERIFY(readAndSave(session));
    session.setPicture(picture(QSize(200, 100)));
    QVERIFY(!session.found());
    QVERIFY(session.evidence().isNull());
    QVERIFY(!session.canConfirm(QStringLiteral("ABC-123")));
    QCOMPARE(session.processedPlate(), QStringLiteral("ABC-123"));
}

// A later run that is cancelled hands nothing over.
void TestCaptureSession::cancelAfterConfirm()
{
    Scratch scratch;
    CaptureSession session(scratch.settings);
    QVERIFY(readAndSave(session));
    session.confirm(QStringLiteral("ABC-123"));
    QVERIFY(session.isConfirmed());
    session.cancel();
    QVERIFY(!session.isConfirmed());
}

// Drawing the evidence needs fonts, so a GUI application, but no widget.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestCaptureSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture_session.moc"
