/*
 * Tests IniRegistry, which keeps string values under a key path and a value name in an INI file.
 * Values must read back exactly from a fresh instance, keys and names must stay apart, and a
 * hand-written value name that starts with a bracket must survive a rewrite.
 */
#include "platform/system/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(IniRegistryTest, ValuesRoundTripExactlyUnderTheirKeyPath) {
    QTemporaryDir tmp;
    // The file goes under XDG_CONFIG_HOME, here the temporary folder.
    qputenv("XDG_CONFIG_HOME", tmp.path().toUtf8());
    sys::IniRegistry reg("zu");
    EXPECT_EQ(reg.file(), tmp.path() + "/zu.ini");

    const QString key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc";
    EXPECT_FALSE(reg.read(key, "winbgrground").has_value());
    const QString cases[] = {"宝宝成长", "", "a=b", "line1\nline2", "C:\\path\\", " padded "};
    for (const QString& value : cases) {
        ASSERT_TRUE(reg.write(key, "winbgrground", value));
        // A new instance reads the file again, so each value has gone through it.
        EXPECT_EQ(sys::IniRegistry("zu").read(key, "winbgrground"), value) << value.toStdString();
    }
    ASSERT_TRUE(reg.write("other", "winbgrground", "x"));
    ASSERT_TRUE(reg.write(key, "second", "y"));
    // The last case's value remains after writes to other keys and names.
    EXPECT_EQ(reg.read(key, "winbgrground"), " padded ");
    EXPECT_EQ(reg.read(key, "second"), "y");
    EXPECT_EQ(reg.read("other", "winbgrground"), "x");

    QFile f(reg.file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole key path, backslashes included, appears as a section header.
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("[" + key + "]"));
}

TEST(IniRegistryTest, ValueNamedWithABracketStaysAValueWhenTheFileIsRewritten) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/zu.ini";
    const QString key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Left by hand: a value named "[note" (its bracket escaped) whose text ends with ']'.
        f.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc]\n\\[note=see [1]\n");
    }
    sys::IniRegistry reg = sys::IniRegistry::atFile(file);
    ASSERT_EQ(reg.read(key, "[note"), "see [1]");
    ASSERT_TRUE(reg.write(key, "winbgrground", "宝宝成长"));
    EXPECT_EQ(reg.read(key, "winbgrground"), "宝宝成长");
    EXPECT_EQ(reg.read(key, "[note"), "see [1]");
}

} // namespace
