#pragma once

// What a language library vistrelPlayer_<name>.so exports: one extern "C" function returning
// a constant table of the player's texts with the same ids as the program's own. Plain C
// data, so that a library needs nothing but a C compiler and the program checks every field
// before it uses any of it.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VISTREL_LANGUAGE_ABI 1u
#define VISTREL_LANGUAGE_ENTRY "vistrelLanguageTable"

// Modifier bits of an accelerator (the same bits as Qt's keyboard modifiers).
#define VISTREL_MOD_SHIFT 0x02000000
#define VISTREL_MOD_CTRL 0x04000000
#define VISTREL_MOD_ALT 0x08000000

// Every text is UTF-8 of at most 255 characters.
typedef struct {
    int32_t id;
    const char* text;
} VistrelLangString;

// Menus flattened in order. An item with command 0 and a text is a popup whose items follow
// one level deeper; command 0 without a text is a separator. Level 0 holds the top entries.
typedef struct {
    int32_t menu;
    int32_t level;
    int32_t command;
    const char* text;
} VistrelLangMenuItem;

// key: a printable ASCII character as upper case (the Qt key code of that character).
typedef struct {
    int32_t table;
    int32_t key;
    int32_t modifiers;
    int32_t command;
} VistrelLangAccel;

// control -1 is the dialog's title.
typedef struct {
    int32_t dialog;
    int32_t control;
    const char* text;
} VistrelLangDialogText;

typedef struct {
    uint32_t abiVersion;
    const VistrelLangString* strings;
    uint32_t stringCount;
    const VistrelLangMenuItem* menuItems;
    uint32_t menuItemCount;
    const VistrelLangAccel* accels;
    uint32_t accelCount;
    const VistrelLangDialogText* dialogTexts;
    uint32_t dialogTextCount;
} VistrelLangTable;

typedef const VistrelLangTable* (*VistrelLangEntry)(void);

#ifdef __cplusplus
}
#endif
