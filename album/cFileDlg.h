#pragma once
#include "platform/forms/FileChooser.h"

#include <QString>
#include <cstdint>

// The file dialogs behind properties: Open, Open with preview and Save, over a FileChooser.
// Texts that the dialog fills keep the habits of the original structure: a cancelled dialog
// leaves one character 0 in the file name and title.
class cFileDlg {
public:
    // Dialog flags, by their values in the dialog structure.
    enum : int32_t {
        FlagReadOnly = 0x1,
        FlagOverwritePrompt = 0x2,
        FlagHideReadOnly = 0x4,
        FlagEnableHook = 0x20,
        FlagEnableTemplate = 0x40,
        FlagAllowMultiSelect = 0x200,
        FlagFileMustExist = 0x1000,
    };
    // Shell special folders that have a desktop folder here.
    enum : int32_t { SpecialDesktop = 0, SpecialDocuments = 5, SpecialMusic = 13, SpecialVideos = 14,
                     SpecialPictures = 39, SpecialProfile = 40 };
    static constexpr int FileBufferSize = 1024;
    static constexpr int TitleBufferSize = 512;

    explicit cFileDlg(forms::FileChooser& chooser);

    int32_t OwnerHwnd = -1;
    bool FileMustExist = true;
    bool MultiSelect = false;
    bool HideReadOnly = true;
    QString Filter;
    int32_t FilterIndex = 0;
    QString InitDirectory;
    QString DlgTitle;
    QString DefaultExt;
    int32_t Flags = 0;
    bool OverwritePrompt = true;
    bool ReadOnly() const { return readOnly_; }
    void setInitDirectorySpecial(int32_t folder) { InitDirectory = specialFolderPath(folder); }

    bool VBGetOpenFileName(QString& Filename, QString& FileTitle);
    bool VBGetOpenFileNamePreview(QString& Filename, QString& FileTitle);
    bool VBGetSaveFileName(QString& Filename, QString& FileTitle);
    static bool ExistFile(const QString& path);
    static QString VBGetFileTitle(const QString& path);

    // The flags each dialog is called with.
    int32_t openFlags() const;
    int32_t saveFlags() const;
    // The filter as the dialog structure carries it: every "|" and ":" a character 0, then two more.
    static QString filterBuffer(const QString& filter);
    // The path of a special folder by its number; empty for a number without one.
    static QString specialFolderPath(int32_t folder);

private:
    enum class Kind { Open, Save };
    bool run(Kind kind, QString& Filename, QString& FileTitle);

    forms::FileChooser& chooser_;
    bool readOnly_ = false;
};
