#pragma once
#include "FileChooser.h"

#include <QString>
#include <cstdint>

namespace forms {

// The common-dialog control over a FileChooser: Flags, Filter and FileName as properties.
// With multiple selection (cdlOFNAllowMultiselect) and more than one file chosen, FileName is
// the folder followed by the bare names, each part after a character 0; one file gives its full
// path alone; a cancelled dialog gives an empty FileName.
class CommonDialog {
public:
    enum : int32_t { AllowMultiselect = 0x200, Explorer = 0x80000 };

    explicit CommonDialog(FileChooser* chooser) : chooser_(chooser) {}

    int32_t Flags = 0;
    QString Filter;     // "description|patterns|..."
    int FilterIndex = 1;
    QString DialogTitle;
    QString InitDir;
    QString FileName;

    void ShowOpen(QWidget* parent = nullptr);

private:
    FileChooser* chooser_;
};

} // namespace forms
