/*
 * Wraps a FileChooser behind fields set before each call. run builds a request from the fields
 * and, after a successful choice, writes back the flags, filter index, filter and starting folder,
 * so the next call begins from the last result. Open and Save differ only in their flags and the
 * chooser mode. The "|"-separated filter is turned into a buffer separated by character 0, then
 * read back into description and pattern pairs.
 */
#include "cFileDlg.h"

#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

namespace {

// Returns the whole string when it holds no character 0.
QString cutAtNul(const QString& s) {
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

} // namespace

cFileDlg::cFileDlg(forms::FileChooser& chooser)
    : InitDirectory(specialFolderPath(SpecialDocuments)), DlgTitle(QCoreApplication::applicationName()),
      chooser_(chooser) {}

int32_t cFileDlg::openFlags() const {
    int32_t f = 0;
    if (FileMustExist)
        f |= FlagFileMustExist;
    if (MultiSelect)
        f |= FlagAllowMultiSelect;
    if (HideReadOnly)
        f |= FlagHideReadOnly;
    if (readOnly_)
        f |= FlagReadOnly;
    // The caller's Flags are added, less the hook and template bits: with the defaults and Flags
    // 0x220, the result is 0x1004 | 0x200 = 0x1204.
    return f | (Flags & ~(FlagEnableHook | FlagEnableTemplate));
}

int32_t cFileDlg::saveFlags() const {
    // Save always hides read-only files.
    int32_t f = FlagHideReadOnly;
    if (OverwritePrompt)
        f |= FlagOverwritePrompt;
    return f | (Flags & ~(FlagEnableHook | FlagEnableTemplate));
}

QString cFileDlg::filterBuffer(const QString& filter) {
    QString buffer = filter;
    // ":" separates too, so "All|*.*" becomes "All", "*.*", then two empty strings.
    buffer.replace(QLatin1Char('|'), QChar(0));
    buffer.replace(QLatin1Char(':'), QChar(0));
    buffer += QChar(0);
    buffer += QChar(0);
    return buffer;
}

QString cFileDlg::specialFolderPath(int32_t folder) {
    QStandardPaths::StandardLocation where;
    switch (folder) {
    case SpecialDesktop: where = QStandardPaths::DesktopLocation; break;
    case SpecialDocuments: where = QStandardPaths::DocumentsLocation; break;
    case SpecialMusic: where = QStandardPaths::MusicLocation; break;
    case SpecialVideos: where = QStandardPaths::MoviesLocation; break;
    case SpecialPictures: where = QStandardPaths::PicturesLocation; break;
    case SpecialProfile: where = QStandardPaths::HomeLocation; break;
    default:
        qCDebug(lcAlbum) << "no folder for special folder number" << folder;
        return {};
    }
    return QStandardPaths::writableLocation(where);
}

bool cFileDlg::VBGetOpenFileName(QString& Filename, QString& FileTitle) { return run(Kind::Open, Filename, FileTitle); }
// Qt's dialog has no separate preview variant: the same Open dialog.
bool cFileDlg::VBGetOpenFileNamePreview(QString& Filename, QString& FileTitle) {
    return run(Kind::Open, Filename, FileTitle);
}
bool cFileDlg::VBGetSaveFileName(QString& Filename, QString& FileTitle) { return run(Kind::Save, Filename, FileTitle); }

bool cFileDlg::run(Kind kind, QString& Filename, QString& FileTitle) {
    const int32_t flags = kind == Kind::Open ? openFlags() : saveFlags();
    forms::FileChooser::Request request;
    request.mode = kind == Kind::Save ? forms::FileChooser::Mode::Save
                   : (flags & FlagAllowMultiSelect) ? forms::FileChooser::Mode::OpenMultiple
                                                    : forms::FileChooser::Mode::Open;
    request.title = DlgTitle;
    request.directory = InitDirectory;
    // A cancelled call leaves "\0" here, which gives an empty starting name.
    request.fileName = cutAtNul(Filename.left(FileBufferSize));
    request.defaultSuffix = DefaultExt;
    request.fileMustExist = (flags & FlagFileMustExist) != 0;
    request.confirmOverwrite = (flags & FlagOverwritePrompt) != 0;
    // The dialog's list: the pairs of the NUL-separated buffer, up to its empty string.
    const QStringList parts = filterBuffer(Filter).split(QChar(0));
    // Pairs are read until an empty description or empty patterns, so the trailing empty strings
    // end the list.
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        if (parts[i + 1].isEmpty())
            break;
        request.filters.push_back({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    }
    // FilterIndex counts from 1, and 0 or a value past the list picks the first filter.
    request.filterIndex = FilterIndex > 0 ? FilterIndex - 1 : 0;
    if (request.filterIndex >= static_cast<int>(request.filters.size()))
        request.filterIndex = 0;

    // -1 means no owner; otherwise the value is looked up as an unsigned 32-bit window id, and an
    // unknown id gives no owner.
    QWidget* owner = OwnerHwnd != -1 ? QWidget::find(static_cast<WId>(static_cast<uint32_t>(OwnerHwnd))) : nullptr;
    const std::optional<forms::FileChooser::Result> result = chooser_.choose(request, owner);
    if (!result || result->files.isEmpty()) {
        Filename = QString(QChar(0));
        FileTitle = QString(QChar(0));
        return false;
    }
    const QString first = result->files.first();
    // Several files leave only their folder in the file buffer.
    Filename = (result->files.size() > 1 ? QFileInfo(first).absolutePath() : first).left(FileBufferSize);
    FileTitle = result->files.size() > 1 ? QString() : VBGetFileTitle(first).left(TitleBufferSize);
    // Since openFlags adds Flags, bits written back here stay set in later calls even if their
    // property is cleared.
    Flags = flags;
    readOnly_ = (flags & FlagReadOnly) != 0;
    FilterIndex = result->filterIndex + 1;
    if (result->filterIndex >= 0 && result->filterIndex < static_cast<int>(request.filters.size())) {
        const forms::FileChooser::Filter& chosen = request.filters[result->filterIndex];
        // Later calls offer only the chosen pair, rebuilt with character 0 so the buffer splits it
        // again.
        Filter = chosen.description + QChar(0) + chosen.patterns.join(QLatin1Char(';'));
    }
    // For one file this is its full path; for several it is their folder.
    InitDirectory = Filename;
    return true;
}

bool cFileDlg::ExistFile(const QString& path) {
    const QFileInfo info(path);
    // A folder gives false.
    return info.exists() && info.isFile();
}

QString cFileDlg::VBGetFileTitle(const QString& path) {
    // Cuts after the last "/" or "\"; with neither, lastIndexOf gives -1 and the whole path is
    // kept, so "C:\a\b.jpg" gives "b.jpg".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cutAtNul(path.mid(cut + 1).left(FileBufferSize));
}
