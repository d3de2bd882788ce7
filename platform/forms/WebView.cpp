#include "WebView.h"

#include "platform/log/Log.h"

#include <QTextBrowser>
#include <QUrl>

namespace forms {

namespace {
QTextBrowser* browser(QWidget* w) { return static_cast<QTextBrowser*>(w); }
} // namespace

WebView::WebView() : Control(new QTextBrowser) {
    QTextBrowser* b = browser(w_);
    // Links never load inside the page: they go to the desktop's browser.
    b->setOpenLinks(false);
    b->setOpenExternalLinks(false);
    QObject::connect(b, &QTextBrowser::anchorClicked, b, [this](const QUrl&) { followLink(); });
}

void WebView::Navigate(const QString& url) {
    url_ = url;
    ++navigations_;
    const QString shown = url.toHtmlEscaped();
    // The link's target is fixed: a click always opens url_, whatever the page text holds.
    browser(w_)->setHtml(QStringLiteral("<html><body style='font-family:sans-serif'>"
                                        "<p>在浏览器中打开：</p>"
                                        "<p><a href='#open'>%1</a></p></body></html>")
                             .arg(shown));
}

QString WebView::PageText() const { return browser(w_)->toPlainText(); }

void WebView::followLink() {
    if (url_.isEmpty()) {
        qCDebug(lcPlatform) << "web page link followed before any address was set";
        return;
    }
    if (OpenLink)
        OpenLink(url_);
}

} // namespace forms
