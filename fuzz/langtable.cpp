// A language library's table (what its entry function returns) from bytes: the checks the
// player runs on every field before it uses any (ABI version, UTF-8 texts, unique ids, menu
// nesting, accelerator keys), then the module's look-ups on a table that passed.
#include <QLoggingCategory>
#include <QString>

#include <cstdint>

#include "fuzz/LangTableBytes.h"
#include "player/app/LanguageLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)quiet;
    fuzz::LangTableFromBytes bytes(data, size);
    QString problem;
    const std::unique_ptr<ResourceModule> module = moduleFromTable(&bytes.table, &problem);
    if (!module) {
        if (problem.isEmpty())   // a refusal always says why
            __builtin_trap();
        return 0;
    }
    const VistrelLangTable& t = bytes.table;
    for (uint32_t i = 0; i < t.stringCount; ++i)
        if (!module->hasString(t.strings[i].id))
            __builtin_trap();
    for (uint32_t i = 0; i < t.menuItemCount; ++i)
        (void)module->menu(t.menuItems[i].menu);
    for (uint32_t i = 0; i < t.accelCount; ++i)
        (void)module->accelerator(t.accels[i].table);
    for (uint32_t i = 0; i < t.dialogTextCount; ++i)
        (void)module->dialog(t.dialogTexts[i].dialog);
    return 0;
}
