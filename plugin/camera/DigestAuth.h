#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

// HTTP authentication challenges (WWW-Authenticate) and the digest access
// authentication response (RFC 7616, RFC 2617 and the qop-less RFC 2069 form).
// Cameras are picky about the form of the Authorization header, so the header
// is built here rather than by a library: algorithm, qop and nc go unquoted.
namespace httpauth
{

// One challenge of a WWW-Authenticate header: a scheme with either a token68
// or a list of parameters (names lower-cased, quoted values unescaped).
struct AuthChallenge {
    QByteArray scheme;
    QByteArray token68;
    QList<QPair<QByteArray, QByteArray>> params;

    bool isScheme(const char *name) const;
    // The value of the first parameter of that name (case-insensitive), or null.
    QByteArray param(const QByteArray &name) const;
    bool hasParam(const QByteArray &name) const;
};

// Every challenge of every header value, in order. Malformed parts end the
// header they are in; what was read before them is kept.
QList<AuthChallenge> parseChallenges(const QList<QByteArray> &headerValues);

enum class DigestAlgorithm { MD5, MD5Sess, SHA256, SHA256Sess };

// The algorithm a challenge names; no algorithm parameter means MD5. Empty for
// algorithms this client cannot compute (SHA-512-256 among them).
std::optional<DigestAlgorithm> digestAlgorithm(const AuthChallenge &challenge);
QByteArray digestAlgorithmName(DigestAlgorithm algorithm);

// A digest challenge reduced to what the response needs.
struct DigestChallenge {
    DigestAlgorithm algorithm = DigestAlgorithm::MD5;
    bool algorithmGiven = false; // echoed in the answer only when the server named it
    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque;
    bool hasOpaque = false;
    bool qopAuth = false; // "auth" offered: answer with qop, nc and cnonce
    bool stale = false;
    bool userHash = false;
};

// The challenge this client can answer, or empty: a digest scheme with a nonce,
// a supported algorithm, and either no qop or one that offers "auth" (auth-int
// alone is not supported).
std::optional<DigestChallenge> usableDigestChallenge(const AuthChallenge &challenge);

// The first usable digest challenge of a list, or empty.
std::optional<DigestChallenge> firstUsableDigestChallenge(const QList<AuthChallenge> &challenges);

struct DigestCredentials {
    QByteArray username; // UTF-8
    QByteArray password; // UTF-8
    QByteArray method;   // the method text of the digest, not necessarily the request's
    QByteArray uri;      // the request target as sent: path and query
};

// The lower-case hex "response" value.
QByteArray digestResponse(const DigestChallenge &challenge, const DigestCredentials &credentials,
                          quint32 nonceCount, const QByteArray &cnonce);

// The whole Authorization header value ("Digest username=..., ..."). Raises
// rtl::Error when the user name or an echoed challenge value (realm, nonce,
// opaque) holds a control character other than tab.
QByteArray digestAuthorization(const DigestChallenge &challenge, const DigestCredentials &credentials,
                               quint32 nonceCount, const QByteArray &cnonce);

// "Basic " and base64 of user:password.
QByteArray basicAuthorization(const QByteArray &username, const QByteArray &password);

// A fresh client nonce: 16 random bytes from the system generator, in hex.
QByteArray newClientNonce();

// The text as an RFC 7230 quoted-string, with '"' and '\' escaped.
QByteArray quotedString(const QByteArray &text);

} // namespace httpauth
