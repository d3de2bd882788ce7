#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace forms {

// The common file dialog. Callers describe the dialog in the terms of the programs (a filter
// list of descriptions and patterns); the Qt implementation shows a QFileDialog, tests script
// the answers.
class FileChooser {
public:
    enum class Mode { Open, OpenMultiple, Save };

    struct Filter {
        QString description;
        QStringList patterns;   // "*.jpg", "*.*"; matched without regard to case
        bool operator==(const Filter&) const = default;
    };

    struct Request {
        Mode mode = Mode::Open;
        QString title;
        QString directory;            // start folder; empty: the current one
        QString fileName;             // proposed name
        std::vector<Filter> filters;  // empty: every file
        int filterIndex = 0;          // 0-based entry of filters shown first
        QString defaultSuffix;        // without the dot
        bool confirmOverwrite = true; // Save only
        bool fileMustExist = true;    // Open only
    };

    struct Result {
        QStringList files;            // absolute paths, at least one
        int filterIndex = 0;          // 0-based entry chosen
    };

    virtual ~FileChooser() = default;
    // nullopt when the user cancels.
    virtual std::optional<Result> choose(const Request& request, QWidget* parent) = 0;
};

// Splits a filter list written as "Pictures|*.jpg;*.bmp|All|*.*" (the separator "|" or, where
// `colonToo`, also ":") into entries; a trailing description without patterns is dropped.
std::vector<FileChooser::Filter> parseFilterList(const QString& text, bool colonToo = false);

// A wildcard that matches without regard to case on a case-sensitive file system:
// "*.jpg" becomes "*.[jJ][pP][gG]"; "*.*" matches every file, names without a dot too.
QString caseless(const QString& pattern);

class QtFileChooser : public FileChooser {
public:
    std::optional<Result> choose(const Request& request, QWidget* parent) override;
};

} // namespace forms
