// The snapshot client against a scripted loopback camera that records every
// request it gets.
#include "camera/DigestAuth.h"
#include "camera/HttpClient.h"
#include "camera/StreamToJPEG.h"
#include "CameraTestData.h"
#include "Error.h"
#include "ScriptedHttpServer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace
{

const QByteArray User = "admin";
const QByteArray Pass = "pa:ss \"word\"";
const QByteArray Realm = "Login to 4L0A2B3PAZ";

struct CallbackLog {
    int calls = 0;
    QStringList kinds;
};

// The authorization callback as the capture window attaches it: user and
// password always, request target and method text for digest only.
void attachCallback(THttpClient &client, CallbackLog &log, const QString &method = QStringLiteral("GET"))
{
    client.OnAuthorization = [&log, method](THttpClient *sender, TAuthentication &auth, bool &handled) {
        ++log.calls;
        auth.Username = QString::fromUtf8(User);
        auth.Password = QString::fromUtf8(Pass);
        if (auto *digest = dynamic_cast<TDigestAuthentication *>(&auth)) {
            digest->Uri = sender->RequestTarget();
            digest->Method = method;
            log.kinds << QStringLiteral("digest");
        } else {
            log.kinds << QStringLiteral("basic");
        }
        handled = true;
    };
}

// Digest mode as the capture window prepares the request.
void digestMode(THttpClient &client, CallbackLog &log, const QString &method = QStringLiteral("GET"))
{
    client.PrepareDigestRequest();
    attachCallback(client, log, method);
}

QByteArray challengeHeader(const QByteArray &params)
{
    return "WWW-Authenticate: Digest realm=\"" + Realm + "\", " + params;
}

// A camera that challenges every request without credentials and sends the
// picture to any request with them; checking them is up to the test.
ScriptedHttpServer::Script challengingCamera(const QList<QByteArray> &challengeHeaders)
{
    return [challengeHeaders](const RecordedRequest &request, int) {
        if (!request.hasHeader("Authorization"))
            return ScriptedResponse::answer(401, "Unauthorized", challengeHeaders);
        return ScriptedResponse::answer(200, "OK", {"Content-Type: image/jpeg"}, cameratest::jpegBytes());
    };
}

// The digest a server expects, computed here independently of the client.
QByteArray expectedResponse(const QByteArray &algorithm, const QByteArray &method, const QByteArray &uri,
                            const QByteArray &nonce, const QByteArray &cnonce, bool qop)
{
    const auto H = [&](const QByteArray &data) {
        return QCryptographicHash::hash(data, algorithm.startsWith("SHA-256") ? QCryptographicHash::Sha256
                                                                              : QCryptographicHash::Md5)
            .toHex();
    };
    QByteArray ha1 = H(User + ":" + Realm + ":" + Pass);
    if (algorithm.endsWith("-sess"))
        ha1 = H(ha1 + ":" + nonce + ":" + cnonce);
    const QByteArray ha2 = H(method + ":" + uri);
    return qop ? H(ha1 + ":" + nonce + ":00000001:" + cnonce + ":auth:" + ha2)
               : H(ha1 + ":" + nonce + ":" + ha2);
}

QByteArray field(const QByteArray &authorization, const QByteArray &name)
{
    const auto parsed = httpauth::parseChallenges({authorization});
    return parsed.isEmpty() ? QByteArray() : parsed.first().param(name);
}

bool hasRawParam(const QByteArray &authorization, const QString &pattern)
{
    return QRegularExpression(QStringLiteral("(^Digest |, )") + pattern + QStringLiteral("(,|$)"))
        .match(QString::fromUtf8(authorization))
        .hasMatch();
}

// The operator's text and, below it, the details.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const rtl::Error &e) {
        return e.message() + u'\n' + e.details();
    }
    return QStringLiteral("<no error>");
}

const QString kCannotConnect = QStringLiteral("No se pudo conectar con la cámara. Compruebe la dirección en "
                                              "Configuración (F12) y que la cámara esté encendida.");
const QString kRejected =
    QStringLiteral("La cámara rechazó el usuario o la contraseña. Revíselos en Configuración (F12).");
const QString kNoPicture = QStringLiteral(
    "La cámara no entregó la foto. Compruebe la dirección de la cámara en Configuración (F12).");

// An error as errorOf gives it for a request to the address.
QString failure(const QString &advice, const QString &address, const QString &cause)
{
    return QStringLiteral("%1\nDirección: %2\nCausa: %3").arg(advice, address, cause);
}

// A loopback port that refuses connections: listened on, then closed.
quint16 refusedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void digestExchange_data()
    {
        QTest::addColumn<QString>("target");       // path and query of the address
        QTest::addColumn<QByteArray>("sent");      // the request target on the wire
        QTest::addColumn<QByteArray>("algorithm"); // empty: none named in the challenge
        QTest::addColumn<bool>("qop");
        QTest::addColumn<QString>("method");

        const QString snapshot = QStringLiteral("/cgi-bin/snapshot.cgi?channel=1&subtype=0");
        const QByteArray sent = "/cgi-bin/snapshot.cgi?channel=1&subtype=0";
        QTest::newRow("MD5, query string")
            << snapshot << sent << QByteArray("MD5") << true << QStringLiteral("GET");
        QTest::newRow("METHOD POST") << snapshot << sent << QByteArray("MD5") << true
                                     << QStringLiteral("POST");
        QTest::newRow("SHA-256") << snapshot << sent << QByteArray("SHA-256") << true
                                 << QStringLiteral("GET");
        QTest::newRow("MD5-sess") << snapshot << sent << QByteArray("MD5-sess") << true
                                  << QStringLiteral("GET");
        QTest::newRow("SHA-256-sess")
            << snapshot << sent << QByteArray("SHA-256-sess") << true << QStringLiteral("GET");
        QTest::newRow("RFC 2069 camera")
            << snapshot << sent << QByteArray() << false << QStringLiteral("GET");
        QTest::newRow("blank in path and query") << QStringLiteral("/cgi-bin/snap shot.cgi?name=a b")
                                                 << QByteArray("/cgi-bin/snap%20shot.cgi?name=a%20b")
                                                 << QByteArray() << true << QStringLiteral("GET");
        QTest::newRow("dot segments")
            << QStringLiteral("/x/../cgi-bin/snapshot.cgi?0=1") << QByteArray("/cgi-bin/snapshot.cgi?0=1")
            << QByteArray("MD5") << true << QStringLiteral("GET");
        QTest::newRow("empty path") << QString() << QByteArray("/") << QByteArray("MD5") << true
                                    << QStringLiteral("GET");
    }

    void digestExchange()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, algorithm);
        QFETCH(bool, qop);
        QFETCH(QString, method);

        QByteArray params = R"(nonce="n0nce/+=", opaque="0paque")";
        if (!algorithm.isEmpty())
            params += ", algorithm=" + algorithm;
        if (qop)
            params += R"(, qop="auth,auth-int")";
        ScriptedHttpServer camera(challengingCamera({challengeHeader(params)}));

        THttpClient client;
        CallbackLog log;
        digestMode(client, log, method);
        const QImage image = StreamToJPEG(client.Get(camera.url(target)));
        QCOMPARE(image.size(), cameratest::sampleImage().size());
        QCOMPARE(log.kinds, QStringList{QStringLiteral("digest")});

        const auto &requests = camera.requests();
        QCOMPARE(requests.size(), 2);
        const RecordedRequest &first = requests[0];
        QCOMPARE(first.method, QByteArray("GET"));
        QCOMPARE(first.target, sent);
        QCOMPARE(first.header("Accept"), QByteArray("image/jpeg"));
        QCOMPARE(first.header("Content-Type"), QByteArray("*/*"));
        QVERIFY(!first.hasHeader("Authorization"));

        const RecordedRequest &second = requests[1];
        QCOMPARE(second.method, QByteArray("GET"));
        QCOMPARE(second.target, sent);
        QCOMPARE(client.RequestTarget(), QString::fromLatin1(sent));
        const QByteArray auth = second.header("Authorization");
        QVERIFY2(auth.startsWith("Digest "), auth.constData());
        QVERIFY2(hasRawParam(auth, QStringLiteral("username=\"admin\"")), auth.constData());
        QVERIFY2(hasRawParam(auth, QStringLiteral("realm=\"Login to 4L0A2B3PAZ\"")), auth.constData());
        QVERIFY2(hasRawParam(auth, QStringLiteral("nonce=\"n0nce/\\+=\"")), auth.constData());
        QVERIFY2(hasRawParam(
                     auth,
                     QStringLiteral("uri=\"%1\"").arg(QRegularExpression::escape(QString::fromLatin1(sent)))),
                 auth.constData());
        QVERIFY2(hasRawParam(auth, QStringLiteral("opaque=\"0paque\"")), auth.constData());
        QVERIFY2(hasRawParam(auth, QStringLiteral("response=\"[0-9a-f]+\"")), auth.constData());
        if (algorithm.isEmpty())
            QVERIFY(!auth.contains("algorithm="));
        else
            QVERIFY2(hasRawParam(auth, QStringLiteral("algorithm=") + QString::fromLatin1(algorithm)),
                     auth.constData());
        if (qop) {
            QVERIFY2(hasRawParam(auth, QStringLiteral("qop=auth")), auth.constData());
            QVERIFY2(hasRawParam(auth, QStringLiteral("nc=00000001")), auth.constData());
            QVERIFY2(hasRawParam(auth, QStringLiteral("cnonce=\"[^\"]+\"")), auth.constData());
        } else {
            QVERIFY(!auth.contains("qop=") && !auth.contains("nc=") && !auth.contains("cnonce="));
        }
        QCOMPARE(field(auth, "response"), expectedResponse(algorithm, method.toLatin1(), sent,
                                                           "n0nce/+=", field(auth, "cnonce"), qop));
    }

    void basicChallengeInDigestMode()
    {
        ScriptedHttpServer camera(challengingCamera({"WWW-Authenticate: Basic realm=\"cam\""}));
        THttpClient client;
        CallbackLog log;
        digestMode(client, log, QStringLiteral("POST"));
        client.Get(camera.url(QStringLiteral("/cgi-bin/snapshot.cgi")));

        QCOMPARE(log.kinds, QStringList{QStringLiteral("basic")});
        QCOMPARE(camera.requests().size(), 2);
        QCOMPARE(camera.requests()[1].method, QByteArray("GET"));
        QCOMPARE(camera.requests()[1].header("Authorization"),
                 "Basic " + QByteArray(User + ':' + Pass).toBase64());
    }

    void prefersDigestAmongSeveralHeaders()
    {
        ScriptedHttpServer camera(challengingCamera(
            {"WWW-Authenticate: Basic realm=\"cam\"", challengeHeader(R"(nonce="a", algorithm=SHA-512-256)"),
             challengeHeader(R"(nonce="b", algorithm=SHA-256, qop="auth")")}));
        THttpClient client;
        CallbackLog log;
        digestMode(client, log);
        client.Get(camera.url(QStringLiteral("/cgi-bin/snapshot.cgi")));

        QCOMPARE(camera.requests().size(), 2);
        const QByteArray auth = camera.requests()[1].header("Authorization");
        QVERIFY2(hasRawParam(auth, QStringLiteral("nonce=\"b\"")), auth.constData());
        QVERIFY2(hasRawParam(auth, QStringLiteral("algorithm=SHA-256")), auth.constData());
    }

    void noAuthenticationModeAnswersNoChallenge()
    {
        ScriptedHttpServer camera(challengingCamera({challengeHeader(R"(nonce="n", qop="auth")")}));
        THttpClient client; // nothing set but the callback, as in mode taNONE
        CallbackLog log;
        attachCallback(client, log);
        const QString address = camera.url(QStringLiteral("/cgi-bin/snapshot.cgi"));
        const QString error = errorOf([&] { client.Get(address); });

        QCOMPARE(error,
                 failure(QStringLiteral("La cámara pide usuario y contraseña. Elija el tipo de "
                                        "autenticación en Configuración (F12)."),
                         address, QStringLiteral("HTTP 401 Unauthorized; la cámara exige autenticación")));
        QCOMPARE(log.calls, 0);
        QCOMPARE(camera.requests().size(), 1);
        QVERIFY(!camera.requests()[0].hasHeader("Authorization"));
    }

    void basicCredentialsUnasked_data()
    {
        QTest::addColumn<bool>("basicUnasked");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("on, with user") << true << QStringLiteral("u") << QByteArray("Basic dTpw");
        QTest::newRow("off, with user") << false << QStringLiteral("u") << QByteArray();
        QTest::newRow("on, nothing set") << true << QString() << QByteArray();
    }

    void basicCredentialsUnasked()
    {
        QFETCH(bool, basicUnasked);
        QFETCH(QString, username);
        QFETCH(QByteArray, expected);
        ScriptedHttpServer camera(challengingCamera({}));
        THttpClient client;
        client.BasicAuthentication = basicUnasked;
        client.Username = username;
        if (!username.isEmpty())
            client.Password = QStringLiteral("p");
        try {
            client.Get(camera.url(QStringLiteral("/")));
        } catch (const rtl::Error &) {
        }
        QCOMPARE(camera.requests().size(), 1);
        QCOMPARE(camera.requests()[0].header("Authorization"), expected);
    }

    void eachSnapshotIsChallengedAgain()
    {
        ScriptedHttpServer camera(challengingCamera({challengeHeader(R"(nonce="n", qop="auth")")}));
        for (int snapshot = 0; snapshot < 2; ++snapshot) {
            THttpClient client;
            CallbackLog log;
            digestMode(client, log);
            client.Get(camera.url(QStringLiteral("/cgi-bin/snapshot.cgi")));
            QCOMPARE(log.calls, 1);
        }
        const auto &requests = camera.requests();
        QCOMPARE(requests.size(), 4);
        QVERIFY(!requests[0].hasHeader("Authorization"));
        QVERIFY(requests[1].hasHeader("Authorization"));
        QVERIFY(!requests[2].hasHeader("Authorization"));
        QVERIFY(requests[3].hasHeader("Authorization"));
    }

    void staleNonceIsRetriedOnce()
    {
        ScriptedHttpServer camera([](const RecordedRequest &request, int index) {
            switch (index) {
            case 0:
                return ScriptedResponse::answer(401, "Unauthorized",
                                                {challengeHeader(R"(nonce="old", qop="auth")")});
            case 1:
                return ScriptedResponse::answer(401, "Unauthorized",
                                                {challengeHeader(R"(nonce="new", qop="auth", stale=true)")});
            default:
                if (!request.header("Authorization").contains("nonce=\"new\""))
                    return ScriptedResponse::answer(401, "Unauthorized");
                return ScriptedResponse::answer(200, "OK", {}, cameratest::jpegBytes());
            }
        });
        THttpClient client;
        CallbackLog log;
        digestMode(client, log);
        StreamToJPEG(client.Get(camera.url(QStringLiteral("/cgi-bin/snapshot.cgi"))));

        const auto &requests = camera.requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests[1].header("Authorization").contains("nonce=\"old\""));
        const QByteArray renewed = requests[2].header("Authorization");
        QVERIFY(hasRawParam(renewed, QStringLiteral("nc=00000001")));
        QCOMPARE(field(renewed, "response"), expectedResponse("MD5", "GET", "/cgi-bin/snapshot.cgi", "new",
                                                              field(renewed, "cnonce"), true));
    }

    void rejectedCredentialsEndTheRequest_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<int>("requests");
        QTest::newRow("401 forever") << challengeHeader(R"(nonce="n", qop="auth")") << 2;
        QTest::newRow("stale forever") << challengeHeader(R"(nonce="n", qop="auth", stale=true)") << 3;
        QTest::newRow("basic") << QByteArray("WWW-Authenticate: Basic realm=\"cam\"") << 2;
    }

    void rejectedCredentialsEndTheRequest()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(int, requests);
        ScriptedHttpServer camera([challenge](const RecordedRequest &, int) {
            return ScriptedResponse::answer(401, "Unauthorized", {challenge});
        });
        THttpClient client;
        CallbackLog log;
        digestMode(client, log);
        const QString address = camera.url(QStringLiteral("/cgi-bin/snapshot.cgi"));
        const QString error = errorOf([&] { client.Get(address); });
        QCOMPARE(error, failure(kRejected, address,
                                QStringLiteral("HTTP 401 Unauthorized; la cámara rechazó el usuario o la "
                                               "contraseña")));
        QCOMPARE(camera.requests().size(), requests);
        QCOMPARE(log.calls, 1);
    }

    void unsupportedChallenge_data()
    {
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::newRow("no challenge") << QList<QByteArray>{};
        QTest::newRow("negotiate") << QList<QByteArray>{"WWW-Authenticate: Negotiate"};
        QTest::newRow("SHA-512-256 only")
            << QList<QByteArray>{challengeHeader(R"(nonce="n", algorithm=SHA-512-256)")};
        QTest::newRow("auth-int only") << QList<QByteArray>{challengeHeader(R"(nonce="n", qop="auth-int")")};
    }

    void unsupportedChallenge()
    {
        QFETCH(QList<QByteArray>, headers);
        ScriptedHttpServer camera(challengingCamera(headers));
        THttpClient client;
        CallbackLog log;
        digestMode(client, log);
        const QString error =
            errorOf([&] { client.Get(camera.url(QStringLiteral("/cgi-bin/snapshot.cgi"))); });
        QVERIFY2(
            error.startsWith(QStringLiteral("La cámara pide un tipo de autenticación que no se admite.")),
            qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral("HTTP 401 Unauthorized; la cámara no ofrece ningún esquema de "
                                               "autenticación admitido")),
                 qPrintable(error));
        QCOMPARE(camera.requests().size(), 1);
        QCOMPARE(log.calls, 0);
    }

    void errorStatus_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("cause");
        QTest::newRow("404") << QByteArray("404 Not Found") << QStringLiteral("HTTP 404 Not Found");
        QTest::newRow("503") << QByteArray("503 Service Unavailable")
                             << QStringLiteral("HTTP 503 Service Unavailable");
        QTest::newRow("redirect not followed")
            << QByteArray("302 Found")
            << QStringLiteral("HTTP 302 Found; las redirecciones no se siguen (a /elsewhere)");
    }

    void errorStatus()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, cause);
        const int status = response.left(3).toInt();
        ScriptedHttpServer camera([&](const RecordedRequest &, int) {
            return ScriptedResponse::answer(status, response.mid(4), {"Location: /elsewhere"}, "body");
        });
        THttpClient client;
        const QString address = camera.url(QStringLiteral("/cgi-bin/snapshot.cgi?channel=1"));
        QCOMPARE(errorOf([&] { client.Get(address); }), failure(kNoPicture, address, cause));
        QCOMPARE(camera.requests().size(), 1);
    }

    void connectionRefused()
    {
        const quint16 port = refusedPort();
        QVERIFY(port != 0);
        THttpClient client;
        const QString address = QStringLiteral("http://127.0.0.1:%1/cgi-bin/snapshot.cgi").arg(port);
        QCOMPARE(errorOf([&] { client.Get(address); }),
                 failure(kCannotConnect, address, QStringLiteral("Connection refused")));
    }

    void silentCameraTimesOut()
    {
        ScriptedHttpServer camera([](const RecordedRequest &, int) { return ScriptedResponse::hang(); });
        THttpClient client;
        // The connect time-out is shorter than the total one: it must stop once
        // the request is out, or it would be the one to fire.
        client.ConnectTimeout = std::chrono::milliseconds(150);
        client.TotalTimeout = std::chrono::milliseconds(400);
        const QString address = camera.url(QStringLiteral("/cgi-bin/snapshot.cgi"));
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(
            errorOf([&] { client.Get(address); }),
            failure(QStringLiteral("La cámara no respondió a tiempo. Compruebe que esté encendida y vuelva "
                                   "a intentarlo."),
                    address, QStringLiteral("sin respuesta completa en 0.4 s")));
        QVERIFY2(elapsed.elapsed() >= 350 && elapsed.elapsed() < 5000,
                 qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(camera.requests().size(), 1);
    }

    void bodyCap_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::newRow("endless stream") << true;
        QTest::newRow("declared length over the cap") << false;
    }

    void bodyCap()
    {
        QFETCH(bool, endless);
        constexpr qint64 cap = 1024 * 1024;
        ScriptedHttpServer camera([endless](const RecordedRequest &, int) {
            if (endless)
                return ScriptedResponse::endlessBody();
            return ScriptedResponse::answer(200, "OK", {}, QByteArray(cap + 1, 'x'));
        });
        THttpClient client;
        client.MaxBodySize = cap;
        const QString address = camera.url(QStringLiteral("/cgi-bin/mjpg/video.cgi"));
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(errorOf([&] { client.Get(address); }),
                 failure(kNoPicture, address,
                         QStringLiteral("la respuesta supera 1048576 bytes, demasiado para una foto")));
        QVERIFY(elapsed.elapsed() < 10000);
    }

    void invalidAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/cgi-bin/snapshot.cgi");
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/snapshot.jpg");
        QTest::newRow("no host") << QStringLiteral("http:///cgi-bin/snapshot.cgi");
    }

    void invalidAddress()
    {
        QFETCH(QString, address);
        THttpClient client;
        QCOMPARE(errorOf([&] { client.Get(address); }),
                 QStringLiteral("La dirección de la cámara no es válida. Corríjala en Configuración (F12).\n"
                                "Dirección: \"%1\"\nCausa: no es una dirección HTTP válida")
                     .arg(address));
    }

    void passwordInAddressIsUsedButNeverShown()
    {
        ScriptedHttpServer camera(
            [](const RecordedRequest &, int) { return ScriptedResponse::answer(404, "Not Found"); });
        THttpClient client;
        const QString address =
            QStringLiteral("http://u:secret@127.0.0.1:%1/cgi-bin/snapshot.cgi").arg(camera.port());
        const QString error = errorOf([&] { client.Get(address); });
        QVERIFY2(!error.contains(QStringLiteral("secret")), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("u@")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("http://127.0.0.1:%1/").arg(camera.port())),
                 qPrintable(error));
        QCOMPARE(camera.requests()[0].header("Authorization"), "Basic " + QByteArray("u:secret").toBase64());
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
