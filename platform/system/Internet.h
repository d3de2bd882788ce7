#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace sys {

// The internet transfer control: one background request that reports its state, and
// synchronous fetches. Every transfer has a time-out.
class InternetTransfer {
public:
    enum State { Connecting = 3, Error = 11, ResponseCompleted = 12 };
    struct Reply {
        bool ok = false;
        QByteArray headers;   // status line and header fields, as the server sent them
        QByteArray body;
    };
    virtual ~InternetTransfer() = default;
    // Starts a request; onState is called later on the calling thread's event loop.
    virtual void execute(const QString& url, const QString& operation, std::function<void(int)> onState) = 0;
    // Fetches a document, waiting at most the time-out; the window's timers keep running meanwhile.
    virtual Reply openUrl(const QString& url) = 0;
};

class QtInternetTransfer : public InternetTransfer {
public:
    explicit QtInternetTransfer(int timeoutMs = 10000);
    ~QtInternetTransfer() override;
    void execute(const QString& url, const QString& operation, std::function<void(int)> onState) override;
    Reply openUrl(const QString& url) override;

private:
    int timeoutMs_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace sys
