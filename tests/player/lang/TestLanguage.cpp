// A small language library for the tests; each variant leaves out or breaks one thing.
#include "player/lang/LanguageTable.h"

namespace {

#ifdef LANG_BAD_ABI
// Under LANG_BAD_ABI the table carries the fixed value 99 in place of VISTREL_LANGUAGE_ABI.
constexpr uint32_t kAbi = 99;
#else
constexpr uint32_t kAbi = VISTREL_LANGUAGE_ABI;
#endif

// Each entry pairs a numeric id with its text; the flags drop id 2000, or add an over-long 142, a
// second 145, a byte string for 142, or an entry 106.
const VistrelLangString strings[] = {
#ifndef LANG_NO_NAME
    {2000, LANG_DISPLAY},
#endif
    {145, "Fehler"}, {147, "Filminfo"}, {150, "Sprache"}, {129, "Sek."},
#ifdef LANG_LONG_STRING
    {142, "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
          "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
          "01234567890123456789012345678901234567890123456789012345"},
#endif
#ifdef LANG_DUPLICATE_ID
    {145, "Noch ein Fehler"},
#endif
#ifdef LANG_BAD_UTF8
    {142, "\xe4\xb8"},
#endif
#ifdef LANG_HAS_106
    {106, "Hinweis"},
#endif
};

#ifndef LANG_NO_MENU
// Menu and accelerator arrays exist only without LANG_NO_MENU.
const VistrelLangMenuItem menuItems[] = {
    {109, 0, 0, "&Datei"},  {109, 1, 32771, "&Öffnen"}, {109, 1, 32786, "Film&info"}, {109, 1, 0, nullptr},
    {109, 1, 105, "&Beenden"}, {109, 0, 0, "&Ansicht"}, {109, 1, 32781, "&Vollbild"},
    {109, 0, 0, "&Optionen"}, {109, 1, 32772, "&Wiederholen"}, {109, 1, 32787, "&Netzwerk"},
    {109, 0, 0, "&Hilfe"}, {109, 1, 104, "&Über"},
    {171, 0, 0, "Popup"}, {171, 1, 32781, "Vollbild"},
};
const VistrelLangAccel accels[] = {{109, 'H', VISTREL_MOD_CTRL, 104}};
#endif

const VistrelLangDialogText dialogTexts[] = {{176, -1, "Netzwerk"}, {176, 1, "Gut"}};

// Deduces each array's length at compile time, so the counts follow whatever entries the flags
// left in.
template <typename T, uint32_t N>
constexpr uint32_t countOf(const T (&)[N]) { return N; }

// Under LANG_NO_MENU both the menu and the accelerator pointers are null with zero counts.
const VistrelLangTable table = {
    kAbi, strings, countOf(strings),
#ifdef LANG_NO_MENU
    nullptr, 0, nullptr, 0,
#else
    menuItems, countOf(menuItems), accels, countOf(accels),
#endif
    dialogTexts, countOf(dialogTexts),
};

} // namespace

#ifndef LANG_NO_ENTRY
// Returns the address of the static table through an unmangled, exported name.
extern "C" __attribute__((visibility("default"))) const VistrelLangTable* vistrelLanguageTable(void) { return &table; }
#else
// LANG_NO_ENTRY exports the table under another name, leaving no vistrelLanguageTable symbol.
extern "C" __attribute__((visibility("default"))) const VistrelLangTable* somethingElse(void) { return &table; }
#endif
