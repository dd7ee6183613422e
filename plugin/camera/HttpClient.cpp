#include "camera/HttpClient.h"

#include "Error.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace
{

// Bytes the network layer buffers ahead of us; the body cap is checked as the
// data arrives, so an endless stream never grows far past it.
constexpr qint64 ReadBufferSize = 256 * 1024;

QString networkErrorText(QNetworkReply::NetworkError error, const QString &fallback)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the camera closed the connection before answering");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("timed out");
    default:
        return fallback;
    }
}

QString seconds(std::chrono::milliseconds time)
{
    return QString::number(static_cast<double>(time.count()) / 1000.0, 'g', 3) + QStringLiteral(" s");
}

} // namespace

// What ended a wait early.
enum class THttpClient::TFailure { None, ConnectTimeout, TotalTimeout, TooLarge };

struct THttpClient::TAnswer {
    int Status = 0;
    QString Reason;
    QByteArray Body;
    QList<QByteArray> Challenges;
    QByteArray Location;

    QString statusText() const
    {
        return Reason.isEmpty() ? QStringLiteral("HTTP %1").arg(Status)
                                : QStringLiteral("HTTP %1 %2").arg(Status).arg(Reason);
    }
};

THttpClient::THttpClient() : FManager(std::make_unique<QNetworkAccessManager>())
{
    FManager->setProxy(QNetworkProxy::NoProxy);
    FManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    FManager->setAutoDeleteReplies(false);
}

THttpClient::~THttpClient() = default;

QString THttpClient::RequestTargetOf(const QUrl &url)
{
    // The network layer writes the path normalised and fully encoded, "/" for
    // an empty path, and the query as given.
    QUrl copy = url;
    QUrl::FormattingOptions format =
        QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded;
    if (copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    return QString::fromLatin1(copy.toEncoded(format));
}

void THttpClient::Fail(const QString &cause) const
{
    throw rtl::Error(QStringLiteral("Camera request to %1 failed: %2").arg(FShownAddress, cause));
}

void THttpClient::PrepareDigestRequest()
{
    Username.clear();
    Password.clear();
    BasicAuthentication = false;
    ContentType = QStringLiteral("*/*");
    Accept = QStringLiteral("image/jpeg");
    HandleAuthentication = true;
}

QByteArray THttpClient::Get(const QString &address)
{
    QString username = Username;
    QString password = Password;
    const QUrl url = RequestUrl(address, username, password);

    const QDeadlineTimer deadline(TotalTimeout);
    QByteArray authorization;
    if (BasicAuthentication && (!username.isEmpty() || !password.isEmpty()))
        authorization = httpauth::basicAuthorization(username.toUtf8(), password.toUtf8());

    std::unique_ptr<TAuthentication> authentication;
    bool staleRetried = false;
    for (;;) {
        const TAnswer answer = Send(url, authorization, deadline);
        if (answer.Status >= 200 && answer.Status < 300)
            return answer.Body;
        FailUnlessChallenge(answer);
        if (!authentication) {
            authentication = StartAuthentication(answer, username, password);
        } else {
            RenewStaleNonce(answer, *authentication, staleRetried);
            staleRetried = true;
        }
        authorization = authentication->Authentication();
    }
}

QUrl THttpClient::RequestUrl(const QString &address, QString &username, QString &password)
{
    QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw rtl::Error(QStringLiteral("Camera address \"%1\" is not a valid HTTP address").arg(address));
    FShownAddress = url.toString(QUrl::RemovePassword);

    // Credentials written into the address serve as the request's own when it
    // has none; the network layer never sees them, so that only this client
    // answers challenges.
    if (username.isEmpty() && password.isEmpty() && !url.userInfo().isEmpty()) {
        username = url.userName();
        password = url.password();
    }
    url.setUserInfo(QString());
    url.setFragment(QString());
    FRequestTarget = RequestTargetOf(url);
    return url;
}

// Returns only for a 401 answer this client is to answer.
void THttpClient::FailUnlessChallenge(const TAnswer &answer) const
{
    if (answer.Status >= 300 && answer.Status < 400) {
        Fail(answer.statusText() + QStringLiteral("; redirects are not followed") +
             (answer.Location.isEmpty()
                  ? QString()
                  : QStringLiteral(" (to %1)").arg(QString::fromUtf8(answer.Location))));
    }
    if (answer.Status != 401)
        Fail(answer.statusText());
    if (!HandleAuthentication)
        Fail(answer.statusText() + QStringLiteral("; the camera requires authentication"));
}

// The first challenge: an authenticator for its scheme, filled in by the
// request's credentials and OnAuthorization.
std::unique_ptr<TAuthentication>
THttpClient::StartAuthentication(const TAnswer &answer, const QString &username, const QString &password)
{
    std::unique_ptr<TAuthentication> authentication = AuthenticatorFor(answer);
    if (!authentication)
        Fail(answer.statusText() + QStringLiteral("; the camera offers no supported authentication scheme"));
    authentication->Username = username;
    authentication->Password = password;
    if (auto *digest = dynamic_cast<TDigestAuthentication *>(authentication.get()))
        digest->Uri = FRequestTarget;
    bool handled = false;
    if (OnAuthorization)
        OnAuthorization(this, *authentication, handled);
    if (!handled)
        Fail(answer.statusText() + QStringLiteral("; no credentials were supplied"));
    return authentication;
}

// A challenge after credentials were sent: only a stale nonce is worth one
// more try.
void THttpClient::RenewStaleNonce(const TAnswer &answer, TAuthentication &authentication,
                                  bool staleRetried) const
{
    auto *digest = dynamic_cast<TDigestAuthentication *>(&authentication);
    std::optional<httpauth::DigestChallenge> renewed;
    if (digest && !staleRetried)
        renewed = httpauth::firstUsableDigestChallenge(httpauth::parseChallenges(answer.Challenges));
    if (!renewed || !renewed->stale)
        Fail(answer.statusText() + QStringLiteral("; the camera rejected the user name or password"));
    digest->Renew(*renewed);
}

std::unique_ptr<TAuthentication> THttpClient::AuthenticatorFor(const TAnswer &answer) const
{
    const QList<httpauth::AuthChallenge> challenges = httpauth::parseChallenges(answer.Challenges);
    if (const auto digest = httpauth::firstUsableDigestChallenge(challenges))
        return std::make_unique<TDigestAuthentication>(*digest);
    for (const auto &challenge : challenges) {
        if (challenge.isScheme("Basic"))
            return std::make_unique<TBasicAuthentication>();
    }
    return nullptr;
}

THttpClient::TAnswer THttpClient::Send(const QUrl &url, const QByteArray &authorization,
                                       const QDeadlineTimer &deadline)
{
    const QNetworkRequest request = BuildRequest(url, authorization);
    const auto remaining = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    if (remaining.count() == 0)
        Fail(QStringLiteral("timed out after %1").arg(seconds(TotalTimeout)));

    std::unique_ptr<QNetworkReply> reply(FManager->get(request));
    reply->setReadBufferSize(ReadBufferSize);
    QByteArray body = ReceiveBody(*reply, remaining);
    return ReadAnswer(*reply, std::move(body));
}

QNetworkRequest THttpClient::BuildRequest(const QUrl &url, const QByteArray &authorization) const
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!Accept.isEmpty())
        request.setRawHeader("Accept", Accept.toUtf8());
    if (!ContentType.isEmpty())
        request.setRawHeader("Content-Type", ContentType.toUtf8());
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    return request;
}

// The whole body within the time-outs and the body cap; fails otherwise.
QByteArray THttpClient::ReceiveBody(QNetworkReply &reply, std::chrono::milliseconds remaining) const
{
    QByteArray body;
    FailOnLimit(WaitForReply(reply, remaining, body));
    body += reply.readAll();
    if (body.size() > MaxBodySize)
        FailOnLimit(TFailure::TooLarge);
    return body;
}

// Runs the event loop until the reply finishes or a limit aborts it, taking
// the body as it arrives. Returns the limit that ended the wait, if any.
THttpClient::TFailure THttpClient::WaitForReply(QNetworkReply &reply, std::chrono::milliseconds remaining,
                                                QByteArray &body) const
{
    QEventLoop loop;
    TFailure failure = TFailure::None;
    auto stop = [&](TFailure why) {
        if (failure == TFailure::None)
            failure = why;
        reply.abort();
    };

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer totalTimer;
    totalTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] { stop(TFailure::ConnectTimeout); });
    QObject::connect(&totalTimer, &QTimer::timeout, &loop, [&] { stop(TFailure::TotalTimeout); });
    QObject::connect(&reply, &QNetworkReply::requestSent, &loop, [&] { connectTimer.stop(); });
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        connectTimer.stop();
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxBodySize)
            stop(TFailure::TooLarge);
    });
    QObject::connect(&reply, &QNetworkReply::readyRead, &loop, [&] {
        connectTimer.stop();
        body += reply.readAll();
        if (body.size() > MaxBodySize)
            stop(TFailure::TooLarge);
    });
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    connectTimer.start(std::min(ConnectTimeout, remaining));
    totalTimer.start(remaining);
    if (!reply.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    connectTimer.stop();
    totalTimer.stop();
    return failure;
}

void THttpClient::FailOnLimit(TFailure failure) const
{
    switch (failure) {
    case TFailure::ConnectTimeout:
        Fail(QStringLiteral("timed out after %1 while connecting").arg(seconds(ConnectTimeout)));
    case TFailure::TotalTimeout:
        Fail(QStringLiteral("timed out after %1 without a complete answer").arg(seconds(TotalTimeout)));
    case TFailure::TooLarge:
        Fail(QStringLiteral("the answer is larger than %1 bytes, too large for a picture").arg(MaxBodySize));
    case TFailure::None:
        break;
    }
}

// Status, reason, challenges and redirect target of a finished reply.
THttpClient::TAnswer THttpClient::ReadAnswer(QNetworkReply &reply, QByteArray body) const
{
    TAnswer answer;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        Fail(networkErrorText(reply.error(), reply.errorString()));
    answer.Status = status.toInt();
    answer.Reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Several header lines of one name arrive joined; the parser takes both
    // the comma and the line break as separators.
    if (reply.hasRawHeader("WWW-Authenticate"))
        answer.Challenges = reply.rawHeader("WWW-Authenticate").split('\n');
    answer.Location = reply.rawHeader("Location");
    answer.Body = std::move(body);

    // A 2xx answer cut short is no picture.
    if (answer.Status >= 200 && answer.Status < 300 && reply.error() != QNetworkReply::NoError)
        Fail(networkErrorText(reply.error(), reply.errorString()));
    return answer;
}
