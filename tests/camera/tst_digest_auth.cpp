// Challenge parsing and the digest response, against the published examples.
#include "camera/DigestAuth.h"
#include "camera/HttpAuthentication.h"
#include "Error.h"

#include <QTest>

using namespace httpauth;

// Registers DigestCredentials with the meta-type system so it can serve as a QTest data column and
// be read with QFETCH.
Q_DECLARE_METATYPE(httpauth::DigestCredentials)

namespace
{

// A compact picture of parsed challenges: Scheme{name=value|...} or Scheme[token68].
QString describe(const QList<AuthChallenge> &challenges)
{
    QStringList parts;
    for (const auto &challenge : challenges) {
        QString text = QString::fromUtf8(challenge.scheme);
        // A token68 wins over parameters, and a challenge with neither shows its scheme alone.
        if (!challenge.token68.isEmpty()) {
            text += u'[' + QString::fromUtf8(challenge.token68) + u']';
        } else if (!challenge.params.isEmpty()) {
            QStringList params;
            for (const auto &[name, value] : challenge.params)
                params << QString::fromUtf8(name) + u'=' + QString::fromUtf8(value);
            text += u'{' + params.join(u'|') + u'}';
        }
        parts << text;
    }
    return parts.join(QStringLiteral("; "));
}

DigestChallenge challengeFrom(const QByteArray &header)
{
    const auto challenges = parseChallenges({header});
    if (challenges.isEmpty())
        return {};
    // Only the first parsed challenge is tried; when there is none, or it is unusable, a default
    // DigestChallenge comes back.
    return usableDigestChallenge(challenges.first()).value_or(DigestChallenge{});
}

// The example of RFC 7616 section 3.9.1, with the algorithm varied.
QByteArray rfc7616Challenge(const char *algorithm)
{
    // The algorithm goes in unquoted, so each row yields the same header with only that one value
    // changed.
    return QByteArray(R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=)") +
           algorithm +
           R"(, nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",)"
           R"( opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";
}

// A fixed client nonce makes the response hash the same on every run.
const QByteArray rfc7616Cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";

// The example of RFC 2617 section 3.5.
const QByteArray rfc2617Challenge = R"(Digest realm="testrealm@host.com", qop="auth,auth-int",)"
                                    R"( nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093",)"
                                    R"( opaque="5ccc069c403ebaf9f0171e9517f40e41")";

} // namespace

class TestDigestAuth : public QObject
{
    Q_OBJECT

private slots:
    void parsesChallenges_data()
    {
        // Each row is a list of header values, fed together to parseChallenges, with the
        // describe() text expected from them.
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::addColumn<QString>("expected");

        QTest::newRow("digest") << QList<QByteArray>{R"(Digest realm="cam", nonce="abc", qop="auth")"}
                                << QStringLiteral("Digest{realm=cam|nonce=abc|qop=auth}");
        // A backslash keeps whatever byte follows it: escaped quotes and backslashes stay, and \x
        // becomes a plain x.
        QTest::newRow("escapes") << QList<QByteArray>{"Digest realm=\"a \\\"q\\\" \\\\ b\\x\", nonce=n"}
                                 << QStringLiteral("Digest{realm=a \"q\" \\ bx|nonce=n}");
        // Commas inside quotes stay in the value instead of splitting the list.
        QTest::newRow("commas in quotes")
            << QList<QByteArray>{R"(Digest realm="x, y=z", qop="auth,auth-int", nonce="n")"}
            << QStringLiteral("Digest{realm=x, y=z|qop=auth,auth-int|nonce=n}");
        // A token not followed by = starts the next challenge, even within one header value.
        QTest::newRow("two challenges in one header")
            << QList<QByteArray>{R"(Basic realm="b", Digest realm="d", nonce="n", algorithm=MD5)"}
            << QStringLiteral("Basic{realm=b}; Digest{realm=d|nonce=n|algorithm=MD5}");
        QTest::newRow("two headers") << QList<QByteArray>{R"(Basic realm="b")",
                                                          R"(Digest realm="d", nonce=n)"}
                                     << QStringLiteral("Basic{realm=b}; Digest{realm=d|nonce=n}");
        // A line break inside one value separates challenges just as a comma does.
        QTest::newRow("header lines joined by a line break")
            << QList<QByteArray>{"Digest realm=\"d\", nonce=\"1\"\nBasic realm=\"b\""}
            << QStringLiteral("Digest{realm=d|nonce=1}; Basic{realm=b}");
        // A scheme followed by a token68 rather than name=value pairs keeps it whole, padding
        // included.
        QTest::newRow("token68") << QList<QByteArray>{R"(Negotiate abc/+12==, Basic realm="r")"}
                                 << QStringLiteral("Negotiate[abc/+12==]; Basic{realm=r}");
        QTest::newRow("scheme alone") << QList<QByteArray>{R"(Negotiate, Basic realm="r")"}
                                      << QStringLiteral("Negotiate; Basic{realm=r}");
        // Parameter names are lower-cased and spaces around = are allowed, while the scheme keeps
        // its case as sent.
        QTest::newRow("names lower-cased, spaces around =")
            << QList<QByteArray>{R"(DIGEST Realm = "r" , NONCE=n)"}
            << QStringLiteral("DIGEST{realm=r|nonce=n}");
        // Empty elements between commas are skipped without ending the list.
        QTest::newRow("empty list elements")
            << QList<QByteArray>{R"(, ,Basic realm="r",, )"} << QStringLiteral("Basic{realm=r}");
        QTest::newRow("empty quoted value")
            << QList<QByteArray>{R"(Digest realm="", nonce="n")"} << QStringLiteral("Digest{realm=|nonce=n}");
        // A quote left open loses only its own challenge; the Basic one before it stays.
        QTest::newRow("unterminated quote drops that challenge")
            << QList<QByteArray>{"Basic realm=\"r\", Digest realm=\"open, nonce=n"}
            << QStringLiteral("Basic{realm=r}");
        // Anything but a comma after a value drops the whole header, including the valid Basic
        // before it; the second header still parses.
        QTest::newRow("garbage after a value ends the header")
            << QList<QByteArray>{R"(Basic realm="r" junk, Digest nonce=n)", R"(Basic realm="s")"}
            << QStringLiteral("Basic{realm=s}");
        // An empty header yields no challenge at all, so describe() gives an empty string.
        QTest::newRow("empty") << QList<QByteArray>{""} << QString();
    }

    void parsesChallenges()
    {
        QFETCH(QList<QByteArray>, headers);
        QFETCH(QString, expected);
        QCOMPARE(describe(parseChallenges(headers)), expected);
    }

    void picksUsableDigestChallenge_data()
    {
        QTest::addColumn<QByteArray>("header");
        // For example "MD5 auth n": the algorithm's canonical name, auth when the auth qop was
        // chosen or a dash otherwise, then the nonce.
        QTest::addColumn<QString>("expected"); // algorithm/qop/nonce of the chosen challenge, or "none"

        // No algorithm parameter means MD5, and no qop leaves qopAuth false.
        QTest::newRow("plain md5") << QByteArray(R"(Digest realm="r", nonce="n")")
                                   << QStringLiteral("MD5 - n");
        QTest::newRow("qop auth") << QByteArray(R"(Digest realm="r", nonce="n", qop="auth")")
                                  << QStringLiteral("MD5 auth n");
        // auth is picked from a qop list even when auth-int comes first.
        QTest::newRow("auth among others")
            << QByteArray(R"(Digest realm="r", nonce="n", qop="auth-int, auth")")
            << QStringLiteral("MD5 auth n");
        // A challenge offering only auth-int is unusable, so the second one, with nonce b, is
        // chosen.
        QTest::newRow("auth-int only skipped")
            << QByteArray(
                   R"(Digest realm="r", nonce="a", qop="auth-int", Digest realm="r", nonce="b", qop=auth)")
            << QStringLiteral("MD5 auth b");
        // SHA-512-256 is not supported, so the search moves on to the SHA-256 challenge.
        QTest::newRow("unsupported algorithm skipped")
            << QByteArray(R"(Digest realm="r", nonce="a", algorithm=SHA-512-256, )"
                          R"(Digest realm="r", nonce="b", algorithm=SHA-256)")
            << QStringLiteral("SHA-256 - b");
        // Algorithm names match without case and come back in their canonical spelling.
        QTest::newRow("algorithm case") << QByteArray(R"(Digest realm="r", nonce="n", algorithm=md5-SESS)")
                                        << QStringLiteral("MD5-sess - n");
        // A quoted algorithm value is accepted as well as a bare token.
        QTest::newRow("sha-256-sess")
            << QByteArray(R"(Digest realm="r", nonce="n", algorithm="SHA-256-sess")")
            << QStringLiteral("SHA-256-sess - n");
        // Non-Digest schemes are passed over rather than ending the search.
        QTest::newRow("basic before digest")
            << QByteArray(R"(Basic realm="r", Digest realm="r", nonce="n")") << QStringLiteral("MD5 - n");
        // A Digest challenge without a nonce cannot be answered and counts as unusable.
        QTest::newRow("no nonce") << QByteArray(R"(Digest realm="r", qop="auth")") << QStringLiteral("none");
        QTest::newRow("only unknown")
            << QByteArray(R"(Digest realm="r", nonce="n", algorithm=SHA-1)") << QStringLiteral("none");
        QTest::newRow("basic only") << QByteArray(R"(Basic realm="r")") << QStringLiteral("none");
    }

    void picksUsableDigestChallenge()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, expected);
        const auto chosen = firstUsableDigestChallenge(parseChallenges({header}));
        // The three parts are joined with spaces, so each row compares a single string.
        const QString got = chosen ? QString::fromUtf8(digestAlgorithmName(chosen->algorithm) + ' ' +
                                                       (chosen->qopAuth ? "auth" : "-") + ' ' + chosen->nonce)
                                   : QStringLiteral("none");
        QCOMPARE(got, expected);
    }

    void readsStaleAndOpaque()
    {
        // stale matches TRUE without case, and an empty quoted opaque still sets hasOpaque, which
        // tells it apart from a missing one.
        const DigestChallenge c = challengeFrom(R"(Digest realm="r", nonce="n", stale=TRUE, opaque="")");
        QVERIFY(c.stale);
        QVERIFY(c.hasOpaque);
        QVERIFY(c.opaque.isEmpty());
        // stale=false and no opaque leave both flags clear.
        const DigestChallenge d = challengeFrom(R"(Digest realm="r", nonce="n", stale=false)");
        QVERIFY(!d.stale);
        QVERIFY(!d.hasOpaque);
    }

    void computesResponse_data()
    {
        // Each row names the challenge header, the user's name and password, and the client nonce;
        // expected is the response in lower-case hex.
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<QByteArray>("username");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("cnonce");
        QTest::addColumn<QByteArray>("expected");

        // MD5 yields 32 hex digits and SHA-256 yields 64, as the first two rows show.
        QTest::newRow("RFC 7616 MD5")
            << rfc7616Challenge("MD5") << QByteArray("Mufasa") << QByteArray("Circle of Life")
            << rfc7616Cnonce << QByteArray("8ca523f5e9506fed4657c9700eebdbec");
        QTest::newRow("RFC 7616 SHA-256")
            << rfc7616Challenge("SHA-256") << QByteArray("Mufasa") << QByteArray("Circle of Life")
            << rfc7616Cnonce
            << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
        // The session variants have no published example; these values come
        // from an independent computation of the RFC 7616 formulas.
        QTest::newRow("RFC 7616 parameters, MD5-sess")
            << rfc7616Challenge("MD5-sess") << QByteArray("Mufasa") << QByteArray("Circle of Life")
            << rfc7616Cnonce << QByteArray("e783283f46242139c486a698fec7211d");
        QTest::newRow("RFC 7616 parameters, SHA-256-sess")
            << rfc7616Challenge("SHA-256-sess") << QByteArray("Mufasa") << QByteArray("Circle of Life")
            << rfc7616Cnonce
            << QByteArray("2fd51b3a77ad75bad6afad6003e818d767133c46d9e2749e7f5232ae1ea3efd7");
        // The password here is spelt differently from the RFC 7616 rows, because each row carries
        // its own example's values.
        QTest::newRow("RFC 2617") << rfc2617Challenge << QByteArray("Mufasa") << QByteArray("Circle Of Life")
                                  << QByteArray("0a4f113b") << QByteArray("6629fae49393a05397450978507c4ef1");
        // RFC 2069 form (no qop) for the same request; the value printed in
        // RFC 2069 itself is known to be wrong.
        QTest::newRow("RFC 2069 form")
            << QByteArray(R"(Digest realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")")
            << QByteArray("Mufasa") << QByteArray("CircleOfLife") << QByteArray()
            << QByteArray("1949323746fe6a43ef61f9606e7febea");
    }

    void computesResponse()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(QByteArray, username);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, cnonce);
        QFETCH(QByteArray, expected);
        // A row whose challenge is unusable fails here rather than in the comparison.
        const auto parsed = firstUsableDigestChallenge(parseChallenges({challenge}));
        QVERIFY(parsed);
        // Every row answers a GET of /dir/index.html with nonce count 1.
        const DigestCredentials credentials{username, password, "GET", "/dir/index.html"};
        QCOMPARE(digestResponse(*parsed, credentials, 1, cnonce), expected);
    }

    void buildsHeaderWithCameraQuoting_data()
    {
        // Each row gives the whole Authorization value expected, compared byte for byte, so field
        // order and quoting matter too.
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<DigestCredentials>("credentials");
        QTest::addColumn<quint32>("nonceCount");
        QTest::addColumn<QByteArray>("cnonce");
        QTest::addColumn<QByteArray>("expected");

        // qop and nc go unquoted and the other values quoted; opaque is echoed last because the
        // challenge had one.
        QTest::newRow("RFC 2617 example")
            << rfc2617Challenge << DigestCredentials{"Mufasa", "Circle Of Life", "GET", "/dir/index.html"}
            << 1u << QByteArray("0a4f113b")
            << QByteArray(R"(Digest username="Mufasa", realm="testrealm@host.com", )"
                          R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", uri="/dir/index.html", )"
                          R"(response="6629fae49393a05397450978507c4ef1", qop=auth, nc=00000001, )"
                          R"(cnonce="0a4f113b", opaque="5ccc069c403ebaf9f0171e9517f40e41")");
        // Only in this row does the challenge name an algorithm, and only here does the header
        // echo one, right after uri.
        QTest::newRow("RFC 7616 SHA-256 example, algorithm echoed unquoted")
            << rfc7616Challenge("SHA-256")
            << DigestCredentials{"Mufasa", "Circle of Life", "GET", "/dir/index.html"} << 1u << rfc7616Cnonce
            << QByteArray(R"(Digest username="Mufasa", realm="http-auth@example.org", )"
                          R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", uri="/dir/index.html", )"
                          R"(algorithm=SHA-256, )"
                          R"(response="753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1", )"
                          R"(qop=auth, nc=00000001, cnonce="f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", )"
                          R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")");
        // Quotes and backslashes in quoted values are escaped; nc is eight hex digits.
        QTest::newRow("escaped values, nc in hex")
            << QByteArray("Digest realm=\"a\\\"b\", nonce=\"n\", qop=auth")
            << DigestCredentials{"us\"er\\x", "p", "GET", "/a?b=c"} << 255u << QByteArray("cn")
            << QByteArray(
                   "Digest username=\"us\\\"er\\\\x\", realm=\"a\\\"b\", nonce=\"n\", uri=\"/a?b=c\", "
                   R"(response="a88b7655136b652d469436ee002b386d", qop=auth, nc=000000ff, cnonce="cn")");
        // cnonce is passed as "unused" and nc as 1, yet without qop neither may show in the
        // header.
        QTest::newRow("RFC 2069 form: no qop, nc or cnonce")
            << QByteArray(R"(Digest realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093")")
            << DigestCredentials{"Mufasa", "CircleOfLife", "GET", "/dir/index.html"} << 1u
            << QByteArray("unused")
            << QByteArray(R"(Digest username="Mufasa", realm="testrealm@host.com", )"
                          R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", uri="/dir/index.html", )"
                          R"(response="1949323746fe6a43ef61f9606e7febea")");
    }

    void buildsHeaderWithCameraQuoting()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(DigestCredentials, credentials);
        // The count is written as eight lower-case hex digits, so 255 becomes nc=000000ff.
        QFETCH(quint32, nonceCount);
        QFETCH(QByteArray, cnonce);
        QFETCH(QByteArray, expected);
        const auto parsed = firstUsableDigestChallenge(parseChallenges({challenge}));
        QVERIFY(parsed);
        const QByteArray header = digestAuthorization(*parsed, credentials, nonceCount, cnonce);
        QCOMPARE(header, expected);
    }

    void rejectsControlCharactersInUserName()
    {
        const auto parsed = firstUsableDigestChallenge(parseChallenges({R"(Digest realm="r", nonce="n")"}));
        QVERIFY(parsed);
        // Credentials are checked when the header is built: a CR LF in the name, which would end
        // the header line, must throw rtl::Error.
        const DigestCredentials credentials{"user\r\nX-Injected: 1", "p", "GET", "/"};
        QVERIFY_THROWS_EXCEPTION(rtl::Error, digestAuthorization(*parsed, credentials, 1, "c"));
    }

    // Challenge values echoed into the header may not carry control bytes (a
    // bare CR would end the header line for some servers); a tab may stand.
    void rejectsControlCharactersInChallenge_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<QString>("refused"); // the parameter named, empty when accepted
        QTest::newRow("bare CR in realm")
            << QByteArray("Digest realm=\"r\rX: 1\", nonce=\"n\"") << QStringLiteral("realm");
        QTest::newRow("LF in realm") << QByteArray("Digest realm=\"r\nX: 1\", nonce=\"n\"")
                                     << QStringLiteral("realm");
        QTest::newRow("0x01 in nonce")
            << QByteArray("Digest realm=\"r\", nonce=\"n\x01\"") << QStringLiteral("nonce");
        QTest::newRow("DEL in opaque")
            << QByteArray("Digest realm=\"r\", nonce=\"n\", opaque=\"o\x7f\"") << QStringLiteral("opaque");
        // The backslash escape still leaves a CR in the parsed nonce, so escaping does not get it
        // past the check.
        QTest::newRow("escaped CR in nonce")
            << QByteArray("Digest realm=\"r\", nonce=\"n\\\r\"") << QStringLiteral("nonce");
        QTest::newRow("tab in realm") << QByteArray("Digest realm=\"a\tb\", nonce=\"n\"") << QString();
        // Bytes above 0x7F, such as UTF-8, are not control bytes and pass.
        QTest::newRow("UTF-8 in realm")
            << QByteArray("Digest realm=\"c\xc3\xa1mara\", nonce=\"n\"") << QString();
    }

    void rejectsControlCharactersInChallenge()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(QString, refused);
        const auto parsed = firstUsableDigestChallenge(parseChallenges({challenge}));
        QVERIFY(parsed);
        const DigestCredentials credentials{"user", "p", "GET", "/"};
        QString error;
        // Only rtl::Error is caught here; any other exception escapes and fails the test.
        try {
            digestAuthorization(*parsed, credentials, 1, "c");
        } catch (const rtl::Error &e) {
            // Message and details are joined, so the parameter's name may appear in either.
            error = e.message() + u'\n' + e.details();
        }
        // An accepted row must build its header without any error.
        if (refused.isEmpty())
            QCOMPARE(error, QString());
        else
            QVERIFY2(error.contains(refused), qPrintable(error)); // the detail names the value
    }

    void authenticatorCountsNonceUses()
    {
        // The authenticator holds one challenge and counts each header it builds against that
        // nonce.
        TDigestAuthentication auth(challengeFrom(R"(Digest realm="r", nonce="one", qop="auth")"));
        auth.Username = QStringLiteral("u");
        auth.Password = QStringLiteral("p");
        auth.Uri = QStringLiteral("/x");
        const QByteArray first = auth.Authentication();
        const QByteArray second = auth.Authentication();
        QVERIFY(first.contains("nc=00000001"));
        QVERIFY(second.contains("nc=00000002"));
        // An Authorization value parses like a challenge, Digest followed by name=value pairs, so
        // the same parser reads its cnonce back.
        const auto cnonceOf = [](const QByteArray &header) {
            return parseChallenges({header}).first().param("cnonce");
        };
        // Each header gets a fresh client nonce of at least 16 characters.
        QVERIFY(cnonceOf(first).size() >= 16);
        QVERIFY(cnonceOf(first) != cnonceOf(second));

        // Renewing with a new nonce restarts the count at 1, and the next header carries the new
        // nonce.
        auth.Renew(challengeFrom(R"(Digest realm="r", nonce="two", qop="auth", stale=true)"));
        const QByteArray renewed = auth.Authentication();
        QVERIFY(renewed.contains("nc=00000001"));
        QVERIFY(renewed.contains(R"(nonce="two")"));
    }

    void basicHeader()
    {
        // The expected value is the scheme name followed by the Base64 form of name, colon and
        // password, as HTTP Basic defines it.
        QCOMPARE(basicAuthorization("Aladdin", "open sesame"),
                 QByteArray("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="));
    }
};

// Runs the tests under a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestDigestAuth)
#include "tst_digest_auth.moc"
