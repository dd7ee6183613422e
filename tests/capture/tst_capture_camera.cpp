// The capture window's camera snapshot (Ctrl+P and automatic processing at
// showing) against a scripted loopback camera that records every request.

#include "camera/CameraTestData.h"
#include "camera/ScriptedHttpServer.h"
#include "capture/CameraWait.h"
#include "capture/ImageView.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace
{

const QByteArray kRealm = "Login to 4L0A2B3PAZ";
const QByteArray kNonce = "d2d0e3f6a5b1c4";
const QByteArray kOpaque = "5ccc069c403ebaf9f0171e9517f40e41";
const QByteArray kUser = "admin";
const QByteArray kPass = "secret";
// The address template holds the word "channel", which the channel value
// replaces: CHANNEL=2 gives the query "2=1".
const QString kPattern = QStringLiteral("http://{host}:{port}/cgi-bin/snapshot.cgi?channel=1&subtype=0");
const QByteArray kTarget = "/cgi-bin/snapshot.cgi?2=1&subtype=0";

const QByteArray kChallenge = "WWW-Authenticate: Digest realm=\"" + kRealm + "\", qop=\"auth\", nonce=\"" +
                              kNonce + "\", opaque=\"" + kOpaque + "\"";

// A digest camera: challenges a request without credentials and answers one
// with them with the given body.
ScriptedHttpServer::Script digestCamera(const QByteArray &body)
{
    return [body](const RecordedRequest &request, int) {
        if (!request.hasHeader("Authorization"))
            return ScriptedResponse::answer(401, "Unauthorized", {kChallenge});
        return ScriptedResponse::answer(200, "OK", {"Content-Type: image/jpeg"}, body);
    };
}

// A camera that turns every request down.
ScriptedHttpServer::Script lockedCamera()
{
    return [](const RecordedRequest &, int) {
        return ScriptedResponse::answer(401, "Unauthorized", {kChallenge}, "locked");
    };
}

// A loopback port that refuses connections: listened on, then closed.
quint16 refusedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot listen on loopback");
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// The parameters of an Authorization header, unquoted; quoted ones listed.
struct AuthFields {
    QByteArray scheme;
    QMap<QByteArray, QByteArray> values;
    QList<QByteArray> quoted;
};

AuthFields parseAuthorization(const QByteArray &header)
{
    AuthFields fields;
    const int space = header.indexOf(' ');
    fields.scheme = header.left(space);
    static const QRegularExpression param(QStringLiteral("(\\w+)=(?:\"((?:[^\"\\\\]|\\\\.)*)\"|([^,\\s]*))"));
    auto it = param.globalMatch(QString::fromUtf8(header.mid(space + 1)));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QByteArray name = match.captured(1).toUtf8();
        const bool quoted = match.capturedStart(2) >= 0;
        fields.values[name] = (quoted ? match.captured(2) : match.captured(3)).toUtf8();
        if (quoted)
            fields.quoted << name;
    }
    return fields;
}

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The digest response for qop "auth", computed here from the settings.
QByteArray expectedResponse(const QByteArray &method, const QByteArray &uri, const QByteArray &nc,
                            const QByteArray &cnonce)
{
    const QByteArray ha1 = md5(kUser + ':' + kRealm + ':' + kPass);
    const QByteArray ha2 = md5(method + ':' + uri);
    return md5(ha1 + ':' + kNonce + ':' + nc + ':' + cnonce + ":auth:" + ha2);
}

QImage cameraPicture()
{
    return asRgb32(QImage::fromData(cameratest::jpegBytes(), "JPEG"));
}

// Runs the dialog modally with `during` acting as the operator. The
// operator's input waits while the window is busy (busy cursor: waiting on
// the camera in a local loop), so `during` waits for that too. A run still
// open after ten seconds ends with -1.
int runAsOperator(QDialog &dialog, const std::function<void()> &during)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&dialog] { dialog.done(-1); });
    watchdog.start(10000);
    std::function<void()> act;
    act = [&] {
        if (QApplication::overrideCursor() != nullptr) {
            QTimer::singleShot(10, &dialog, act);
            return;
        }
        QTRY_VERIFY(dialog.isVisible() && dialog.isActiveWindow());
        during();
    };
    QTimer::singleShot(0, &dialog, act);
    return dialog.exec();
}

// Runs `during` once the window waits on the camera (the wait's cancel
// button is up), from within that wait.
void whileWaiting(TOpenALPRImageForm &window, const std::function<void()> &during)
{
    auto *poll = new QTimer(&window);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, during] {
        if (!window.btnCancelaEspera->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        during();
    });
    poll->start();
}

// A camera that takes the request and never answers.
ScriptedHttpServer::Script silentCamera()
{
    return [](const RecordedRequest &, int) {
        return ScriptedResponse::hang();
    };
}

// A loopback port that takes no connection: its queue of connections waiting
// to be accepted is full, so a new one is never established.
class FullBacklog
{
public:
    FullBacklog()
    {
        m_server.setListenBacklogSize(0);
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on loopback");
        m_server.pauseAccepting();
        for (auto &socket : m_fillers)
            socket.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        QTest::qWait(100);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::array<QTcpSocket, 4> m_fillers;
};

// Shorter camera limits for one test.
class ShortTimeouts
{
public:
    ShortTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total)
    {
        CameraWait::setTimeouts(connect, total);
    }
    ~ShortTimeouts() { CameraWait::setTimeouts({}, {}); }
    ShortTimeouts(const ShortTimeouts &) = delete;
    ShortTimeouts &operator=(const ShortTimeouts &) = delete;
};

} // namespace

class TestCaptureCamera : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void snapshotAfterReading_data();
    void snapshotAfterReading();
    void failedSnapshot_data();
    void failedSnapshot();
    void noAuthenticationSendsNoCredentials_data();
    void noAuthenticationSendsNoCredentials();
    void automaticProcessing_data();
    void automaticProcessing();
    void closedWhileTakingPicture();
    void cancelledWait_data();
    void cancelledWait();
    void closedDuringWait_data();
    void closedDuringWait();
    void timeOut_data();
    void timeOut();

private:
    // Points the settings at the camera on this loopback port; a key given
    // no value is left out of the file.
    void setCamera(quint16 port, const QMap<QString, std::optional<QString>> &more = {});
    std::unique_ptr<TOpenALPRImageForm> shownWindow();
};

void TestCaptureCamera::setCamera(quint16 port, const QMap<QString, std::optional<QString>> &more)
{
    QMap<QString, std::optional<QString>> keys = {
        {QStringLiteral("HOST"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("PORT"), QString::number(port)},
        {QStringLiteral("CHANNEL"), QStringLiteral("2")},
        {QStringLiteral("HOST_PATTERN"), kPattern},
    };
    keys.insert(more);

    QFile file(m_s->scratch.settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const QRegularExpression line(QStringLiteral("^%1=.*\\n").arg(it.key()),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(text.contains(line), qPrintable(it.key()));
        text.replace(line, it.value() ? it.key() + u'=' + *it.value() + u'\n' : QString());
    }
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(text.toUtf8()) > 0);
    file.close();
}

std::unique_ptr<TOpenALPRImageForm> TestCaptureCamera::shownWindow()
{
    auto window = std::make_unique<TOpenALPRImageForm>(nullptr);
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    return window;
}

// Ctrl+P after a reading in digest mode: the camera's picture becomes the
// input and the view, the field is emptied and keeps its colour, Confirm
// stays enabled, the status line is emptied; nothing read so far changes.
// Each snapshot is challenged anew; the digest uses the request target and
// the METHOD text while the request line says GET.
void TestCaptureCamera::snapshotAfterReading_data()
{
    QTest::addColumn<double>("confidence");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("method");

    QTest::newRow("green, METHOD POST") << 95.0 << kGreen << "POST";
    QTest::newRow("red, METHOD GET") << 40.0 << kRed << "GET";
}

void TestCaptureCamera::snapshotAfterReading()
{
    QFETCH(double, confidence);
    QFETCH(QColor, colour);
    QFETCH(QString, method);

    ScriptedHttpServer camera(digestCamera(cameratest::jpegBytes()));
    setCamera(camera.port(),
              {{QStringLiteral("AUTHTYPE"), QStringLiteral("1")}, {QStringLiteral("METHOD"), method}});
    auto window = shownWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"), confidence)});
    window->actDetectPlate->trigger();
    QCOMPARE(window->maskPlaca->backgroundColor(), colour);
    QVERIFY(window->actConfirmar->isEnabled());
    QVERIFY(!window->statusText().isEmpty());
    const QString plateRead = window->processedPlate();
    const QString fileWritten = window->processedFileName();
    const QStringList saved = m_s->scratch.savedPictures();

    for (int snapshot = 0; snapshot < 2; ++snapshot) {
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
        QCOMPARE(asRgb32(window->inputImage()), cameraPicture());
        QCOMPARE(asRgb32(window->imgOutput->picture()), cameraPicture());
        QCOMPARE(window->maskPlaca->plateText(), kBlankPlate);
        QCOMPARE(window->maskPlaca->backgroundColor(), colour);
        // The earlier reading belongs to another vehicle: nothing to confirm.
        QVERIFY(!window->actConfirmar->isEnabled());
        QCOMPARE(window->statusText(), QString());
        QCOMPARE(window->processedPlate(), plateRead);
        QCOMPARE(window->processedFileName(), fileWritten);
        QCOMPARE(m_s->scratch.savedPictures(), saved);
    }

    // Two requests per snapshot: the first without credentials, the second
    // answering the challenge.
    const QList<RecordedRequest> &requests = camera.requests();
    QCOMPARE(requests.size(), 4);
    for (int i = 0; i < requests.size(); ++i) {
        const RecordedRequest &request = requests[i];
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, kTarget);
        QCOMPARE(request.header("Accept"), QByteArray("image/jpeg"));
        QCOMPARE(request.header("Content-Type"), QByteArray("*/*"));
        QCOMPARE(request.hasHeader("Authorization"), i % 2 == 1);
    }
    for (int i : {1, 3}) {
        const AuthFields auth = parseAuthorization(requests[i].header("Authorization"));
        QCOMPARE(auth.scheme, QByteArray("Digest"));
        QCOMPARE(auth.values.value("username"), kUser);
        QCOMPARE(auth.values.value("realm"), kRealm);
        QCOMPARE(auth.values.value("nonce"), kNonce);
        QCOMPARE(auth.values.value("uri"), kTarget);
        QCOMPARE(auth.values.value("opaque"), kOpaque);
        QCOMPARE(auth.values.value("qop"), QByteArray("auth"));
        QVERIFY(!auth.values.value("cnonce").isEmpty());
        // A new client per snapshot: the count starts again.
        QCOMPARE(auth.values.value("nc"), QByteArray("00000001"));
        for (const char *name : {"username", "realm", "nonce", "uri", "response", "cnonce", "opaque"})
            QVERIFY2(auth.quoted.contains(name), name);
        for (const char *name : {"qop", "nc"})
            QVERIFY2(!auth.quoted.contains(name), name);
        QCOMPARE(auth.values.value("response"),
                 expectedResponse(method.toUtf8(), kTarget, "00000001", auth.values.value("cnonce")));
    }
}

// Snapshots that fail: the operator is told what to do, the details name
// the address and the cause; the picture, view, field, status line and
// Confirm stay as they were, and the window goes on working.
void TestCaptureCamera::failedSnapshot_data()
{
    QTest::addColumn<QString>("camera");   // jpeg, png, empty, locked, refused
    QTest::addColumn<QString>("authType"); // "-": no AUTHTYPE in the file
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("text"); // how the operator's text starts
    QTest::addColumn<QString>("cause");

    const QString needsLogin = QStringLiteral("La cámara pide usuario y contraseña.");
    const QString noPicture = QStringLiteral("La cámara no envió una foto.");
    QTest::newRow("no authentication (0), camera asks for it") << "locked"
                                                               << "0" << 1 << needsLogin << "401";
    QTest::newRow("no AUTHTYPE, camera asks for it") << "locked"
                                                     << "-" << 1 << needsLogin << "401";
    QTest::newRow("AUTHTYPE 2 counts as none") << "locked"
                                               << "2" << 1 << needsLogin << "401";
    QTest::newRow("digest, credentials refused")
        << "locked"
        << "1" << 2 << QStringLiteral("La cámara rechazó el usuario o la contraseña.") << "401";
    QTest::newRow("PNG picture") << "png"
                                 << "1" << 2 << noPicture << "no es una foto JPEG";
    QTest::newRow("empty body") << "empty"
                                << "1" << 2 << noPicture << "vacía";
    QTest::newRow("JPEG cut short") << "cut"
                                    << "1" << 2 << QStringLiteral("La imagen está dañada o incompleta.")
                                    << "termina antes de su final";
    QTest::newRow("connection refused")
        << "refused"
        << "1" << 0 << QStringLiteral("No se pudo conectar con la cámara.") << "Connection refused";
}

void TestCaptureCamera::failedSnapshot()
{
    QFETCH(QString, camera);
    QFETCH(QString, authType);
    QFETCH(int, requests);
    QFETCH(QString, text);
    QFETCH(QString, cause);

    std::unique_ptr<ScriptedHttpServer> server;
    if (camera == u"locked")
        server = std::make_unique<ScriptedHttpServer>(lockedCamera());
    else if (camera == u"png")
        server = std::make_unique<ScriptedHttpServer>(digestCamera(cameratest::pngBytes()));
    else if (camera == u"empty")
        server = std::make_unique<ScriptedHttpServer>(digestCamera(QByteArray()));
    else if (camera == u"cut")
        server = std::make_unique<ScriptedHttpServer>(digestCamera(cameratest::halfEncoded("JPEG")));
    const quint16 port = server ? server->port() : refusedPort();
    setCamera(port, {{QStringLiteral("AUTHTYPE"),
                      authType == u"-" ? std::nullopt : std::optional<QString>(authType)}});

    auto window = shownWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"), 95)});
    window->actDetectPlate->trigger();
    const QImage input = window->inputImage();
    const QImage shown = window->imgOutput->picture();
    const QString field = window->maskPlaca->plateText();
    const QString status = window->statusText();
    QVERIFY(window->actConfirmar->isEnabled());
    QVERIFY(m_s->errors.texts.isEmpty());

    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);

    QCOMPARE(m_s->errors.texts.size(), 1);
    const QString error = m_s->errors.texts.first();
    QVERIFY2(error.startsWith(text), qPrintable(error));
    const QString details = m_s->errors.details.first();
    QVERIFY2(details.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(details));
    QVERIFY2(details.contains(cause), qPrintable(details));
    // Neither the user nor the password is shown.
    QVERIFY2(!details.contains(QStringLiteral("admin")) && !details.contains(QStringLiteral("secret")),
             qPrintable(details));
    QCOMPARE(window->inputImage(), input);
    QCOMPARE(window->imgOutput->picture(), shown);
    QCOMPARE(window->maskPlaca->plateText(), field);
    QCOMPARE(window->maskPlaca->backgroundColor(), kGreen);
    QCOMPARE(window->statusText(), status);
    QVERIFY(window->actConfirmar->isEnabled());
    if (server) {
        QCOMPARE(server->requests().size(), requests);
        // Credentials only in digest mode, and only in answer to a challenge.
        for (int i = 0; i < requests; ++i)
            QCOMPARE(server->requests()[i].hasHeader("Authorization"), authType == u"1" && i == 1);
        if (authType != u"1") {
            QVERIFY(!server->requests()[0].hasHeader("Content-Type"));
            QVERIFY(server->requests()[0].header("Accept") != "image/jpeg");
        }
    }

    // The window goes on: the kept picture is read again.
    scriptPlates({plate(QStringLiteral("XYZ789"), 95)});
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(window->maskPlaca->plateText(), QStringLiteral("XYZ-789"));
    QCOMPARE(m_s->errors.texts.size(), 1);
}

// Without digest authentication no credentials go out, not even those the
// address template writes into the address.
void TestCaptureCamera::noAuthenticationSendsNoCredentials_data()
{
    QTest::addColumn<QString>("authType"); // "-": no AUTHTYPE in the file
    QTest::newRow("no authentication (0)") << "0";
    QTest::newRow("no AUTHTYPE") << "-";
    QTest::newRow("AUTHTYPE 2 counts as none") << "2";
}

void TestCaptureCamera::noAuthenticationSendsNoCredentials()
{
    QFETCH(QString, authType);
    ScriptedHttpServer camera([](const RecordedRequest &, int) {
        return ScriptedResponse::answer(200, "OK", {"Content-Type: image/jpeg"}, cameratest::jpegBytes());
    });
    setCamera(
        camera.port(),
        {{QStringLiteral("AUTHTYPE"), authType == u"-" ? std::nullopt : std::optional<QString>(authType)},
         {QStringLiteral("HOST_PATTERN"), QStringLiteral("http://{user}:{password}@") + kPattern.mid(7)}});
    auto window = shownWindow();

    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);

    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    QCOMPARE(asRgb32(window->inputImage()), cameraPicture());
    QCOMPARE(camera.requests().size(), 1);
    QCOMPARE(camera.requests().first().target, kTarget);
    QVERIFY2(!camera.requests().first().hasHeader("Authorization"),
             camera.requests().first().header("Authorization").constData());
}

// Showing the window with automatic processing on takes a picture and reads
// it before the operator can act; with the camera unreachable the error is
// reported, nothing is read and the window opens usable. Off, showing does
// nothing.
void TestCaptureCamera::automaticProcessing_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("reachable");

    QTest::newRow("on") << true << true;
    QTest::newRow("on, camera unreachable") << true << false;
    QTest::newRow("off") << false << true;
}

void TestCaptureCamera::automaticProcessing()
{
    QFETCH(bool, automatic);
    QFETCH(bool, reachable);

    ScriptedHttpServer camera(digestCamera(cameratest::jpegBytes()));
    const quint16 port = reachable ? camera.port() : refusedPort();
    setCamera(port,
              {{QStringLiteral("AUTHTYPE"), QStringLiteral("1")},
               {QStringLiteral("PROC_AUTOMATICO"), automatic ? QStringLiteral("1") : QStringLiteral("0")}});
    scriptPlates({plate(QStringLiteral("ABC123"), 95)});

    TOpenALPRImageForm window(nullptr);
    // Creating the window takes no picture.
    QCOMPARE(camera.requests().size(), 0);

    const int result = runAsOperator(window, [&] {
        const bool detected = automatic && reachable;
        QCOMPARE(EngineDouble::state().callsTo(QStringLiteral("openalpr_recognize")).size(),
                 detected ? 1 : 0);
        QCOMPARE(camera.requests().size(), detected ? 2 : 0);
        QCOMPARE(window.maskPlaca->plateText(), detected ? QStringLiteral("ABC-123") : kBlankPlate);
        QCOMPARE(window.inputImage().isNull(), !detected);
        QCOMPARE(window.actConfirmar->isEnabled(), detected);
        QCOMPARE(m_s->scratch.savedPictures().size(), detected ? 1 : 0);
        if (automatic && !reachable) {
            QCOMPARE(m_s->errors.texts.size(), 1);
            QVERIFY2(m_s->errors.details.first().contains(QStringLiteral("127.0.0.1:%1").arg(port)),
                     qPrintable(m_s->errors.details.first()));
        } else {
            QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
        }
        // The operator can act: a picture file loads, and Ctrl+C cancels.
        m_s->load(window, m_s->pictureB);
        QCOMPARE(asRgb32(window.inputImage()), asRgb32(QImage(m_s->pictureB)));
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    });
    QCOMPARE(result, int(TOpenALPRImageForm::ResultCancelled));
}

// A close request that arrives while automatic processing waits on the
// camera cancels the request and ends the run, without a picture or a
// reading.
void TestCaptureCamera::closedWhileTakingPicture()
{
    TOpenALPRImageForm *shown = nullptr;
    ScriptedHttpServer camera([&shown](const RecordedRequest &request, int index) {
        if (index == 0 && shown != nullptr)
            shown->close();
        return digestCamera(cameratest::jpegBytes())(request, index);
    });
    setCamera(camera.port(), {{QStringLiteral("AUTHTYPE"), QStringLiteral("1")},
                              {QStringLiteral("PROC_AUTOMATICO"), QStringLiteral("1")}});
    TOpenALPRImageForm window(nullptr);
    shown = &window;

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &window, [&window] { window.done(-1); });
    watchdog.start(10000);
    QCOMPARE(window.exec(), int(TOpenALPRImageForm::ResultCancelled));
    QVERIFY(!window.isVisible());
    QVERIFY(!window.isConfirmed());
    QCOMPARE(camera.requests().size(), 1);
    QVERIFY(window.inputImage().isNull());
    QVERIFY(EngineDouble::state().callsTo(QStringLiteral("openalpr_recognize")).isEmpty());
    QVERIFY(m_s->scratch.savedPictures().isEmpty());
    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
}

// A camera that does not answer: the window says so and stays usable, no
// other command starts meanwhile, and the wait's cancel button or Esc puts
// the window back as it was, reading and all.
void TestCaptureCamera::cancelledWait_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("cancel button") << false;
    QTest::newRow("Esc") << true;
}

void TestCaptureCamera::cancelledWait()
{
    QFETCH(bool, escape);

    ScriptedHttpServer camera(silentCamera());
    setCamera(camera.port());
    auto window = shownWindow();
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"), 95)});
    window->actDetectPlate->trigger();
    window->maskPlaca->setFocus();
    const QImage input = window->inputImage();
    const QImage shown = window->imgOutput->picture();
    const QString status = window->statusText();
    const QString plateRead = window->processedPlate();
    const QString fileWritten = window->processedFileName();
    QVERIFY(window->actConfirmar->isEnabled());

    bool waited = false;
    whileWaiting(*window, [&] {
        waited = true;
        QCOMPARE(window->statusText(), QStringLiteral("Conectando con la cámara…"));
        // Only the end of the run stays on; a second snapshot, a detection,
        // a file or the settings would start in the middle of this one.
        for (QAction *command : {window->actTakeAPicture, window->actDetectPlate, window->actLoadImages,
                                 window->actConfiguration, window->actConfirmar})
            QVERIFY2(!command->isEnabled(), qPrintable(command->text()));
        QVERIFY(window->actCancelar->isEnabled() && window->btnCancela->isEnabled());
        QVERIFY(!window->maskPlaca->isEnabled());
        QTRY_COMPARE(camera.requests().size(), 1);
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(camera.requests().size(), 1);
        if (escape)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(window->btnCancelaEspera, Qt::LeftButton);
    });
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);

    QVERIFY(waited);
    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
    QVERIFY(window->isVisible());
    QCOMPARE(window->inputImage(), input);
    QCOMPARE(window->imgOutput->picture(), shown);
    QCOMPARE(window->maskPlaca->plateText(), QStringLiteral("ABC-123"));
    QCOMPARE(window->maskPlaca->backgroundColor(), kGreen);
    QCOMPARE(window->statusText(), status);
    QCOMPARE(window->processedPlate(), plateRead);
    QCOMPARE(window->processedFileName(), fileWritten);
    QVERIFY(!window->btnCancelaEspera->isVisible());
    for (QAction *command : {window->actTakeAPicture, window->actDetectPlate, window->actLoadImages,
                             window->actConfiguration, window->actConfirmar})
        QVERIFY2(command->isEnabled(), qPrintable(command->text()));
    QVERIFY(window->maskPlaca->isEnabled());
    QCOMPARE(QApplication::focusWidget(), window->maskPlaca);
    QCOMPARE(camera.requests().size(), 1);
    QVERIFY(EngineDouble::state().callsTo(QStringLiteral("openalpr_recognize")).size() == 1);

    // The window goes on: the next snapshot runs.
    ScriptedHttpServer working(digestCamera(cameratest::jpegBytes()));
    setCamera(working.port(), {{QStringLiteral("AUTHTYPE"), QStringLiteral("1")}});
    auto next = shownWindow();
    QTest::keyClick(next.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(asRgb32(next->inputImage()), cameraPicture());
}

// Ending the run while the camera is waited on is not lost: the request is
// cancelled, then the run ends with the cancel code.
void TestCaptureCamera::closedDuringWait_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancelar button") << "button";
    QTest::newRow("Ctrl+C") << "key";
    QTest::newRow("close box") << "close";
}

void TestCaptureCamera::closedDuringWait()
{
    QFETCH(QString, how);

    ScriptedHttpServer camera(silentCamera());
    setCamera(camera.port());
    TOpenALPRImageForm window(nullptr);
    const int result = runModal(window, [&] {
        whileWaiting(window, [&] {
            if (how == u"button")
                QTest::mouseClick(window.btnCancela, Qt::LeftButton);
            else if (how == u"key")
                QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
            else
                window.close();
        });
        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    });

    QCOMPARE(result, int(TOpenALPRImageForm::ResultCancelled));
    QVERIFY(!window.isConfirmed());
    QVERIFY(camera.requests().size() <= 1);
    QVERIFY(window.inputImage().isNull());
    QVERIFY2(m_s->errors.texts.isEmpty(), qPrintable(m_s->errors.texts.join(u'\n')));
}

// No connection within the connect limit, or no complete answer within the
// whole limit: told in the operator's words, the window as before.
void TestCaptureCamera::timeOut_data()
{
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cause");
    QTest::newRow("no connection") << false << QStringLiteral("No se pudo conectar con la cámara.")
                                   << QStringLiteral("sin conexión en 0.3 s");
    QTest::newRow("no answer") << true << QStringLiteral("La cámara no respondió a tiempo.")
                               << QStringLiteral("sin respuesta completa en 0.8 s");
}

void TestCaptureCamera::timeOut()
{
    QFETCH(bool, connects);
    QFETCH(QString, text);
    QFETCH(QString, cause);

    const ShortTimeouts limits(std::chrono::milliseconds(300), std::chrono::milliseconds(800));
    std::unique_ptr<ScriptedHttpServer> silent;
    std::unique_ptr<FullBacklog> full;
    if (connects)
        silent = std::make_unique<ScriptedHttpServer>(silentCamera());
    else
        full = std::make_unique<FullBacklog>();
    setCamera(connects ? silent->port() : full->port());
    auto window = shownWindow();
    m_s->load(*window, m_s->pictureA);
    const QString status = window->statusText();

    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);

    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY2(m_s->errors.texts.first().startsWith(text), qPrintable(m_s->errors.texts.first()));
    QVERIFY2(m_s->errors.details.first().contains(cause), qPrintable(m_s->errors.details.first()));
    QCOMPARE(asRgb32(window->inputImage()), asRgb32(QImage(m_s->pictureA)));
    QCOMPARE(window->statusText(), status);
    QVERIFY(!window->btnCancelaEspera->isVisible());
    QVERIFY(window->actTakeAPicture->isEnabled());
}

QTEST_MAIN(TestCaptureCamera)
#include "tst_capture_camera.moc"
