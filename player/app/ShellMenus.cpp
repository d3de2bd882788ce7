/*
 * Turns the current resource module's menu and accelerator tables into Qt menus and shortcuts,
 * each running the shell's command with its id. build() needs setWindows() first: without the bar
 * it does nothing, and the popup and shortcuts belong to the windows. Each build forgets every id
 * recorded before. showRecent and showLanguages then add to the rebuilt File and Options menus.
 */
#include "player/app/ShellMenus.h"

#include "player/app/LanguageLibrary.h"
#include "player/app/RecentList.h"
#include "player/app/ResourceModule.h"

#include <QAction>
#include <QShortcut>

using namespace res;

ShellMenus::ShellMenus(QObject* context, Command command) : context_(context), command_(std::move(command)) {}

void ShellMenus::setWindows(QWidget* main, QMenuBar* bar, QWidget* fullscreen)
{
    main_ = main;
    bar_ = bar;
    fullscreen_ = fullscreen;
}

QAction* ShellMenus::addCommand(QMenu* menu, const QString& text, int id, bool listed)
{
    QAction* a = menu->addAction(text);
    a->setData(id);
    if (listed)
        actions_.emplace(id, a);
    // The lambda keeps its own copy of the command, and context_ as receiver ends the connection
    // when the shell goes.
    QObject::connect(a, &QAction::triggered, context_, [command = command_, id] { command(id); });
    return a;
}

QMenu* ShellMenus::buildMenu(const ResourceMenuItem& item, QWidget* parent)
{
    auto* menu = new QMenu(item.text, parent);
    for (const ResourceMenuItem& child : item.items) {
        if (child.isSeparator())
            menu->addSeparator();
        else if (child.isPopup())
            menu->addMenu(buildMenu(child, menu));
        else
            addCommand(menu, child.text, child.id, true);
    }
    return menu;
}

void ShellMenus::build()
{
    if (!bar_)
        return;
    const ResourceModule& module = resourceModule();
    // Both lists are emptied before the old menus are replaced, so neither lookups nor showRecent
    // reach their actions through them.
    actions_.clear();
    recentActions_.clear();
    if (const ResourceMenu* bar = module.menu(IDR_MAINMENU)) {
        bar_->clear();
        for (QAction* old : bar_->actions())
            bar_->removeAction(old);
        for (const ResourceMenuItem& item : bar->items)
            bar_->addMenu(buildMenu(item, bar_));
    }
    if (const ResourceMenu* pop = module.menu(IDR_POPUP); pop && !pop->items.empty()) {
        delete popup_.data();
        // Only the first top-level item of the popup table is used; its children become the
        // popup's items.
        popup_ = buildMenu(pop->items.front(), main_);
    }
    buildAccelerators();
}

void ShellMenus::buildAccelerators()
{
    for (QShortcut* s : shortcuts_)
        delete s;
    shortcuts_.clear();
    const std::vector<ResourceAccel>* table = resourceModule().accelerator(IDR_ACCEL);
    if (!table)
        return;
    // Each key gets one window-wide shortcut per window, so it works in whichever of the main and
    // fullscreen windows is active.
    for (QWidget* window : {main_.data(), fullscreen_.data()}) {
        if (!window)
            continue;
        for (const ResourceAccel& accel : *table) {
            auto* s = new QShortcut(QKeySequence(accel.key), window);
            s->setContext(Qt::WindowShortcut);
            const int id = accel.command;
            QObject::connect(s, &QShortcut::activated, context_, [command = command_, id] { command(id); });
            shortcuts_.push_back(s);
        }
    }
}

std::vector<QAction*> ShellMenus::actions(int id) const
{
    std::vector<QAction*> found;
    auto [from, to] = actions_.equal_range(id);
    for (auto it = from; it != to; ++it)
        if (it->second)
            found.push_back(it->second);
    return found;
}

void ShellMenus::setCheck(int id, bool on)
{
    for (QAction* a : actions(id)) {
        a->setCheckable(true);
        a->setChecked(on);
    }
}

void ShellMenus::hideOutsidePopup(int id)
{
    for (QAction* a : actions(id))
        if (QWidget* parent = qobject_cast<QWidget*>(a->parent()); parent && parent != popup_)
            a->setVisible(false);
}

void ShellMenus::showRecent(const RecentList& recent)
{
    for (QAction* a : recentActions_)
        delete a;
    recentActions_.clear();
    if (!bar_ || bar_->actions().isEmpty() || recent.count() == 0)
        return;
    QMenu* file = bar_->actions().first()->menu();
    if (!file)
        return;
    recentActions_.push_back(file->addSeparator());
    for (int i = 0; i < recent.count(); ++i)
        recentActions_.push_back(addCommand(file, recent.at(i).name, IDM_MRU_FIRST + i, false));
}

void ShellMenus::showLanguages(const std::vector<LanguageEntry>& languages, int current)
{
    if (languages.empty() || !bar_ || bar_->actions().size() <= 2)
        return;
    // The third menu of the bar is taken as Options.
    QMenu* options = bar_->actions().at(2)->menu();
    if (!options)
        return;
    for (QMenu* old : options->findChildren<QMenu*>(QStringLiteral("Language"), Qt::FindDirectChildrenOnly))
        delete old;
    QMenu* sub = options->addMenu(CResString(IDS_LANGUAGE).text());
    sub->setObjectName(QStringLiteral("Language"));
    for (size_t i = 0; i < languages.size(); ++i) {
        QAction* a = addCommand(sub, languages[i].display, IDM_LANGUAGE_FIRST + static_cast<int>(i), true);
        a->setCheckable(true);
        // A current outside 0 to size - 1 leaves every entry unchecked.
        a->setChecked(static_cast<int>(i) == current);
    }
}
