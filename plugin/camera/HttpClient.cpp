/*
 * Fetches one HTTP or HTTPS resource synchronously, running a local event loop per request, and
 * answers 401 challenges itself. Get turns the address into a URL and a request target, then loops
 * over Send. Send builds the request, waits under a connect timer, a total deadline and a body
 * cap, and reads status and challenges into a TAnswer. A 2xx body is returned; every other outcome
 * throws rtl::Error through Fail, except the 401s that the authentication steps accept. FReply is
 * set only while a wait runs, so Cancel can abort that reply.
 */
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

// What the operator reads; the details say the address and the cause.
const QString kCannotConnect = QStringLiteral("No se pudo conectar con la cámara. Compruebe la dirección en "
                                              "Configuración (F12) y que la cámara esté encendida.");
const QString kNoAnswer =
    QStringLiteral("La cámara no respondió a tiempo. Compruebe que esté encendida y vuelva a intentarlo.");
const QString kInterrupted = QStringLiteral("Se cortó la comunicación con la cámara. Vuelva a intentarlo.");
const QString kRejected =
    QStringLiteral("La cámara rechazó el usuario o la contraseña. Revíselos en Configuración (F12).");
const QString kNeedsLogin = QStringLiteral("La cámara pide usuario y contraseña. Elija el tipo de "
                                           "autenticación en Configuración (F12).");
const QString kUnsupportedLogin = QStringLiteral("La cámara pide un tipo de autenticación que no se admite. "
                                                 "Revise la autenticación en Configuración (F12).");
const QString kNoPicture = QStringLiteral("La cámara no entregó la foto. Compruebe la dirección de la cámara "
                                          "en Configuración (F12).");
const QString kInvalidAddress =
    QStringLiteral("La dirección de la cámara no es válida. Corríjala en Configuración (F12).");

// Errors that mean no connection was made, as opposed to one that broke.
bool isConnectFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return true;
    default:
        return false;
    }
}

QString seconds(std::chrono::milliseconds time)
{
    // Shows milliseconds as seconds with three significant digits: 2500 gives "2.5 s" and 10000
    // gives "10 s".
    return QString::number(static_cast<double>(time.count()) / 1000.0, 'g', 3) + QStringLiteral(" s");
}

} // namespace

// What ended a wait early.
enum class THttpClient::TFailure { None, ConnectTimeout, TotalTimeout, TooLarge };

struct THttpClient::TAnswer {
    int Status = 0;
    QString Reason;
    QByteArray Body;
    // The raw WWW-Authenticate text split at line breaks, parsed later by the authentication
    // steps.
    QList<QByteArray> Challenges;
    QByteArray Location;

    QString statusText() const
    {
        // Falls back to the bare code when no reason phrase came, as in "HTTP 401" versus "HTTP
        // 401 Unauthorized".
        return Reason.isEmpty() ? QStringLiteral("HTTP %1").arg(Status)
                                : QStringLiteral("HTTP %1 %2").arg(Status).arg(Reason);
    }
};

THttpClient::THttpClient() : FManager(std::make_unique<QNetworkAccessManager>())
{
    // No proxy, no automatic redirects and no auto-deleted replies, because Send owns each reply
    // through a unique_ptr.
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
    // An empty path becomes "/" as is; any other path has its dot segments resolved, so
    // /a/../snap.jpg?x=1 gives /snap.jpg?x=1.
    if (copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    return QString::fromLatin1(copy.toEncoded(format));
}

void THttpClient::Fail(const QString &advice, const QString &cause) const
{
    // Always throws, so callers may rely on it not returning. The details carry FShownAddress,
    // which RequestUrl sets without user info.
    throw rtl::Error(advice, QStringLiteral("Dirección: %1\nCausa: %2").arg(FShownAddress, cause));
}

void THttpClient::Cancel()
{
    // Aborting an in-flight reply ends the wait and makes ReceiveBody throw Cancelled; otherwise
    // the flag stops the next Send before a request goes out.
    FCancelled = true;
    if (FReply != nullptr)
        FReply->abort();
}

void THttpClient::PrepareDigestRequest()
{
    // Stored credentials and preemptive basic are cleared, so a 401 must be answered from the
    // address or OnAuthorization.
    Username.clear();
    Password.clear();
    BasicAuthentication = false;
    ContentType = QStringLiteral("*/*");
    Accept = QStringLiteral("image/jpeg");
    HandleAuthentication = true;
}

QByteArray THttpClient::Get(const QString &address)
{
    // Copies, so credentials taken from the address never overwrite the Username and Password
    // fields.
    QString username = Username;
    QString password = Password;
    const QUrl url = RequestUrl(address, username, password);

    // One deadline spans every round trip, authentication retries included.
    const QDeadlineTimer deadline(TotalTimeout);
    QByteArray authorization;
    // Basic goes out up front only when asked for and a credential exists, saving a round trip; a
    // 401 still leads to StartAuthentication.
    if (BasicAuthentication && (!username.isEmpty() || !password.isEmpty()))
        authorization = httpauth::basicAuthorization(username.toUtf8(), password.toUtf8());

    std::unique_ptr<TAuthentication> authentication;
    bool staleRetried = false;
    // Ends only by returning a 2xx body or by throwing. There are at most three sends: the first,
    // one after the initial challenge, and one after a stale nonce.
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
    // An invalid, host-less or non-HTTP(S) address throws before any request is made.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw rtl::Error(kInvalidAddress,
                         QStringLiteral("Dirección: \"%1\"\nCausa: no es una dirección HTTP válida")
                             .arg(url.toString(QUrl::RemoveUserInfo)));
    // User info is removed so no password appears in error details.
    FShownAddress = url.toString(QUrl::RemoveUserInfo);

    // Credentials written into the address serve as the request's own when it
    // has none; the network layer never sees them, so that only this client
    // answers challenges.
    if (username.isEmpty() && password.isEmpty() && !url.userInfo().isEmpty()) {
        username = url.userName();
        password = url.password();
    }
    url.setUserInfo(QString());
    url.setFragment(QString());
    // Kept for digest authenticators, whose uri must match what the request line carries.
    FRequestTarget = RequestTargetOf(url);
    return url;
}

// Returns only for a 401 answer this client is to answer.
void THttpClient::FailUnlessChallenge(const TAnswer &answer) const
{
    // Redirects arrive here because of the manual policy, and are reported with their target but
    // never followed.
    if (answer.Status >= 300 && answer.Status < 400) {
        Fail(kNoPicture, answer.statusText() + QStringLiteral("; las redirecciones no se siguen") +
                             (answer.Location.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" (a %1)").arg(QString::fromUtf8(answer.Location))));
    }
    if (answer.Status != 401)
        Fail(kNoPicture, answer.statusText());
    // With HandleAuthentication off, every 401 becomes the login-needed message.
    if (!HandleAuthentication)
        Fail(kNeedsLogin, answer.statusText() + QStringLiteral("; la cámara exige autenticación"));
}

// The first challenge: an authenticator for its scheme, filled in by the
// request's credentials and OnAuthorization.
std::unique_ptr<TAuthentication>
THttpClient::StartAuthentication(const TAnswer &answer, const QString &username, const QString &password)
{
    // Digest is preferred over Basic whenever both are offered, whatever their order.
    std::unique_ptr<TAuthentication> authentication = AuthenticatorFor(answer);
    if (!authentication)
        Fail(kUnsupportedLogin,
             answer.statusText() +
                 QStringLiteral("; la cámara no ofrece ningún esquema de autenticación admitido"));
    authentication->Username = username;
    authentication->Password = password;
    if (auto *digest = dynamic_cast<TDigestAuthentication *>(authentication.get()))
        digest->Uri = FRequestTarget;
    // OnAuthorization must set handled to true. With no handler every challenge fails as rejected,
    // even when the address carried credentials.
    bool handled = false;
    if (OnAuthorization)
        OnAuthorization(this, *authentication, handled);
    if (!handled)
        Fail(kRejected, answer.statusText() + QStringLiteral("; no se dieron credenciales"));
    return authentication;
}

// A challenge after credentials were sent: only a stale nonce is worth one
// more try.
void THttpClient::RenewStaleNonce(const TAnswer &answer, TAuthentication &authentication,
                                  bool staleRetried) const
{
    auto *digest = dynamic_cast<TDigestAuthentication *>(&authentication);
    std::optional<httpauth::DigestChallenge> renewed;
    // Renewal happens only for a digest authenticator, only once, and only when the new challenge
    // says stale=true. A plain repeated 401 ends as rejected credentials.
    if (digest && !staleRetried)
        renewed = httpauth::firstUsableDigestChallenge(httpauth::parseChallenges(answer.Challenges));
    if (!renewed || !renewed->stale)
        Fail(kRejected,
             answer.statusText() + QStringLiteral("; la cámara rechazó el usuario o la contraseña"));
    // digest is non-null here, because renewed is set only when it is.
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
    if (FCancelled)
        throw Cancelled();
    const QNetworkRequest request = BuildRequest(url, authorization);
    // An expired deadline fails here instead of starting a request with no time left.
    const auto remaining = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    if (remaining.count() == 0)
        Fail(kNoAnswer, QStringLiteral("sin respuesta completa en %1").arg(seconds(TotalTimeout)));

    // The reply is deleted when Send returns, which is why auto-deletion was turned off in the
    // constructor.
    std::unique_ptr<QNetworkReply> reply(FManager->get(request));
    reply->setReadBufferSize(ReadBufferSize);
    QByteArray body = ReceiveBody(*reply, remaining);
    return ReadAnswer(*reply, std::move(body));
}

QNetworkRequest THttpClient::BuildRequest(const QUrl &url, const QByteArray &authorization) const
{
    QNetworkRequest request(url);
    // These attributes keep redirects, cached credentials and the HTTP cache out, so each 401
    // reaches this client and each picture is fetched fresh.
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
QByteArray THttpClient::ReceiveBody(QNetworkReply &reply, std::chrono::milliseconds remaining)
{
    QByteArray body;
    // FReply lets Cancel reach this reply during the wait. It is cleared before any throw, so it
    // never outlives the reply.
    FReply = &reply;
    const TFailure failure = WaitForReply(reply, remaining, body);
    FReply = nullptr;
    // Cancellation is checked before any limit. After that, the bytes left when finished fired are
    // appended and the cap is checked once more.
    if (FCancelled)
        throw Cancelled();
    FailOnLimit(failure);
    body += reply.readAll();
    if (body.size() > MaxBodySize)
        FailOnLimit(TFailure::TooLarge);
    return body;
}

// Runs the event loop until the reply finishes or a limit aborts it, taking
// the body as it arrives. Returns the limit that ended the wait, if any.
THttpClient::TFailure THttpClient::WaitForReply(QNetworkReply &reply, std::chrono::milliseconds remaining,
                                                QByteArray &body)
{
    QEventLoop loop;
    TFailure failure = TFailure::None;
    // Only the first cause is kept. abort makes the reply emit finished, which quits the loop, so
    // a later timer or readyRead cannot relabel the failure.
    auto stop = [&](TFailure why) {
        if (failure == TFailure::None)
            failure = why;
        reply.abort();
    };

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer totalTimer;
    totalTimer.setSingleShot(true);
    // The connect timer stops at the first sign of progress: the request sent, headers received or
    // body data.
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] { stop(TFailure::ConnectTimeout); });
    QObject::connect(&totalTimer, &QTimer::timeout, &loop, [&] { stop(TFailure::TotalTimeout); });
    QObject::connect(&reply, &QNetworkReply::requestSent, &loop, [&] { connectTimer.stop(); });
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        connectTimer.stop();
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        // A declared Content-Length over the cap aborts before any body is read.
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

    // The connect limit is clipped to the time remaining, so it never outlasts the total timer.
    connectTimer.start(std::min(ConnectTimeout, remaining));
    totalTimer.start(remaining);
    // A reply that has already finished would never emit finished again, so the loop is skipped.
    // User input is held back unless UserInputDuringWait is set.
    if (!reply.isFinished())
        loop.exec(UserInputDuringWait ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    connectTimer.stop();
    totalTimer.stop();
    return failure;
}

void THttpClient::FailOnLimit(TFailure failure) const
{
    // Every case but None throws through Fail, so no case falls into the next.
    switch (failure) {
    case TFailure::ConnectTimeout:
        Fail(kCannotConnect, QStringLiteral("sin conexión en %1").arg(seconds(ConnectTimeout)));
    case TFailure::TotalTimeout:
        Fail(kNoAnswer, QStringLiteral("sin respuesta completa en %1").arg(seconds(TotalTimeout)));
    case TFailure::TooLarge:
        Fail(kNoPicture,
             QStringLiteral("la respuesta supera %1 bytes, demasiado para una foto").arg(MaxBodySize));
    case TFailure::None:
        break;
    }
}

// Status, reason, challenges and redirect target of a finished reply.
THttpClient::TAnswer THttpClient::ReadAnswer(QNetworkReply &reply, QByteArray body) const
{
    TAnswer answer;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived; the reply error decides between the cannot-connect
    // and the interrupted message.
    if (!status.isValid())
        Fail(isConnectFailure(reply.error()) ? kCannotConnect : kInterrupted, reply.errorString());
    answer.Status = status.toInt();
    answer.Reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Several header lines of one name arrive joined; the parser takes both
    // the comma and the line break as separators.
    if (reply.hasRawHeader("WWW-Authenticate"))
        answer.Challenges = reply.rawHeader("WWW-Authenticate").split('\n');
    // Empty when absent; used only in the redirect message.
    answer.Location = reply.rawHeader("Location");
    answer.Body = std::move(body);

    // A 2xx answer cut short is no picture.
    if (answer.Status >= 200 && answer.Status < 300 && reply.error() != QNetworkReply::NoError)
        Fail(kInterrupted, reply.errorString());
    return answer;
}
