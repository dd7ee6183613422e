// The camera snapshot address built from the address template.

#include "settings/FormConfiguracao.h"
#include "SettingsSandbox.h"

class TestCameraAddress : public QObject
{
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void builder();
};

void TestCameraAddress::address_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default template") << "http://{host}:{port}/cgi-bin/snapshot.cgi"
                                      << "192.0.2.10"
                                      << "80"
                                      << "u"
                                      << "p"
                                      << "0"
                                      << "http://192.0.2.10:80/cgi-bin/snapshot.cgi";
    QTest::newRow("placeholders in any case, bare word channel")
        << "http://{HOST}:{Port}/cgi-bin/snapshot.cgi?channel=1"
        << "192.0.2.10"
        << "80"
        << "u"
        << "p"
        << "0"
        << "http://192.0.2.10:80/cgi-bin/snapshot.cgi?0=1";
    QTest::newRow("user and password") << "http://{user}:{password}@{host}/snap.jpg?ch={CHANNEL}"
                                       << "192.0.2.10"
                                       << "80"
                                       << "admin"
                                       << "rondq"
                                       << "3"
                                       << "http://admin:rondq@192.0.2.10/snap.jpg?ch={3}";
    QTest::newRow("no placeholders") << "http://camera.local/snap.jpg"
                                     << "192.0.2.10"
                                     << "80"
                                     << "u"
                                     << "p"
                                     << "0"
                                     << "http://camera.local/snap.jpg";
    QTest::newRow("no braces, but the word channel in any case") << "http://cam/Channel/CHANNEL/x"
                                                                 << "h"
                                                                 << "80"
                                                                 << "u"
                                                                 << "p"
                                                                 << "5"
                                                                 << "http://cam/5/5/x";
    QTest::newRow("every occurrence") << "{port}-{PORT}-{host}{host}"
                                      << "h"
                                      << "80"
                                      << "u"
                                      << "p"
                                      << "0"
                                      << "80-80-hh";
    QTest::newRow("unknown braces stay") << "http://{host}/{camera}/{foo}"
                                         << "h"
                                         << "80"
                                         << "u"
                                         << "p"
                                         << "0"
                                         << "http://h/{camera}/{foo}";
    QTest::newRow("a host holding {port} gets the port") << "http://{host}/"
                                                         << "h{port}"
                                                         << "81"
                                                         << "u"
                                                         << "p"
                                                         << "0"
                                                         << "http://h81/";
    QTest::newRow("a port holding {host} keeps it") << "http://{host}:{port}/"
                                                    << "h"
                                                    << "{host}"
                                                    << "u"
                                                    << "p"
                                                    << "0"
                                                    << "http://h:{host}/";
    QTest::newRow("a host holding {HOST} is not searched again") << "{host}"
                                                                 << "{HOST}"
                                                                 << "80"
                                                                 << "u"
                                                                 << "p"
                                                                 << "0"
                                                                 << "{HOST}";
    QTest::newRow("values holding the word channel") << "{user}:{password}@x:{port}"
                                                     << "h"
                                                     << "channel"
                                                     << "Channel"
                                                     << "my-CHANNEL"
                                                     << "7"
                                                     << "7:my-7@x:7";
    QTest::newRow("empty values remove the placeholders") << "http://{user}@{host}:{port}/?c=channel"
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << "p"
                                                          << ""
                                                          << "http://@:/?c=";
    QTest::newRow("special characters inserted unchanged") << "http://{user}:{password}@{host}:{port}/x"
                                                           << "cam host"
                                                           << "8 0"
                                                           << "a/b"
                                                           << "p:w%41?&#"
                                                           << "0"
                                                           << "http://a/b:p:w%41?&#@cam host:8 0/x";
    QTest::newRow("empty template") << ""
                                    << "h"
                                    << "80"
                                    << "u"
                                    << "p"
                                    << "0"
                                    << "";
}

void TestCameraAddress::address()
{
    QFETCH(QString, pattern);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, channel);
    QFETCH(QString, expected);

    SettingsSandbox sandbox;
    TFormConfigura form(nullptr);
    form.setHOST_PATTERN(pattern);
    form.setHOST(host);
    form.setPORT(port);
    form.setUSER(user);
    form.setPASS(password);
    form.setCHANNEL(channel);

    QCOMPARE(form.getUrlCamera(), expected);
    QCOMPARE(form.settings().cameraAddress(), expected);
    QCOMPARE(form.getHOST_PATTERN(), pattern);
}

void TestCameraAddress::builder()
{
    TStrUriParams *params = TStrUriParams::builder(QStringLiteral("a{X}b{x}"));
    QCOMPARE(params->base, QStringLiteral("a{X}b{x}"));
    QCOMPARE(params->paramValue(QStringLiteral("{x}"), QStringLiteral("1")), params);
    QCOMPARE(params->base, QStringLiteral("a1b1"));
    // An empty placeholder matches nothing.
    QCOMPARE(params->paramValue(QString(), QStringLiteral("z"))->toString(), QStringLiteral("a1b1"));
}

QTEST_MAIN(TestCameraAddress)
#include "tst_camera_address.moc"
