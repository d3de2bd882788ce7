/*
 * Runs GET and POST requests through one QNetworkAccessManager and reports each outcome by
 * callback on the context object's thread. Both entry points build the request the same way. Each
 * then hands the reply to track() for the pending count, cleanup and a backstop time-out, and
 * connects its own finished handler after that. An address that fails strict parsing never reaches
 * the network. Its failure is posted through the event loop, so the callback still comes later and
 * never inside the call.
 */
#include "Internet.h"

#include "platform/log/Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace sys {

namespace {

// Rebuilds a header block from Qt's parsed reply, for example "HTTP/1.1 200 OK\r\n" followed by
// one "Name: value\r\n" per raw header. The version is always written as 1.1.
QByteArray headerText(QNetworkReply* reply) {
    QByteArray text;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        text += "HTTP/1.1 " + QByteArray::number(status.toInt()) + ' ' +
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
    }
    for (const auto& pair : reply->rawHeaderPairs())
        text += pair.first + ": " + pair.second + "\r\n";
    return text;
}

QNetworkRequest makeRequest(const QString& url, int timeoutMs) {
    // StrictMode makes a malformed address invalid instead of repairing it, and both callers test
    // validity before sending.
    QNetworkRequest req{QUrl(url, QUrl::StrictMode)};
    req.setTransferTimeout(timeoutMs);
    // Redirects are followed unless they go from HTTPS to HTTP. AlwaysNetwork keeps any cache from
    // answering in the server's place.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return req;
}

// A reply with an HTTP status is a completed response, whatever the status says.
bool answered(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }

} // namespace

QtInternetTransfer::QtInternetTransfer(int timeoutMs)
    : timeoutMs_(timeoutMs), manager_(std::make_unique<QNetworkAccessManager>()) {}

QtInternetTransfer::~QtInternetTransfer() {
    // Replies still running die with the manager; none of their handlers may run on the way.
    for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>())
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
}

void QtInternetTransfer::track(QNetworkReply* reply) {
    ++pending_;
    // Connected before the caller's handler, so the count is right when that handler runs.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        --pending_;
        // deleteLater keeps the reply alive for the caller's finished handler, which is connected
        // later and so runs after this one.
        reply->deleteLater();
    });
    // In case the transfer time-out does not cover connection set-up.
    QTimer::singleShot(timeoutMs_ + 500, reply, [reply] {
        // The timer uses the reply as its context, so it is cancelled when the reply is deleted.
        // abort() ends an unfinished reply with finished, so both handlers run as for any other
        // end.
        if (!reply->isFinished()) {
            qCDebug(lcPlatform) << "transfer timed out:" << reply->url().toString();
            reply->abort();
        }
    });
}

void QtInternetTransfer::execute(const QString& url, const QString& operation, QObject* context,
                                 std::function<void(int)> onState) {
    const QNetworkRequest req = makeRequest(url, timeoutMs_);
    if (!req.url().isValid()) {
        qCDebug(lcPlatform) << "request not sent, invalid address:" << url;
        QTimer::singleShot(0, context, [onState] {
            if (onState)
                onState(Error);
        });
        return;
    }
    // Any operation other than "post", in any case, is sent as a GET. The POST carries an empty
    // body.
    QNetworkReply* reply = operation.compare(QLatin1String("post"), Qt::CaseInsensitive) == 0
                               ? manager_->post(req, QByteArray())
                               : manager_->get(req);
    track(reply);
    if (onState)
        onState(Connecting);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, onState] {
        // Success means the server answered at all, so a 404 still reports ResponseCompleted.
        const bool ok = answered(reply);
        if (!ok)
            qCDebug(lcPlatform) << "request failed:" << reply->url().toString() << reply->errorString();
        if (onState)
            onState(ok ? ResponseCompleted : Error);
    });
}

void QtInternetTransfer::openUrl(const QString& url, QObject* context, std::function<void(const Reply&)> onReply) {
    const QNetworkRequest req = makeRequest(url, timeoutMs_);
    if (!req.url().isValid()) {
        qCDebug(lcPlatform) << "fetch not sent, invalid address:" << url;
        QTimer::singleShot(0, context, [onReply] {
            if (onReply)
                onReply(Reply{});
        });
        return;
    }
    QNetworkReply* reply = manager_->get(req);
    track(reply);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, onReply] {
        Reply out;
        out.ok = answered(reply);
        if (out.ok) {
            out.headers = headerText(reply);
            // The body is read only for answered replies, so an error page that carries a status
            // comes back with ok true.
            out.body = reply->readAll();
        } else {
            qCDebug(lcPlatform) << "fetch failed:" << reply->url().toString() << reply->errorString();
        }
        if (onReply)
            onReply(out);
    });
}

} // namespace sys
