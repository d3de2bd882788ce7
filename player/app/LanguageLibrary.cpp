/*
 * Loads language libraries with dlopen, checks the table each one's entry function returns and
 * turns it into a ResourceModule. readTable checks the ABI version and row counts, then strings,
 * menus (through readMenus), accelerators and dialog texts, in that order. It stops at the first
 * failure and reports the reason through fail. Modules that pass are kept in a static map by full
 * path, so loading the same path again returns the same module without reopening the library.
 * scanLanguageFolder builds the list the language switch offers from the matching files of a
 * folder, and qtLanguageOf maps an entry to a Qt locale name.
 */
#include "player/app/LanguageLibrary.h"

#include <QLocale>

#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace {

// Upper bound on each of the table's four row counts, checked by rowsUsable before any row is
// read.
constexpr uint32_t kMaxRows = 100000;
// 255 UTF-16 units take at most 765 bytes of UTF-8.
constexpr size_t kMaxTextBytes = 765;

// A null pointer yields an empty text, accepted only when allowNull is set. strnlen looks at no
// more than 766 bytes, so a text with no terminator within that range is refused without reading
// further. The decoded text must also be valid UTF-8 and at most 255 UTF-16 units long.
bool readText(const char* p, QString& out, bool allowNull = false)
{
    if (!p) {
        out.clear();
        return allowNull;
    }
    const size_t n = ::strnlen(p, kMaxTextBytes + 1);
    if (n > kMaxTextBytes)
        return false;
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decode(QByteArrayView(p, static_cast<qsizetype>(n)));
    return !decode.hasError() && out.size() <= 255;
}

template <typename Row>
bool rowsUsable(const Row* rows, uint32_t count)
{
    // An empty table may leave its pointer null; a table with any rows needs one.
    return count <= kMaxRows && (count == 0 || rows != nullptr);
}

bool popupsFilled(const std::vector<ResourceMenuItem>& items)
{
    for (const ResourceMenuItem& item : items) {
        // An item with id 0 and text is a popup. One with id 0 and no text is a separator, which
        // may have no children.
        if (item.id == 0 && !item.text.isEmpty() && item.items.empty())
            return false;   // a popup without items
        if (!popupsFilled(item.items))
            return false;
    }
    return true;
}

bool fail(QString* problem, const QString& why)
{
    if (problem)
        *problem = why;
    return false;
}

// Rows come depth-first, each with a level. paths[menu] holds the item vectors open at each level:
// index 0 is the menu's top list, and each popup pushes its child vector. A row's level may be at
// most the current depth, and resizing the path to level+1 closes any deeper popups. Example:
// levels 0 (popup), 1, 1, 0 put two items under the popup and the last one back at the top.
bool readMenus(const VistrelLangTable& t, ResourceModule& m, QString* problem)
{
    std::map<int, std::vector<std::vector<ResourceMenuItem>*>> paths;
    std::map<int, std::set<int>> commands;
    for (uint32_t i = 0; i < t.menuItemCount; ++i) {
        const VistrelLangMenuItem& row = t.menuItems[i];
        auto& path = paths[row.menu];
        // The first row of a menu creates its entry in m.menus and starts the path at its top
        // list.
        if (path.empty())
            path.push_back(&m.menus[row.menu].items);
        if (row.level < 0 || static_cast<size_t>(row.level) >= path.size())
            return fail(problem, QStringLiteral("menu %1: item %2 out of its level").arg(row.menu).arg(i));
        path.resize(static_cast<size_t>(row.level) + 1);
        ResourceMenuItem item;
        // Only command-0 rows, that is separators and popups, may have a null text.
        if (!readText(row.text, item.text, row.command == 0))
            return fail(problem, QStringLiteral("menu %1: text of item %2").arg(row.menu).arg(i));
        item.id = row.command;
        // Command ids must be unique within one menu; the same id may appear in different menus.
        if (row.command != 0 && !commands[row.menu].insert(row.command).second)
            return fail(problem, QStringLiteral("menu %1: command %2 twice").arg(row.menu).arg(row.command));
        // A separator may not stand at the top level of a menu.
        if (row.command == 0 && row.level == 0 && item.text.isEmpty())
            return fail(problem, QStringLiteral("menu %1: separator at the top").arg(row.menu));
        const bool isPopup = row.command == 0 && !item.text.isEmpty();
        path.back()->push_back(std::move(item));
        if (isPopup)
            path.push_back(&path.back()->back().items);
    }
    // This check runs after all rows, because a popup's children only come after the popup itself.
    for (const auto& [id, menu] : m.menus)
        if (!popupsFilled(menu.items))
            return fail(problem, QStringLiteral("menu %1: an empty popup").arg(id));
    return true;
}

bool readTable(const VistrelLangTable& t, ResourceModule& m, QString* problem)
{
    // The version is checked before any other field of the table is read.
    if (t.abiVersion != VISTREL_LANGUAGE_ABI)
        return fail(problem, QStringLiteral("ABI version %1").arg(t.abiVersion));
    if (!rowsUsable(t.strings, t.stringCount) || !rowsUsable(t.menuItems, t.menuItemCount) ||
        !rowsUsable(t.accels, t.accelCount) || !rowsUsable(t.dialogTexts, t.dialogTextCount))
        return fail(problem, QStringLiteral("row counts"));
    for (uint32_t i = 0; i < t.stringCount; ++i) {
        QString text;
        if (!readText(t.strings[i].text, text))
            return fail(problem, QStringLiteral("string %1").arg(t.strings[i].id));
        if (!m.strings.emplace(t.strings[i].id, text).second)
            return fail(problem, QStringLiteral("string %1 twice").arg(t.strings[i].id));
    }
    if (!readMenus(t, m, problem))
        return false;
    // The tuple (table, key, modifiers) makes each accelerator unique within its table.
    std::set<std::tuple<int, int, int>> keys;
    constexpr int kModifiers = VISTREL_MOD_SHIFT | VISTREL_MOD_CTRL | VISTREL_MOD_ALT;
    for (uint32_t i = 0; i < t.accelCount; ++i) {
        const VistrelLangAccel& a = t.accels[i];
        // Only key codes 0x20 to 0x7e and only the shift, ctrl and alt bits are accepted. Both
        // values are then cast to Qt types unchanged.
        if (a.key < 0x20 || a.key > 0x7e || (a.modifiers & ~kModifiers) != 0)
            return fail(problem, QStringLiteral("accelerator %1").arg(i));
        if (!keys.emplace(a.table, a.key, a.modifiers).second)
            return fail(problem, QStringLiteral("accelerator %1 twice").arg(i));
        m.accelerators[a.table].push_back(
            {QKeyCombination(Qt::KeyboardModifiers(a.modifiers), Qt::Key(a.key)), a.command});
    }
    std::set<std::pair<int, int>> controls;
    for (uint32_t i = 0; i < t.dialogTextCount; ++i) {
        const VistrelLangDialogText& d = t.dialogTexts[i];
        QString text;
        // Control -1 stands for the dialog's title; any other negative value is refused.
        if (d.control < -1 || !readText(d.text, text))
            return fail(problem, QStringLiteral("dialog %1 control %2").arg(d.dialog).arg(d.control));
        // Only one text is allowed per pair of dialog and control, the title included.
        if (!controls.emplace(d.dialog, d.control).second)
            return fail(problem, QStringLiteral("dialog %1 control %2 twice").arg(d.dialog).arg(d.control));
        ResourceDialog& dialog = m.dialogs[d.dialog];
        if (d.control == -1)
            dialog.title = text;
        else
            dialog.texts[d.control] = text;
    }
    return true;
}

bool matchesLibraryName(const QString& name)
{
    // The prefix is 14 characters and the suffix 3; qtLanguageOf cuts the stem with exactly these
    // lengths. The size check keeps the prefix and suffix from overlapping.
    static const QString prefix = QStringLiteral("vistrelPlayer_"), suffix = QStringLiteral(".so");
    return name.size() >= prefix.size() + suffix.size() && name.startsWith(prefix, Qt::CaseInsensitive) &&
           name.endsWith(suffix, Qt::CaseInsensitive);
}

} // namespace

// A null table only sets the reason. The module is built fresh, so a failed check discards
// everything read so far.
std::unique_ptr<ResourceModule> moduleFromTable(const VistrelLangTable* table, QString* problem)
{
    if (!table) {
        fail(problem, QStringLiteral("no table"));
        return nullptr;
    }
    auto module = std::make_unique<ResourceModule>();
    if (!readTable(*table, *module, problem))
        return nullptr;
    return module;
}

const ResourceModule* loadLanguageModule(const QString& path)
{
    // Loaded libraries and their modules stay for the whole run, as menus may point into them.
    static std::map<QString, std::unique_ptr<ResourceModule>> loaded;
    if (auto it = loaded.find(path); it != loaded.end())
        return it->second.get();
    // RTLD_NOW resolves all symbols at load, so a library with unresolved symbols fails here
    // rather than later. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded
    // afterwards.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCDebug(lcPlayer) << "language library not loaded:" << path << ::dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<VistrelLangEntry>(::dlsym(handle, VISTREL_LANGUAGE_ENTRY));
    // The reason is preset for a missing entry function; moduleFromTable overwrites it when a
    // check fails.
    QString problem = QStringLiteral("no entry function");
    std::unique_ptr<ResourceModule> module = entry ? moduleFromTable(entry(), &problem) : nullptr;
    if (!module) {
        qCDebug(lcPlayer) << "language library refused:" << path << problem;
        ::dlclose(handle);
        return nullptr;
    }
    module->name = QFileInfo(path).fileName();
    const ResourceModule* kept = module.get();
    loaded.emplace(path, std::move(module));
    return kept;
}

std::vector<LanguageEntry> scanLanguageFolder(const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    // Hidden files are listed too, and matchesLibraryName ignores case.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (matchesLibraryName(name))
            names << name;
    // Sorting fixes the order of the entries, and with it the language menu ids that PlayerShell
    // derives from their indexes.
    std::sort(names.begin(), names.end());
    std::vector<LanguageEntry> list;
    if (names.isEmpty())
        return list;
    // The program's own texts are entry 0; they never come from a file.
    if (programModule().hasString(res::IDS_LANGUAGE_NAME))
        list.push_back({QStringLiteral("application"), programModule().string(res::IDS_LANGUAGE_NAME), nullptr});
    for (const QString& name : names) {
        // The limit counts the program's own entry too.
        if (list.size() >= static_cast<size_t>(kMaxLanguages))
            break;
        const ResourceModule* module = loadLanguageModule(dir.absoluteFilePath(name));
        if (!module || !module->hasString(res::IDS_LANGUAGE_NAME)) {
            qCDebug(lcPlayer) << "language library left out:" << name;
            continue;
        }
        list.push_back({name, module->string(res::IDS_LANGUAGE_NAME), module});
    }
    // A single entry offers no choice, so the list is emptied. This happens when every library was
    // left out, or when there is just one library and the program lacks its name.
    if (list.size() == 1)
        list.clear();
    return list;
}

QString qtLanguageOf(const LanguageEntry& entry)
{
    if (!entry.module || !matchesLibraryName(entry.file))
        return {};
    // For "vistrelPlayer_de.so" the stem is "de": 14 characters of prefix and 3 of ".so" are
    // dropped.
    const QString stem = entry.file.mid(14, entry.file.size() - 14 - 3);
    static const std::pair<const char*, const char*> named[] = {
        {"简体中文", "zh_CN"}, {"中文", "zh_CN"}, {"繁體中文", "zh_TW"}, {"日本語", "ja"}, {"한국어", "ko"},
        {"Deutsch", "de"}, {"Français", "fr"}, {"Español", "es"}, {"Русский", "ru"}};
    // A known name matches either the file's stem or the display name taken from the library.
    for (const auto& [name, locale] : named)
        if (stem == QString::fromUtf8(name) || entry.display == QString::fromUtf8(name))
            return QString::fromLatin1(locale);
    // A locale name such as zh_CN or de reads back unchanged.
    const QLocale locale(stem);
    // A name QLocale cannot read gives the C language and is refused. The stem is kept only when
    // it reads back as the locale's full name, such as "zh_CN", or as its language code, such as
    // "de"; otherwise the result is empty.
    return locale.language() != QLocale::C && (locale.name() == stem || QLocale::languageToCode(locale.language()) == stem)
               ? stem
               : QString();
}
