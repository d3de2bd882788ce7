#pragma once

#include "player/app/RecentList.h"

#include <QString>

#include <functional>

class CPlayerCtrl;
class CYuvSettingsDlg;
class QDialog;
class QWidget;

namespace sys { class Prompter; class Registry; }
namespace forms { class FileChooser; }

// Opening media: the Open dialog, Open URL, drops, the command line's medium and the recent
// list with the typed URLs. Streams open in the background; what follows (recent list, title,
// background, layout, or "Cannot open") runs when the controller reports it, on the GUI thread.
// A YUV file asks for its format first and never enters the recent list. GUI thread only.
class OpenFlow {
public:
    // What the flow needs of the shell around it.
    class Host {
    public:
        virtual CPlayerCtrl* controller() const = 0;   // null once torn down
        virtual QWidget* dialogOwner() const = 0;
        virtual int runModal(QDialog& dialog) = 0;
        virtual bool yuvSettingsDialog() = 0;
        virtual CYuvSettingsDlg& yuvSettings() = 0;
        virtual void showTitle(const QString& text) = 0;
        virtual void applyBackground() = 0;
        virtual void refreshMovieInfo() = 0;
        virtual void recentChanged() = 0;   // the menus show the list again

    protected:
        ~Host() = default;
    };

    OpenFlow(Host& host, sys::Registry& registry, sys::Prompter& prompter, forms::FileChooser& files);

    void openFileDialog(const QString& initialName);
    void openMediaPath(const QString& path);
    void openUrlDialog();
    void openMediaUrl(const QString& url);
    // The command line's medium, if any; `then` runs after it has opened or failed, at once or
    // later (never when it is given up).
    void openNamed(const QString& text, std::function<void()> then);
    void showOpenError(const QString& name);

    void mruOpen(int n);   // 1 .. count
    void mruAdd(bool isUrl, const QString& name);
    void mruInit();        // the list from the registry
    void mruSave();
    const RecentList& recent() const { return recent_; }
    const UrlHistory& urlHistory() const { return urlHistory_; }

private:
    enum class YuvOpen { Opened, Failed, Cancelled };
    YuvOpen openYuv(const QString& path);
    void openYuvNamed(const QString& path);   // title and layout, or the error
    // After an open from the Open dialog, a drop, Open URL or the recent list.
    void opened(int ok, bool isUrl, const QString& name);

    Host& host_;
    sys::Registry& registry_;
    sys::Prompter& prompter_;
    forms::FileChooser& files_;
    RecentList recent_;
    UrlHistory urlHistory_;
};
