// The settings INI (hand-edited or left by another version): read values, then write one and
// read it back as the program does.
#include <QString>

#include <cstdint>
#include <optional>

#include "fuzz/FuzzFiles.h"
#include "platform/system/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeFile("zu.ini", data, size);
    sys::IniRegistry reg = sys::IniRegistry::atFile(QString::fromStdString(path));
    const QString style = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc");
    const QString settings = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Kelvo\\zu");
    (void)reg.read(style, QStringLiteral("winbgrground"));
    // A value written is read back exactly, whatever else the file holds, and the values of
    // other keys stay as they were.
    const std::optional<QString> other = reg.read(settings, QStringLiteral("VersionServer"));
    const QString value = QStringLiteral("宝宝成长\\x\ny");
    if (!reg.write(style, QStringLiteral("winbgrground"), value))
        __builtin_trap();
    if (reg.read(style, QStringLiteral("winbgrground")) != value)
        __builtin_trap();
    if (reg.read(settings, QStringLiteral("VersionServer")) != other)
        __builtin_trap();
    return 0;
}
