/*
 * Builds file dialogs from filter lists written as text. parseFilterList splits such a list into
 * description and pattern entries, and caseless rewrites each wildcard so it matches regardless of
 * case. QtFileChooser::choose turns a Request into a non-native QFileDialog: the mode picks the
 * file and accept modes, each filter becomes a "description (patterns)" name filter, and the
 * dialog runs modally. It returns the selected files and the position of the chosen filter.
 */
#include "platform/forms/FileChooser.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace forms {

std::vector<FileChooser::Filter> parseFilterList(const QString& text, bool colonToo)
{
    const QStringList parts = text.split(colonToo ? QRegularExpression("[|:]") : QRegularExpression("\\|"));
    std::vector<FileChooser::Filter> out;
    // Takes parts in pairs; with an odd count the last description has no partner and is skipped,
    // e.g. "Pictures|*.jpg|All" gives one entry.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        FileChooser::Filter f;
        f.description = parts[i];
        // Empty pieces are skipped, so "*.jpg;;*.bmp;" yields just two patterns.
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts))
            f.patterns << p.trimmed();
        out.push_back(f);
    }
    return out;
}

QString caseless(const QString& pattern)
{
    // As a wildcard "*.*" would demand a dot, so it is widened to "*" to match names without one.
    if (pattern == "*.*")
        return "*";
    QString out;
    for (const QChar c : pattern) {
        // Letters that have no case pass through unchanged, since "[xx]" would add nothing.
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QString("[%1%2]").arg(c.toLower(), c.toUpper());
        else
            out += c;
    }
    return out;
}

std::optional<FileChooser::Result> QtFileChooser::choose(const Request& request, QWidget* parent)
{
    QFileDialog dialog(parent, request.title, request.directory);
    // Qt's own dialog: the pattern rewriting below needs it, and it looks the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Keeps the rewritten bracket patterns out of the filter names the user sees.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    switch (request.mode) {
    case Mode::Open:
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        break;
    case Mode::OpenMultiple:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Mode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        break;
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);

    QStringList names;
    for (const Filter& f : request.filters) {
        QStringList pats;
        for (const QString& p : f.patterns)
            pats << caseless(p);
        names << QString("%1 (%2)").arg(f.description, pats.join(' '));
    }
    if (!names.isEmpty()) {
        dialog.setNameFilters(names);
        // An out-of-range index leaves the dialog on its first filter.
        if (request.filterIndex >= 0 && request.filterIndex < names.size())
            dialog.selectNameFilter(names[request.filterIndex]);
    }
    // A cancel or an empty selection gives nullopt, so a Result always carries at least one file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    Result r;
    r.files = dialog.selectedFiles();
    // indexOf gives -1 when there are no filters or no match; this is clamped to 0.
    r.filterIndex = std::max<qsizetype>(0, names.indexOf(dialog.selectedNameFilter()));
    return r;
}

} // namespace forms
