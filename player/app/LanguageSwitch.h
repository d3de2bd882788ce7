#pragma once

#include "player/app/LanguageLibrary.h"
#include "platform/forms/QtTranslation.h"

#include <QString>

#include <vector>

namespace sys { class Registry; }

// The player's language switch: the language libraries of a folder, the one in use (the
// resource module that every text, menu and dialog reads, and Qt's own texts to match), and
// the choice kept in the registry beside the recent list. GUI thread only.
class LanguageSwitch {
public:
    explicit LanguageSwitch(sys::Registry& registry);

    // Where the libraries are looked for (the program's folder unless a test says).
    void setFolder(const QString& folder) { folder_ = folder; }
    // The list anew from the folder; the program's own entry counts as in use.
    void scan();
    // The index of the language kept in the registry; 0 when none or none of the list.
    int stored() const;
    // Puts the language at `index` in use and keeps the choice. The program's own table is in
    // use meanwhile, and stays when the index is not in the list: then false, nothing kept.
    bool use(int index);

    const std::vector<LanguageEntry>& languages() const { return languages_; }
    int current() const { return current_; }

private:
    sys::Registry& registry_;
    QString folder_;
    std::vector<LanguageEntry> languages_;
    int current_ = 0;
    forms::QtTranslation qtTexts_;   // Qt's dialogs and buttons in the language shown
};
