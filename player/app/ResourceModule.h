#pragma once

#include <QByteArray>
#include <QKeyCombination>
#include <QString>

#include <map>
#include <vector>

// The texts of the player's user interface: strings, menus, accelerators and dialog texts,
// each kind with its own id space, as one table. The program carries its own table; a
// language library returns another with the same ids. GUI thread only.
struct ResourceMenuItem {
    QString text;                          // empty with id 0: a separator
    int id = 0;                            // command id; 0 for a submenu or a separator
    std::vector<ResourceMenuItem> items;   // a submenu when not empty
    bool isSeparator() const { return id == 0 && text.isEmpty() && items.empty(); }
    bool isPopup() const { return !items.empty(); }
};

struct ResourceMenu {
    std::vector<ResourceMenuItem> items;   // top-level entries (the bar's menus, or the popup's)
};

struct ResourceAccel {
    QKeyCombination key;   // a character key with its modifiers
    int command = 0;
};

struct ResourceDialog {
    QString title;
    std::map<int, QString> texts;   // by control id
};

struct ResourceModule {
    QString name;   // "application" for the program's own table
    std::map<int, QString> strings;
    std::map<int, ResourceMenu> menus;
    std::map<int, std::vector<ResourceAccel>> accelerators;
    std::map<int, ResourceDialog> dialogs;

    const ResourceMenu* menu(int id) const;
    const std::vector<ResourceAccel>* accelerator(int id) const;
    const ResourceDialog* dialog(int id) const;
    // Empty when the table has no such string.
    QString string(int id) const;
    bool hasString(int id) const { return strings.count(id) != 0; }
};

// The program's own table.
const ResourceModule& programModule();
// The module that menus, dialogs, accelerators and CResString read from now on; null gives
// the program's own. The module must outlive its use (language libraries stay loaded).
void setResourceModule(const ResourceModule* module);
const ResourceModule& resourceModule();

// One string of the current resource module, at most 255 characters; empty when absent.
class CResString {
public:
    explicit CResString(int id);
    const char* getText() const { return text_.constData(); }   // UTF-8
    QString text() const { return QString::fromUtf8(text_); }

private:
    QByteArray text_;
};

// Ids used across the program.
namespace res {
enum Strings {
    IDS_TITLE = 103, IDS_MAIN_CLASS = 109, IDS_FULL_CLASS = 110, IDS_INFO_CLASS = 111,
    IDS_CANNOT_OPEN = 141, IDS_ERROR = 145, IDS_MOVIE_INFO = 147, IDS_LANGUAGE = 150,
    IDS_LANGUAGE_NAME = 2000,
};
enum Resources {
    IDR_MAINMENU = 109, IDR_POPUP = 171, IDR_ACCEL = 109,
    IDD_ABOUT = 103, IDD_OPENURL = 170, IDD_YUV = 172, IDD_NETOPTIONS = 176, IDD_SAVESTREAM = 177,
};
enum Commands {
    IDM_EXIT = 105, IDM_ABOUT = 104,
    IDM_OPEN = 32771, IDM_REPEAT = 32772,
    IDM_ZOOM25 = 32773, IDM_ZOOM50 = 32774, IDM_ZOOM100 = 32775, IDM_ZOOM200 = 32776, IDM_ZOOM400 = 32777,
    IDM_DIRECTX = 32778, IDM_PF_DEBLOCK = 32779, IDM_OPENURL = 32780, IDM_FULLSCREEN = 32781,
    IDM_BACKGROUND = 32782, IDM_PF_DERING = 32783, IDM_PF_BOTH = 32784, IDM_PF_NONE = 32785,
    IDM_MOVIEINFO = 32786, IDM_NETOPTIONS = 32787, IDM_PF_AUTO = 32792, IDM_SAVESTREAM = 32793,
    IDM_MRU_FIRST = 1, IDM_MRU_LAST = 10, IDM_LANGUAGE_FIRST = 5000,
};
enum Controls { IDC_URL = 1000, IDOK = 1, IDCANCEL = 2 };
} // namespace res
