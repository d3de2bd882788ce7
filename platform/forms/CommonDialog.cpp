/*
 * Runs the open-file dialog through the chooser given at construction and writes the outcome back
 * into FileName and FilterIndex; without a chooser, or when the user cancels, FileName becomes
 * empty.
 */
#include "CommonDialog.h"

#include "platform/log/Log.h"

#include <QDir>
#include <QFileInfo>

namespace forms {

void CommonDialog::ShowOpen(QWidget* parent) {
    if (!chooser_) {
        qCDebug(lcPlatform) << "no file dialog to show";
        FileName.clear();
        return;
    }
    FileChooser::Request request;
    request.mode = (Flags & AllowMultiselect) ? FileChooser::Mode::OpenMultiple : FileChooser::Mode::Open;
    request.title = DialogTitle;
    request.directory = InitDir;
    request.filters = parseFilterList(Filter);
    // FilterIndex counts from 1 and the chooser counts from 0, so 2 becomes 1; a FilterIndex of 0
    // or below falls back to the first filter.
    request.filterIndex = std::max(0, FilterIndex - 1);
    const auto result = chooser_->choose(request, parent);
    if (!result || result->files.isEmpty()) {
        FileName.clear();
        return;
    }
    FilterIndex = result->filterIndex + 1;
    if (result->files.size() == 1 || !(Flags & AllowMultiselect)) {
        FileName = result->files.front();
        return;
    }
    // The folder of the first file; names from elsewhere stay reachable as relative paths.
    const QString folder = QFileInfo(result->files.front()).absolutePath();
    const QDir dir(folder);
    FileName = folder;
    for (const QString& f : result->files)
        FileName += QChar(0) + dir.relativeFilePath(f);
}

} // namespace forms
