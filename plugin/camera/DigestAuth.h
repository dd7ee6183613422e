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
struct TAuthChallenge {
    QByteArray Scheme;
    QByteArray Token68;
    QList<QPair<QByteArray, QByteArray>> Params;

    bool isScheme(const char *name) const;
    // The value of the first parameter of that name (case-insensitive), or null.
    QByteArray param(const QByteArray &name) const;
    bool hasParam(const QByteArray &name) const;
};

// Every challenge of every header value, in order. Malformed parts end the
// header they are in; what was read before them is kept.
QList<TAuthChallenge> parseChallenges(const QList<QByteArray> &headerValues);

enum class TDigestAlgorithm { MD5, MD5Sess, SHA256, SHA256Sess };

// The algorithm a challenge names; no algorithm parameter means MD5. Empty for
// algorithms this client cannot compute (SHA-512-256 among them).
std::optional<TDigestAlgorithm> digestAlgorithm(const TAuthChallenge &challenge);
QByteArray digestAlgorithmName(TDigestAlgorithm algorithm);

// A digest challenge reduced to what the response needs.
struct TDigestChallenge {
    TDigestAlgorithm Algorithm = TDigestAlgorithm::MD5;
    bool AlgorithmGiven = false; // echoed in the answer only when the server named it
    QByteArray Realm;
    QByteArray Nonce;
    QByteArray Opaque;
    bool HasOpaque = false;
    bool QopAuth = false; // "auth" offered: answer with qop, nc and cnonce
    bool Stale = false;
    bool UserHash = false;
};

// The challenge this client can answer, or empty: a digest scheme with a nonce,
// a supported algorithm, and either no qop or one that offers "auth" (auth-int
// alone is not supported).
std::optional<TDigestChallenge> usableDigestChallenge(const TAuthChallenge &challenge);

// The first usable digest challenge of a list, or empty.
std::optional<TDigestChallenge> firstUsableDigestChallenge(const QList<TAuthChallenge> &challenges);

struct TDigestCredentials {
    QByteArray Username; // UTF-8
    QByteArray Password; // UTF-8
    QByteArray Method;   // the method text of the digest, not necessarily the request's
    QByteArray Uri;      // the request target as sent: path and query
};

// The lower-case hex "response" value.
QByteArray digestResponse(const TDigestChallenge &challenge, const TDigestCredentials &credentials,
                          quint32 nonceCount, const QByteArray &cnonce);

// The whole Authorization header value ("Digest username=..., ...").
QByteArray digestAuthorization(const TDigestChallenge &challenge, const TDigestCredentials &credentials,
                               quint32 nonceCount, const QByteArray &cnonce);

// "Basic " and base64 of user:password.
QByteArray basicAuthorization(const QByteArray &username, const QByteArray &password);

// A fresh client nonce: 16 random bytes from the system generator, in hex.
QByteArray newClientNonce();

// The text as an RFC 7230 quoted-string, with '"' and '\' escaped.
QByteArray quotedString(const QByteArray &text);

} // namespace httpauth
