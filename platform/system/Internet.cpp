#include "Internet.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace sys {

namespace {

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
    QNetworkRequest req{QUrl(url, QUrl::StrictMode)};
    req.setTransferTimeout(timeoutMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return req;
}

} // namespace

QtInternetTransfer::QtInternetTransfer(int timeoutMs)
    : timeoutMs_(timeoutMs), manager_(std::make_unique<QNetworkAccessManager>()) {}

QtInternetTransfer::~QtInternetTransfer() = default;

void QtInternetTransfer::execute(const QString& url, const QString& operation, std::function<void(int)> onState) {
    const QNetworkRequest req = makeRequest(url, timeoutMs_);
    if (!req.url().isValid()) {
        QTimer::singleShot(0, [onState] { if (onState) onState(Error); });
        return;
    }
    QNetworkReply* reply = operation.compare(QLatin1String("post"), Qt::CaseInsensitive) == 0
                               ? manager_->post(req, QByteArray())
                               : manager_->get(req);
    if (onState)
        onState(Connecting);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, onState] {
        // A reply with an HTTP status is a completed response, whatever the status says.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        reply->deleteLater();
        if (onState)
            onState(answered ? ResponseCompleted : Error);
    });
}

InternetTransfer::Reply QtInternetTransfer::openUrl(const QString& url) {
    Reply out;
    const QNetworkRequest req = makeRequest(url, timeoutMs_);
    if (!req.url().isValid())
        return out;
    QNetworkReply* reply = manager_->get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Guard in case the transfer time-out does not cover connection set-up.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard.start(timeoutMs_ + 500);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    out.ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (out.ok) {
        out.headers = headerText(reply);
        out.body = reply->readAll();
    }
    reply->deleteLater();
    return out;
}

} // namespace sys
