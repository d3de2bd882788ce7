#pragma once
#include "Control.h"

#include <QString>
#include <functional>

namespace forms {

// Stands in for the embedded web browser: a page that names the address it was sent to and
// links to it; following the link hands the address to OpenLink (the desktop's own browser),
// so no web content is fetched or run inside the program.
class WebView : public Control {
public:
    WebView();
    void Navigate(const QString& url);
    QString LocationURL() const { return url_; }
    // How many times Navigate ran, for the page's owner.
    int Navigations() const { return navigations_; }
    // The page's text as shown.
    QString PageText() const;
    // Follows the page's link, as a click on it does.
    void followLink();
    std::function<void(const QString&)> OpenLink;

private:
    QString url_;
    int navigations_ = 0;
};

} // namespace forms
