/*
 * Builds Authorization values from the stored user name and password: basic encodes them, and
 * digest answers its held challenge. The digest authenticator counts each use of its nonce until
 * Renew swaps the challenge.
 */
#include "camera/HttpAuthentication.h"

TAuthentication::~TAuthentication() = default;

QByteArray TBasicAuthentication::Authentication()
{
    return httpauth::basicAuthorization(Username.toUtf8(), Password.toUtf8());
}

TDigestAuthentication::TDigestAuthentication(const httpauth::DigestChallenge &challenge)
    : FChallenge(challenge)
{
}

void TDigestAuthentication::Renew(const httpauth::DigestChallenge &challenge)
{
    FChallenge = challenge;
    FNonceCount = 0;
}

QByteArray TDigestAuthentication::Authentication()
{
    const httpauth::DigestCredentials credentials{Username.toUtf8(), Password.toUtf8(), Method.toUtf8(),
                                                  Uri.toUtf8()};
    // Pre-increment, so the first header after construction or Renew carries nc=00000001.
    return httpauth::digestAuthorization(FChallenge, credentials, ++FNonceCount, httpauth::newClientNonce());
}
