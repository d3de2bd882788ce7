/*
 * Shared support for the language and dialog tests: place copies a built library into a temporary
 * folder under any name, and ShellFixture builds a PlayerShell on a temporary INI registry, a
 * scripted prompter and a scripted file chooser. make constructs and initialises the shell and
 * points it at the library folder, and start does the same and then starts it. Dialogs the shell
 * opens go to answerDialog, or are rejected when none is set.
 */
#pragma once

#include "player/app/PlayerShell.h"
#include "platform/system/Registry.h"
#include "tests/fakes/Fakes.h"

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace langtest {

// Puts a built library into a folder under a name of the test's choice.
inline QString place(const char* library, const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    // QFile::copy will not overwrite an existing file, so any older copy is removed first.
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QString::fromUtf8(library), path)) << library;
    return path;
}

// A shell with scripted services, its language folder and settings file in temporary folders.
class ShellFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The shell is dropped before the global resource module is cleared, so nothing held by
        // the shell outlives it.
        shell.reset();
        setResourceModule(nullptr);
    }
    PlayerShell& make()
    {
        shell = std::make_unique<PlayerShell>(PlayerServices{registry, prompter, files});
        shell->runDialog = [this](QDialog& d) { return answerDialog ? answerDialog(d) : int(QDialog::Rejected); };
        EXPECT_TRUE(shell->initInstance());
        shell->setLanguageFolder(libs.path());
        return *shell;
    }
    PlayerShell& start()
    {
        make();
        shell->start({});
        return *shell;
    }
    std::optional<QString> stored() const { return registry.read(RecentList::registryKey(), QStringLiteral("Language")); }

    QTemporaryDir libs, home;
    // Initialised after home, whose path it uses, because members are built in declaration order.
    sys::IniRegistry registry = sys::IniRegistry::atFile(home.filePath("vistrelPlayer.ini"));
    fakes::ScriptedPrompter prompter;
    fakes::ScriptedFileChooser files;
    std::function<int(QDialog&)> answerDialog;
    // Declared last, so it is destroyed before the services it was given.
    std::unique_ptr<PlayerShell> shell;
};

} // namespace langtest
