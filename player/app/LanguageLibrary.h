#pragma once

#include "player/app/ResourceModule.h"
#include "player/lang/LanguageTable.h"

#include <QString>

#include <memory>
#include <vector>

// One entry of the language list: entry 0 is the program's own table ("application", no
// module); the others are libraries vistrelPlayer_<name>.so of the program's folder.
struct LanguageEntry {
    QString file;      // "application" or the library's file name without folder
    QString display;   // its string 2000
    const ResourceModule* module = nullptr;   // null: the program's own table
};

// A library's table as a resource module, after checking all of it: the ABI version, every
// text valid UTF-8 of at most 255 characters, ids unique, menus well nested, accelerators on
// printable keys. Null (with the reason in *problem) when any check fails.
std::unique_ptr<ResourceModule> moduleFromTable(const VistrelLangTable* table, QString* problem = nullptr);

// Loads the library at this full path and converts its table (GUI thread only: the loaded
// modules are kept in one list without a lock); null when it does not load,
// lacks the entry function or its table fails a check. A library that loaded stays loaded
// for the rest of the run, and so does its module.
const ResourceModule* loadLanguageModule(const QString& path);

// The language list of a folder: names matched without regard to case and sorted, entry 0
// the program's own, at most ten entries; libraries without string 2000 are left out.
// Empty when no library counts.
std::vector<LanguageEntry> scanLanguageFolder(const QString& folder);

constexpr int kMaxLanguages = 10;

// The language of Qt's own texts that goes with an entry, as Qt names its catalogues: the
// library's name between "vistrelPlayer_" and ".so" when that is a locale name ("zh_CN"), or
// the locale of a language named there or by its string 2000 ("简体中文"); empty (Qt's
// English) for the program's own table and for languages not known here.
QString qtLanguageOf(const LanguageEntry& entry);
