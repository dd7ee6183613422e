// The snapshot client against a real HTTP server that nobody here wrote:
// lighttpd serving a JPEG behind digest authentication on a loopback port.
#include "camera/HttpClient.h"
#include "camera/StreamToJPEG.h"
#include "CameraTestData.h"
#include "Error.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace
{

const QString User = QStringLiteral("admin");
const QString Pass = QStringLiteral("Cam3ra pass");
const QString Realm = QStringLiteral("camera");
const QString Snapshot = QStringLiteral("/cgi-bin/snapshot.cgi?channel=1&subtype=0");

QString lighttpdProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("lighttpd"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                           QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// lighttpd with its own configuration in a temporary folder: a JPEG at
// /cgi-bin/snapshot.cgi, served as a static file, behind digest
// authentication with the given algorithms. Stopped when destroyed.
class LighttpdCamera
{
public:
    LighttpdCamera(const QString &program, const QByteArray &algorithms)
    {
        const QString root = m_dir.path();
        QDir(root).mkpath(QStringLiteral("www/cgi-bin"));
        const QByteArray credentials = (User + u':' + Realm + u':' + Pass).toUtf8();
        const QByteArray prefix = (User + u':' + Realm + u':').toUtf8();
        // One line per hash length; lighttpd picks the one that fits the algorithm.
        const QByteArray users =
            prefix + QCryptographicHash::hash(credentials, QCryptographicHash::Md5).toHex() + "\n" + prefix +
            QCryptographicHash::hash(credentials, QCryptographicHash::Sha256).toHex() + "\n";
        if (!writeFile(root + QStringLiteral("/www/cgi-bin/snapshot.cgi"), cameratest::jpegBytes()) ||
            !writeFile(root + QStringLiteral("/users"), users)) {
            m_error = QStringLiteral("cannot write the server files");
            return;
        }
        // The port is found free and then handed to lighttpd; another process
        // may take it in between, so a failed start is tried again.
        for (int attempt = 0; attempt < 3 && !m_process; ++attempt)
            start(program, algorithms);
    }

    ~LighttpdCamera() { stop(); }

    bool running() const { return m_process != nullptr; }
    QString error() const { return m_error; }
    QString url(const QString &target) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(target);
    }

    // Stops the server, which flushes its access log, and returns the log's lines.
    QList<QByteArray> stopAndReadAccessLog()
    {
        stop();
        QFile log(m_dir.path() + QStringLiteral("/access.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = log.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

private:
    void start(const QString &program, const QByteArray &algorithms)
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            m_error = QStringLiteral("no free loopback port");
            return;
        }
        m_port = probe.serverPort();
        probe.close();

        const QByteArray root = m_dir.path().toUtf8();
        const QByteArray config =
            "server.document-root = \"" + root +
            "/www\"\n"
            "server.bind = \"127.0.0.1\"\n"
            "server.port = " +
            QByteArray::number(m_port) +
            "\n"
            "server.errorlog = \"" +
            root +
            "/error.log\"\n"
            "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_accesslog\")\n"
            "accesslog.filename = \"" +
            root +
            "/access.log\"\n"
            "accesslog.format = \"%r %s\"\n"
            "mimetype.assign = (\".cgi\" => \"image/jpeg\")\n"
            "auth.backend = \"htdigest\"\n"
            "auth.backend.htdigest.userfile = \"" +
            root +
            "/users\"\n"
            "auth.require = (\"/cgi-bin/\" => (\"method\" => \"digest\", \"realm\" => \"" +
            Realm.toUtf8() + "\", \"require\" => \"valid-user\", \"algorithm\" => \"" + algorithms + "\"))\n";
        const QString configPath = m_dir.path() + QStringLiteral("/lighttpd.conf");
        if (!writeFile(configPath, config)) {
            m_error = QStringLiteral("cannot write the configuration");
            return;
        }

        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, {QStringLiteral("-D"), QStringLiteral("-f"), configPath});
        if (!process->waitForStarted(5000)) {
            m_error = QStringLiteral("lighttpd does not start: ") + process->errorString();
            return;
        }
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (process->state() != QProcess::Running) {
                QFile log(m_dir.path() + QStringLiteral("/error.log"));
                log.open(QIODevice::ReadOnly);
                m_error = QStringLiteral("lighttpd stopped: ") + QString::fromUtf8(process->readAll()) +
                          QString::fromUtf8(log.readAll());
                return;
            }
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200)) {
                m_process = std::move(process);
                m_error.clear();
                return;
            }
            QThread::msleep(50);
        }
        m_error = QStringLiteral("lighttpd does not accept connections on port %1").arg(m_port);
    }

    void stop()
    {
        if (!m_process)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

// The client set up as the capture window does in digest mode.
void digestMode(THttpClient &client, const QString &password, int &callbacks)
{
    client.PrepareDigestRequest();
    client.OnAuthorization = [password, &callbacks](THttpClient *sender, TAuthentication &auth,
                                                    bool &handled) {
        ++callbacks;
        auth.Username = User;
        auth.Password = password;
        if (auto *digest = dynamic_cast<TDigestAuthentication *>(&auth)) {
            digest->Uri = sender->RequestTarget();
            digest->Method = QStringLiteral("GET");
        }
        handled = true;
    };
}

} // namespace

// Starts the camera in a test function; skips where lighttpd is missing. A
// macro, because QSKIP and QVERIFY return from the function they stand in.
#define START_CAMERA(algorithms)                                                                             \
    do {                                                                                                     \
        if (m_program.isEmpty())                                                                             \
            QSKIP("lighttpd is not installed (scripts/setup installs it)");                                  \
        m_camera = std::make_unique<LighttpdCamera>(m_program, algorithms);                                  \
        QVERIFY2(m_camera->running(), qPrintable(m_camera->error()));                                        \
    } while (false)

class TestLighttpd : public QObject
{
    Q_OBJECT

    QString m_program;
    std::unique_ptr<LighttpdCamera> m_camera;

private slots:
    void initTestCase() { m_program = lighttpdProgram(); }

    // Stops the server even when a check has failed.
    void cleanup() { m_camera.reset(); }

    void snapshotWithRightPassword_data()
    {
        QTest::addColumn<QByteArray>("algorithms");
        QTest::newRow("MD5") << QByteArray("MD5");
        QTest::newRow("SHA-256") << QByteArray("SHA-256");
        QTest::newRow("SHA-256 or MD5") << QByteArray("SHA-256|MD5");
    }

    void snapshotWithRightPassword()
    {
        QFETCH(QByteArray, algorithms);
        START_CAMERA(algorithms);
        THttpClient client;
        int callbacks = 0;
        digestMode(client, Pass, callbacks);
        const QImage image = StreamToJPEG(client.Get(m_camera->url(Snapshot)));
        QCOMPARE(image.size(), cameratest::sampleImage().size());
        QCOMPARE(callbacks, 1);

        const QList<QByteArray> log = m_camera->stopAndReadAccessLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0], QByteArray("GET /cgi-bin/snapshot.cgi?channel=1&subtype=0 HTTP/1.1 401"));
        QCOMPARE(log[1], QByteArray("GET /cgi-bin/snapshot.cgi?channel=1&subtype=0 HTTP/1.1 200"));
    }

    void wrongPasswordFailsCleanly_data()
    {
        QTest::addColumn<QByteArray>("algorithms");
        QTest::newRow("MD5") << QByteArray("MD5");
        QTest::newRow("SHA-256") << QByteArray("SHA-256");
    }

    void wrongPasswordFailsCleanly()
    {
        QFETCH(QByteArray, algorithms);
        START_CAMERA(algorithms);
        THttpClient client;
        int callbacks = 0;
        digestMode(client, QStringLiteral("wrong"), callbacks);
        const QString address = m_camera->url(Snapshot);
        try {
            client.Get(address);
            QFAIL("the wrong password was accepted");
        } catch (const rtl::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("La cámara rechazó el usuario o la contraseña. Revíselos en "
                                                 "Configuración (F12)."));
            QCOMPARE(e.details(),
                     QStringLiteral("Dirección: %1\nCausa: HTTP 401 Unauthorized; la cámara rechazó "
                                    "el usuario o la contraseña")
                         .arg(address));
        }
        QCOMPARE(callbacks, 1);
        // One challenge answered, no further tries.
        QCOMPARE(m_camera->stopAndReadAccessLog().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestLighttpd)
#include "tst_lighttpd.moc"
