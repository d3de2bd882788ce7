#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace sys {

// The internet transfer control: background requests that report back on the calling thread's
// event loop. Nothing here waits or runs an event loop of its own.
//
// Every call names a context object (never null): its callback runs only while that object lives (a window
// that is closed while a request is pending never hears of it), and at most once per request.
// Every transfer has a time-out, after which it reports a failure.
class InternetTransfer {
public:
    enum State { Connecting = 3, Error = 11, ResponseCompleted = 12 };
    struct Reply {
        bool ok = false;
        QByteArray headers;   // status line and header fields, as the server sent them
        QByteArray body;
    };
    virtual ~InternetTransfer() = default;
    // Starts a request; onState gets Connecting at once, then ResponseCompleted or Error later.
    virtual void execute(const QString& url, const QString& operation, QObject* context,
                         std::function<void(int)> onState) = 0;
    // Fetches a document; onReply gets it later (ok is false when the fetch failed or timed out).
    virtual void openUrl(const QString& url, QObject* context, std::function<void(const Reply&)> onReply) = 0;
};

class QtInternetTransfer : public InternetTransfer {
public:
    explicit QtInternetTransfer(int timeoutMs = 10000);
    ~QtInternetTransfer() override;
    void execute(const QString& url, const QString& operation, QObject* context,
                 std::function<void(int)> onState) override;
    void openUrl(const QString& url, QObject* context, std::function<void(const Reply&)> onReply) override;
    // Transfers started and not yet finished, whether or not anyone still waits for them.
    int pending() const { return pending_; }

private:
    // Arms the time-out and the bookkeeping that every transfer shares.
    void track(QNetworkReply* reply);

    int timeoutMs_;
    int pending_ = 0;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace sys
