#pragma once

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QObject;
class QShortcut;
class RecentList;
struct LanguageEntry;
struct ResourceMenuItem;

// The player's menu table: the menu bar, the popup menu and the accelerators, built from the
// current resource module, with the recent names and the language list added to them. Every
// item and key runs the command of its id through the function given. GUI thread only; the
// menus belong to the windows, whose lifetime the shell keeps.
class ShellMenus {
public:
    using Command = std::function<void(int id)>;
    // `context` ends the items' connections when it goes (the shell).
    ShellMenus(QObject* context, Command command);

    void setWindows(QWidget* main, QMenuBar* bar, QWidget* fullscreen);
    // The menu bar, the popup menu and the accelerators anew from the current resource module.
    void build();
    // The recent names at the end of the File menu, in place of those shown before.
    void showRecent(const RecentList& recent);
    // A Language submenu at the end of the Options menu, the current entry checked; one
    // however often this runs. Nothing without languages.
    void showLanguages(const std::vector<LanguageEntry>& languages, int current);
    void setCheck(int id, bool on);
    // Items that only the popup menu and their ids reach.
    void hideOutsidePopup(int id);

    std::vector<QAction*> actions(int id) const;   // menu bar and popup
    QMenu* popup() const { return popup_; }

private:
    QMenu* buildMenu(const ResourceMenuItem& item, QWidget* parent);
    void buildAccelerators();
    QAction* addCommand(QMenu* menu, const QString& text, int id, bool listed);

    QObject* context_;
    Command command_;
    QPointer<QWidget> main_;
    QPointer<QMenuBar> bar_;
    QPointer<QWidget> fullscreen_;
    QPointer<QMenu> popup_;
    std::vector<QShortcut*> shortcuts_;
    std::vector<QAction*> recentActions_;
    std::multimap<int, QPointer<QAction>> actions_;
};
