#pragma once

#include "camera/HttpAuthentication.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;
class QDeadlineTimer;

// A synchronous HTTP GET client for camera snapshots. Get waits in a local
// event loop that by default leaves user input queued, so the calling window
// blocks while timers and sockets keep running; with UserInputDuringWait the
// window stays usable and may Cancel the request. Each client has its own
// network manager without proxy; redirects are not followed.
class THttpClient
{
public:
    // Thrown by Get when Cancel ended it: no failure, nothing to report.
    struct Cancelled : std::exception {
        const char *what() const noexcept override { return "camera request cancelled"; }
    };

    using TAuthorizationEvent =
        std::function<void(THttpClient *sender, TAuthentication &authentication, bool &handled)>;

    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // Request settings.
    QString Username;
    QString Password;
    bool BasicAuthentication = true; // send basic credentials unasked when a user or password is set
    QString ContentType;
    QString Accept;
    // Answer a 401 challenge by repeating the request with credentials: the
    // first digest challenge with a supported algorithm, else basic. A stale
    // nonce earns one more try; any other second 401 ends the request, since
    // cameras lock accounts after repeated failures.
    bool HandleAuthentication = false;
    // Called with the authenticator for the challenge's scheme, already holding
    // the request's user and password (and, for digest, the request target and
    // "GET"); it fills it in and sets handled, or the 401 stands.
    TAuthorizationEvent OnAuthorization;

    // Limits. The connect time-out runs until the request has been sent; the
    // total time-out covers the whole Get, challenges included.
    std::chrono::milliseconds ConnectTimeout{5'000};
    std::chrono::milliseconds TotalTimeout{20'000};
    qint64 MaxBodySize = 32 * 1024 * 1024;

    // Whether the wait hands user input on; the caller then keeps its own
    // commands from starting meanwhile.
    bool UserInputDuringWait = false;

    // Path and query of the request in progress, exactly as in the request line.
    QString RequestTarget() const { return FRequestTarget; }

    // GETs the address and returns the body of a 2xx answer. Throws rtl::Error
    // otherwise: what the operator can do as its text, the address (without
    // user information) and the cause as its details. Throws Cancelled when
    // Cancel ended it.
    QByteArray Get(const QString &url);

    // Ends a Get in progress (called from within its wait) or the next one
    // before it sends anything.
    void Cancel();

    // Digest mode as a camera snapshot uses it: no credentials up front and
    // no basic credentials unasked, Content-Type "*/*", Accept "image/jpeg",
    // and challenges answered by the client itself.
    void PrepareDigestRequest();

    // The request target the network layer sends for a URL.
    static QString RequestTargetOf(const QUrl &url);

private:
    struct TAnswer;
    enum class TFailure;

    // The steps of Get.
    QUrl RequestUrl(const QString &address, QString &username, QString &password);
    void FailUnlessChallenge(const TAnswer &answer) const;
    std::unique_ptr<TAuthentication> StartAuthentication(const TAnswer &answer, const QString &username,
                                                         const QString &password);
    void RenewStaleNonce(const TAnswer &answer, TAuthentication &authentication, bool staleRetried) const;
    std::unique_ptr<TAuthentication> AuthenticatorFor(const TAnswer &answer) const;

    // The steps of one request and its answer.
    TAnswer Send(const QUrl &url, const QByteArray &authorization, const QDeadlineTimer &deadline);
    QNetworkRequest BuildRequest(const QUrl &url, const QByteArray &authorization) const;
    QByteArray ReceiveBody(QNetworkReply &reply, std::chrono::milliseconds remaining);
    TFailure WaitForReply(QNetworkReply &reply, std::chrono::milliseconds remaining, QByteArray &body);
    TAnswer ReadAnswer(QNetworkReply &reply, QByteArray body) const;

    [[noreturn]] void Fail(const QString &advice, const QString &cause) const;
    void FailOnLimit(TFailure failure) const;

    std::unique_ptr<QNetworkAccessManager> FManager;
    QString FRequestTarget;
    QString FShownAddress;
    bool FCancelled = false;
    QNetworkReply *FReply = nullptr; // the reply being waited for
};
