/*
 * Builds the program's own resource table in code and keeps a pointer to the module that every
 * lookup reads from. Lookups by id use std::map find and return a pointer into the module, or null
 * when absent; string lookups return an empty string instead. resourceModule falls back to the
 * program's table whenever no module is set, and CResString copies one string of that module out
 * as UTF-8.
 */
#include "player/app/ResourceModule.h"

namespace {

using Item = ResourceMenuItem;

// A command entry carries text and a command id, with no submenu.
Item cmd(const char* text, int id) { return Item{QString::fromUtf8(text), id, {}}; }
// Every field keeps its default: empty text, id 0 and no items. That is the combination
// isSeparator tests for.
Item sep() { return Item{}; }
// A submenu entry keeps id 0; its items make isPopup true.
Item popup(const char* text, std::vector<Item> items) { return Item{QString::fromUtf8(text), 0, std::move(items)}; }

// Fills all four kinds of table. The main menu and the accelerator table share id 109 without
// clashing, because each kind has its own map.
ResourceModule makeProgramModule()
{
    using namespace res;
    ResourceModule m;
    m.name = QStringLiteral("application");
    const std::pair<int, const char*> strings[] = {
        {103, "vistrel Player"}, {109, "MYQUENTA"}, {110, "QuentaFWin"}, {111, "QuentaInfo"},
        {112, "GENERAL"}, {113, "Source:"}, {114, "Duration:"}, {115, "File Size:"}, {116, "Bitrate:"},
        {117, "VIDEO"}, {118, "Video Size:"}, {119, "Frame Rate:"}, {120, "AUDIO"}, {121, "Channels:"},
        {122, "Sample Rate:"}, {123, "Sample Depth:"}, {124, "STREAMING"}, {125, "Lost Video:"},
        {126, "Recv. Video:"}, {127, "Lost Audio:"}, {128, "Recv. Audio:"}, {129, "sec"},
        {130, "kByte"}, {131, "bit"}, {132, "kBit/s"}, {133, "pixel"}, {134, "fps"}, {135, "Hz"},
        {137, "Title:"}, {138, "Date:"}, {139, "Description:"}, {140, "Created with:"},
        {141, "Cannot open"}, {142, "Buffer Size must be between 0 and 60"},
        {143, "Timeout must be between 0 and 60"}, {144, "UDP Port must be between 0 and 65535"},
        {145, "Error"}, {146, "COPYRIGHT"}, {147, "Movie Info"}, {148, "Display Size:"},
        {149, "Copyright:"}, {150, "Language"}, {2000, "English"},
    };
    // Each pair becomes one string entry; with operator[] a repeated id would keep the last text.
    for (const auto& [id, text] : strings)
        m.strings[id] = QString::fromUtf8(text);

    // The zoom commands are listed once and copied into both the View menu and the context popup,
    // so both show the same five entries in the same order.
    std::vector<Item> zoomItems = {cmd("25%", IDM_ZOOM25), cmd("50%", IDM_ZOOM50), cmd("100%", IDM_ZOOM100),
                                   cmd("200%", IDM_ZOOM200), cmd("400%", IDM_ZOOM400)};
    std::vector<Item> view = zoomItems;
    view.push_back(sep());
    view.push_back(cmd("&Fullscreen", IDM_FULLSCREEN));
    // The order here is the order shown: File, View, Options (with Postfilter nested as a
    // submenu), then Help.
    m.menus[IDR_MAINMENU].items = {
        popup("&File", {cmd("&Open", IDM_OPEN), cmd("Open &URL", IDM_OPENURL),
                        cmd("&Load Background Image", IDM_BACKGROUND), sep(), cmd("Movie &Info", IDM_MOVIEINFO),
                        sep(), cmd("&Exit", IDM_EXIT)}),
        popup("&View", view),
        popup("&Options", {cmd("&Repeat", IDM_REPEAT), cmd("&DirectX Support", IDM_DIRECTX),
                           popup("&Postfilter", {cmd("Automatic", IDM_PF_AUTO), cmd("De-Blocking", IDM_PF_DEBLOCK),
                                                 cmd("De-Ringing", IDM_PF_DERING),
                                                 cmd("De-Blocking + De-Ringing", IDM_PF_BOTH),
                                                 cmd("No Postfilter", IDM_PF_NONE)}),
                           sep(), cmd("&Network Options", IDM_NETOPTIONS), cmd("&Save Stream as", IDM_SAVESTREAM)}),
        popup("&Help", {cmd("&About", IDM_ABOUT)}),
    };
    // The context menu repeats the View entries, but its Fullscreen text has no mnemonic
    // ampersand.
    std::vector<Item> popupItems = zoomItems;
    popupItems.push_back(sep());
    popupItems.push_back(cmd("Fullscreen", IDM_FULLSCREEN));
    // The popup resource holds a single top-level submenu, and that submenu's items are the
    // context menu.
    m.menus[IDR_POPUP].items = {popup("Popup", popupItems)};

    // Alt + '?' and Alt + '/' as characters: '?' is typed with Shift on most layouts.
    m.accelerators[IDR_ACCEL] = {
        {QKeyCombination(Qt::AltModifier, Qt::Key_Question), IDM_ABOUT},
        {QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Question), IDM_ABOUT},
        {QKeyCombination(Qt::AltModifier, Qt::Key_Slash), IDM_ABOUT},
    };

    // Dialog texts are keyed by control id. Ids 1 and 2 are the OK and Cancel buttons (IDOK,
    // IDCANCEL), and every dialog below uses them.
    m.dialogs[IDD_ABOUT] = {QStringLiteral("Info"),
                            {{1, "OK"}, {1100, "vistrel Player"}, {1101, "Version 2.12 build 3"},
                             {1102, "Copyright (C) Orvantek. All rights reserved."},
                             {1103, "www.orvantek.example"}, {1104, "support@orvantek.example"}}};
    m.dialogs[IDD_OPENURL] = {QStringLiteral("Open URL"), {{1, "OK"}, {2, "Cancel"}, {1001, "URL:"}}};
    m.dialogs[IDD_YUV] = {QStringLiteral("YUV Settings"),
                          {{1, "OK"}, {2, "Cancel"}, {1001, "QCIF (176 x 144)"}, {1002, "CIF (352 x 288)"},
                           {1003, "4CIF (704 x 576)"}, {1004, "QVGA (320 x 240)"}, {1005, "VGA (640 x 480)"},
                           {1006, "SDTV (720 x 576)"}, {1007, "User defined"}, {1010, "25 Hz"}, {1011, "30 Hz"},
                           {1012, "15 Hz"}, {1013, "User defined"}, {1016, "YUV 4:2:0 (planar)"},
                           {1017, "YUV 4:2:2 (packed)"}, {1018, "YUV 4:4:4"}, {1019, "YUV 4:1:1"},
                           {1020, "Width"}, {1021, "Height"}, {1022, "Hz"}, {1023, "Frame Resolution"},
                           {1024, "Frame Rate"}, {1025, "Color Space"}}};
    m.dialogs[IDD_NETOPTIONS] = {QStringLiteral("Network Options"),
                                 {{1, "OK"}, {2, "Cancel"}, {1030, "RTP Streaming"}, {1031, "Buffer Size:"},
                                  {1032, "Timeout:"}, {1033, "UDP Port:"}, {1034, "sec"}, {1035, "sec"}}};
    m.dialogs[IDD_SAVESTREAM] = {QStringLiteral("Save RTP streams as"),
                                 {{1, "OK"}, {2, "Cancel"}, {1040, "Save Elementary Streams"},
                                  {1041, "Save uncompressed data"}, {1043, "MPEG-4 Video ES"},
                                  {1044, "MPEG-4 Audio ES"}, {1045, "Save to MP4 File"}, {1046, "-"}, {1047, "-"},
                                  {1048, "-"}, {1049, "Browse"}, {1050, "Browse"}, {1051, "Browse"},
                                  {1052, "Audio PCM"}, {1053, "Browse"}, {1054, "-"}, {1056, "Video YUV"},
                                  {1057, "Browse"}, {1058, "-"}, {1059, "Save every frame in single file"}}};
    return m;
}

// Stays null until setResourceModule is called; the module it points to is not owned here.
const ResourceModule* current = nullptr;

} // namespace

const ResourceMenu* ResourceModule::menu(int id) const
{
    auto it = menus.find(id);
    // The returned pointer stays valid as long as the module does, since std::map nodes do not
    // move.
    return it == menus.end() ? nullptr : &it->second;
}

const std::vector<ResourceAccel>* ResourceModule::accelerator(int id) const
{
    auto it = accelerators.find(id);
    return it == accelerators.end() ? nullptr : &it->second;
}

const ResourceDialog* ResourceModule::dialog(int id) const
{
    auto it = dialogs.find(id);
    return it == dialogs.end() ? nullptr : &it->second;
}

QString ResourceModule::string(int id) const
{
    auto it = strings.find(id);
    // Returns a null QString, so a caller cannot tell a missing string from an empty one;
    // hasString makes that distinction.
    return it == strings.end() ? QString() : it->second;
}

const ResourceModule& programModule()
{
    // Built on the first call only; the same object is returned for the rest of the run.
    static const ResourceModule module = makeProgramModule();
    return module;
}

void setResourceModule(const ResourceModule* module) { current = module; }

// Passing null to setResourceModule makes lookups read the program's table again.
const ResourceModule& resourceModule() { return current ? *current : programModule(); }

// The limit counts UTF-16 code units and is applied before the UTF-8 conversion. An absent id
// yields an empty text.
CResString::CResString(int id)
{
    // 255 characters at most, like the fixed text buffer it stands for.
    text_ = resourceModule().string(id).left(255).toUtf8();
}
