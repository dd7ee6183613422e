#pragma once

#include "camera/DigestAuth.h"

#include <QByteArray>
#include <QString>

// The authenticator the HTTP client creates for the scheme a server's
// challenge names. The authorization callback fills it in; the client then
// asks it for the Authorization header of the repeated request.
class TAuthentication
{
public:
    virtual ~TAuthentication();

    QString Username;
    QString Password;

    // The Authorization header value for the next request.
    virtual QByteArray Authentication() = 0;
};

class TBasicAuthentication final : public TAuthentication
{
public:
    QByteArray Authentication() override;
};

class TDigestAuthentication final : public TAuthentication
{
public:
    explicit TDigestAuthentication(const httpauth::DigestChallenge &challenge);

    // The request target the digest covers, as sent in the request line.
    QString Uri;
    // The method text of the digest; the request itself may use another.
    QString Method = QStringLiteral("GET");

    const httpauth::DigestChallenge &Challenge() const { return FChallenge; }

    // Takes a new challenge of the same server (a stale nonce); the nonce
    // count starts again.
    void Renew(const httpauth::DigestChallenge &challenge);

    // Each call counts one more use of the nonce and draws a new client nonce.
    QByteArray Authentication() override;

private:
    httpauth::DigestChallenge FChallenge;
    quint32 FNonceCount = 0;
};
