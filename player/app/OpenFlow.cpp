/*
 * Drives every way of opening media. The Open dialog and drops go through openMediaPath, Open URL
 * through openMediaUrl, the recent list through mruOpen and the command line through openNamed.
 * The controller opens files and URLs asynchronously; its callback ends in opened, or in
 * openNamed's own lambda, which updates the recent list and title or shows the error. YUV files
 * are opened synchronously after the format dialog, through openYuvNamed. The recent list and the
 * typed-URL history live here; the recent list is read from and written to the registry only by
 * mruInit and mruSave.
 */
#include "player/app/OpenFlow.h"

#include "platform/forms/FileChooser.h"
#include "platform/log/Log.h"
#include "platform/system/Prompter.h"
#include "player/app/CPlayerCtrl.h"
#include "player/app/CommandLine.h"
#include "player/app/ResourceModule.h"
#include "player/app/SettingsDialogs.h"
#include "player/media/CYuvSource.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

using namespace res;

namespace {

// Why a typed URL cannot be opened before anything is tried; empty when it may be tried.
QString urlProblem(const QString& url)
{
    // The checks run in order: blank, length, control characters, then host and port for rtsp
    // only. Any other scheme passes once the first three checks hold.
    if (url.trimmed().isEmpty())
        return QStringLiteral("empty");
    if (url.size() > 255)
        return QStringLiteral("longer than 255 characters");
    // DEL (0x7f) counts as a control character too, and so do tab and newline, which lie below
    // 0x20.
    for (QChar c : url)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("control character");
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.scheme().compare(QLatin1String("rtsp"), Qt::CaseInsensitive) == 0) {
        if (!parsed.isValid() || parsed.host().isEmpty())
            return QStringLiteral("no host");
        // QUrl leaves port -1 for a port it cannot read, so look at the text itself.
        const QString authority = url.section(QLatin1Char('/'), 2, 2);
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0 && !authority.endsWith(QLatin1Char(']'))) {
            bool ok = false;
            const int port = authority.mid(colon + 1).toInt(&ok);
            // toInt fails on the empty text of "host:", so that is refused, as are ports 0 and
            // 70000.
            if (!ok || port < 1 || port > 65535)
                return QStringLiteral("bad port");
        }
    }
    return {};
}

}  // namespace

OpenFlow::OpenFlow(Host& host, sys::Registry& registry, sys::Prompter& prompter, forms::FileChooser& files)
    : host_(host), registry_(registry), prompter_(prompter), files_(files)
{
}

void OpenFlow::showOpenError(const QString& name)
{
    prompter_.msgBox(CResString(IDS_CANNOT_OPEN).text() + QLatin1Char(' ') + name, sys::Prompter::OkOnly,
                     CResString(IDS_ERROR).text());
}

OpenFlow::YuvOpen OpenFlow::openYuv(const QString& path)
{
    if (!host_.yuvSettingsDialog())
        return YuvOpen::Cancelled;
    // These defaults go into getFormat, which may overwrite them. The rate is cut to an int for
    // the source.
    int width = 352, height = 288, layout = 1;
    double rate = 25.0;
    if (!host_.yuvSettings().getFormat(width, height, rate, layout))
        return YuvOpen::Failed;
    auto* source = new CYuvSource(path.toUtf8().constData(), width, height, static_cast<int>(rate), layout, 5);
    // The engine owns the source from here on, also when it refuses it.
    return host_.controller()->openSource(source) ? YuvOpen::Opened : YuvOpen::Failed;
}

void OpenFlow::openYuvNamed(const QString& path)
{
    // A YUV file never enters the recent list and gets no background.
    switch (openYuv(path)) {
    case YuvOpen::Opened:
        // A YUV file gets only the title and a layout here: no recent-list entry and no
        // background.
        host_.showTitle(path);
        host_.controller()->layout();
        break;
    case YuvOpen::Failed: showOpenError(path); break;
    case YuvOpen::Cancelled: break;
    }
}

void OpenFlow::openNamed(const QString& text, std::function<void()> then)
{
    // Without a controller nothing happens, and `then` does not run either.
    CPlayerCtrl* ctrl = host_.controller();
    if (!ctrl)
        return;
    const NameKind kind = kindOfName(text);
    // An empty name runs `then` at once, so the command line's zoom is still applied.
    if (text.isEmpty()) {
        then();
    } else if (kind == NameKind::Yuv) {
        openYuvNamed(text);
        then();
    } else {
        const bool url = kind == NameKind::Url;
        // The lambda copies the text and `then`, because it runs after this call has returned.
        // Unlike opened, this path neither applies the background nor refreshes the movie info.
        auto done = [this, url, text, then](int ok) {
            if (ok) {
                mruAdd(url, text);
                host_.showTitle(text);
            } else {
                showOpenError(text);
            }
            then();
        };
        const QByteArray name = text.toUtf8();
        if (url)
            ctrl->openUrlAsync(name.constData(), done);
        else
            ctrl->openFileAsync(name.constData(), done);
    }
}

void OpenFlow::openFileDialog(const QString& initialName)
{
    forms::FileChooser::Request request;
    request.mode = forms::FileChooser::Mode::Open;
    request.fileName = initialName;
    // The first filter bundles all types. "*.raw" appears only under YUV, and kindOfName
    // classifies a chosen .raw file as File, so it goes to openFileAsync.
    request.filters = {
        {QStringLiteral("All Files (*.mp4;*.3gp;*.sdp;*.yuv)"),
         {QStringLiteral("*.mp4"), QStringLiteral("*.sdp"), QStringLiteral("*.yuv"), QStringLiteral("*.3gp")}},
        {QStringLiteral("MPEG-4 File (*.mp4)"), {QStringLiteral("*.mp4")}},
        {QStringLiteral("3gp (*.3gp)"), {QStringLiteral("*.3gp")}},
        {QStringLiteral("YUV (*.yuv)"), {QStringLiteral("*.yuv"), QStringLiteral("*.raw")}},
        {QStringLiteral("SDP (*.sdp)"), {QStringLiteral("*.sdp")}},
    };
    request.filterIndex = 0;
    const auto chosen = files_.choose(request, host_.dialogOwner());
    // Cancelling, or choosing nothing, opens nothing.
    if (!chosen || chosen->files.isEmpty())
        return;
    openMediaPath(chosen->files.first());
}

void OpenFlow::openMediaPath(const QString& path)
{
    CPlayerCtrl* ctrl = host_.controller();
    if (!ctrl)
        return;
    // The YUV path refreshes the movie info itself, because it does not pass through opened.
    if (kindOfName(path) == NameKind::Yuv) {
        openYuvNamed(path);
        host_.refreshMovieInfo();
        return;
    }
    // The path is captured by value for the callback, which runs later.
    ctrl->openFileAsync(path.toUtf8().constData(), [this, path](int ok) { opened(ok, false, path); });
}

void OpenFlow::opened(int ok, bool isUrl, const QString& name)
{
    // On success the steps are recent list, title, background, then layout. The movie info is
    // refreshed whether the open succeeded or failed.
    if (ok) {
        mruAdd(isUrl, name);
        host_.showTitle(name);
        host_.applyBackground();
        host_.controller()->layout();
    } else {
        showOpenError(name);
    }
    host_.refreshMovieInfo();
}

void OpenFlow::openUrlDialog()
{
    // d is null when the module lacks this dialog; the texts then fall back to English.
    const ResourceDialog* d = resourceModule().dialog(IDD_OPENURL);
    QDialog dialog(host_.dialogOwner());
    dialog.setObjectName(QStringLiteral("openUrl"));
    dialog.setWindowTitle(d ? d->title : QStringLiteral("Open URL"));
    auto text = [d](int id, const char* fallback) {
        return d && d->texts.count(id) ? d->texts.at(id) : QString::fromUtf8(fallback);
    };
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(text(1001, "URL:"), &dialog));
    auto* combo = new QComboBox(&dialog);
    combo->setObjectName(QStringLiteral("url"));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(320);
    row->addWidget(combo, 1);
    // The history is shown in reverse order, and the edit field starts with its last entry.
    const auto& urls = urlHistory_.urls();
    for (auto it = urls.rbegin(); it != urls.rend(); ++it)
        combo->addItem(*it);
    combo->setEditText(urls.empty() ? QString() : urls.back());
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(text(IDOK, "OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(text(IDCANCEL, "Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* column = new QVBoxLayout(&dialog);
    column->addLayout(row);
    column->addWidget(buttons);
    if (host_.runModal(dialog) != QDialog::Accepted)
        return;
    openMediaUrl(combo->currentText());
}

void OpenFlow::openMediaUrl(const QString& url)
{
    CPlayerCtrl* ctrl = host_.controller();
    if (!ctrl)
        return;
    // Kept before opening, so that a URL that fails can be corrected.
    if (!url.isEmpty())
        urlHistory_.add(url);
    const QString problem = urlProblem(url);
    if (!problem.isEmpty()) {
        qCDebug(lcPlayer) << "URL not tried:" << problem;
        // A URL refused here goes through opened with ok 0, so it gets the same error box and
        // movie-info refresh as a URL that failed to open.
        opened(0, true, url);
        return;
    }
    ctrl->openUrlAsync(url.toUtf8().constData(), [this, url](int ok) { opened(ok, true, url); });
}

void OpenFlow::mruOpen(int n)
{
    CPlayerCtrl* ctrl = host_.controller();
    // n is 1-based: 0, a negative number or a number past the count is ignored.
    if (!ctrl || n <= 0 || n > recent_.count())
        return;
    // The entry is copied, because the callback may run after the list has changed.
    const RecentList::Entry entry = recent_.at(n - 1);
    const QByteArray name = entry.name.toUtf8();
    // The entry stays in the list when it fails; on success it moves to the top.
    auto done = [this, entry](int ok) { opened(ok, entry.isUrl, entry.name); };
    if (entry.isUrl)
        ctrl->openUrlAsync(name.constData(), done);
    else
        ctrl->openFileAsync(name.constData(), done);
}

void OpenFlow::mruAdd(bool isUrl, const QString& name)
{
    // The menus are told only when add reports a change.
    if (recent_.add(isUrl, name))
        host_.recentChanged();
}

void OpenFlow::mruInit()
{
    // The list starts empty, so loading again replaces it instead of adding to it.
    recent_.clear();
    recent_.load(registry_);
    host_.recentChanged();
}

void OpenFlow::mruSave() { recent_.save(registry_); }
