// The three settings dialogs, built with the current module's texts and driven through their
// controls: enabling, Browse, OK rules, Cancel and close, values kept between uses.
#include "LangTestHelpers.h"

#include "player/app/CPlayerCtrl.h"
#include "player/app/SettingsDialogs.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CSpinLock.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <mutex>

namespace {

// Finds a control by its object name, which the dialogs set to the decimal control id. A missing
// control is only a non-fatal failure and the result is then null, so callers that use the result
// directly rely on the control being there.
template <class T = QWidget>
T* ctl(QDialog& d, int id)
{
    T* w = d.findChild<T*>(QString::number(id));
    EXPECT_TRUE(w) << "control " << id;
    return w;
}

// The button must exist and be enabled before it is pressed, so a click on a disabled control
// fails the test instead of doing nothing. ASSERT_TRUE here returns from click only, and the
// caller goes on with its next step.
void click(QDialog& d, int id)
{
    auto* b = ctl<QAbstractButton>(d, id);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isEnabled()) << id;
    b->click();
}

// Collects the enabled state of each id in the order given, so one EXPECT_EQ compares a whole row
// of controls against a vector.
std::vector<bool> enabled(QDialog& d, std::initializer_list<int> ids)
{
    std::vector<bool> out;
    for (int id : ids)
        out.push_back(ctl(d, id)->isEnabled());
    return out;
}

// ---- Save RTP streams as -------------------------------------------------------------------

TEST(SaveStreamDialog, RowsBrowseOkAndCancel)
{
    // The scripted chooser hands out queued answers and records each request, so an answer is
    // pushed just before every Browse click and the requests are read back after the dialog ends.
    fakes::ScriptedFileChooser files;
    // The same dialog object serves all three uses below, so the flags and paths it stores carry
    // over from one use to the next.
    CSaveStreamDlg dlg;
    using D = CSaveStreamDlg;
    // First use: everything off; checking Video YUV opens its row.
    bool ok = dlg.doModal(nullptr, files, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Save RTP streams as");
        EXPECT_EQ(ctl<QLabel>(d, 1058)->text(), "-");
        // On first use none of the twelve controls of the other rows is enabled, and the YUV path
        // label shows "-".
        EXPECT_EQ(enabled(d, {1049, 1046, 1050, 1047, 1057, 1058, 1059, 1053, 1054, 1045, 1051, 1048}),
                  std::vector<bool>(12, false));
        // Checking 1056 enables 1057, 1058 and 1059 but leaves 1049 of another row disabled.
        click(d, 1056);
        EXPECT_EQ(enabled(d, {1057, 1058, 1059, 1049}), (std::vector<bool>{true, true, true, false}));
        // The answer is queued before 1057 is clicked, so that Browse finds it; its path then
        // becomes the dialog's Yuv path.
        files.answers.push_back(forms::FileChooser::Result{{"/tmp/out/pictures.yuv"}, 0});
        click(d, 1057);
        click(d, 1059);
        // 1049 is still disabled after the clicks above, and click asserts that a button is
        // enabled, so 1043 has to be pressed before 1049.
        click(d, 1043);
        files.answers.push_back(std::nullopt);   // Browse cancelled: the field stays
        click(d, 1049);
        // The cancelled Browse gave no path, so the row's label keeps its "-".
        EXPECT_EQ(ctl<QLabel>(d, 1046)->text(), "-");
        click(d, 1);
        return d.result();
    });
    EXPECT_TRUE(ok);
    // Two requests, one for each Browse click, the cancelled one included.
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[0].filters, (std::vector<forms::FileChooser::Filter>{{"Raw Video", {"*.yuv"}}}));
    // The YUV Browse asks for a file to write, so the chosen file need not exist yet.
    EXPECT_FALSE(files.requests[0].fileMustExist);
    EXPECT_EQ(files.requests[1].filters, (std::vector<forms::FileChooser::Filter>{{"MPEG-4 Video ES", {"*.m4v"}}}));
    EXPECT_EQ(dlg.paths[D::Yuv], "/tmp/out/pictures.yuv");
    EXPECT_EQ(dlg.paths[D::VideoES], "");
    // Only the flags of the three checkboxes clicked are true; the other three stay false.
    EXPECT_EQ(dlg.flags, (std::array<bool, D::kFlags>{true, false, true, false, false, true}));

    // Second use shows the first; unchecking Video YUV closes its row; Cancel keeps the object.
    dlg.flags[D::SaveMp4] = true;
    // The snapshot is taken after SaveMp4 is set by hand, so the Cancel check below also covers a
    // flag that was set outside the dialog.
    const auto before = dlg.flags;
    ok = dlg.doModal(nullptr, files, [&](QDialog& d) {
        // The second use opens with the checks and the path of the first OK.
        EXPECT_TRUE(ctl<QCheckBox>(d, 1056)->isChecked());
        EXPECT_TRUE(ctl<QCheckBox>(d, 1059)->isChecked());
        EXPECT_EQ(ctl<QLabel>(d, 1058)->text(), "/tmp/out/pictures.yuv");
        EXPECT_EQ(enabled(d, {1045, 1051, 1048}), std::vector<bool>(3, false));   // MP4 never
        // Unchecking 1056 disables its Browse, its label and 1059, while the stored path is kept,
        // as the check of paths[Yuv] after Cancel shows.
        click(d, 1056);
        EXPECT_EQ(enabled(d, {1057, 1058, 1059}), std::vector<bool>(3, false));
        click(d, 1052);
        // This PCM path reaches only the dialog's controls; after Cancel, paths[Pcm] must still be
        // empty.
        files.answers.push_back(forms::FileChooser::Result{{"/tmp/out/sound.pcm"}, 0});
        click(d, 1053);
        click(d, 2);
        return d.result();
    });
    // Cancel throws away every change: the flags equal the snapshot, and the YUV path of the first
    // use survives.
    EXPECT_FALSE(ok);
    EXPECT_EQ(dlg.flags, before);
    EXPECT_EQ(dlg.paths[D::Pcm], "");
    EXPECT_EQ(dlg.paths[D::Yuv], "/tmp/out/pictures.yuv");

    // Closing the window is Cancel.
    ok = dlg.doModal(nullptr, files, [&](QDialog& d) {
        // The checkbox toggled here must not reach flags, because closing the window rejects the
        // dialog.
        click(d, 1044);
        d.close();
        return d.result();
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(dlg.flags[D::SaveAudioES]);
}

// The fixture builds the shell on scripted services; answerDialog drives whatever dialog a command
// opens.
class SettingsShellTest : public langtest::ShellFixture {};

TEST_F(SettingsShellTest, SaveStreamCommandGivesTheEngineTheChosenFiles)
{
    // make builds the shell without starting it, so the program's own English texts are in use.
    PlayerShell& s = make();
    // The handler runs when the command opens the dialog: it checks the YUV row, browses to a file
    // in the home folder, checks 1059 and accepts.
    answerDialog = [&](QDialog& d) {
        click(d, 1056);
        files.answers.push_back(forms::FileChooser::Result{{home.filePath("a.yuv")}, 0});
        click(d, 1057);
        click(d, 1059);
        click(d, 1);
        return d.result();
    };
    EXPECT_TRUE(s.command(res::IDM_SAVESTREAM));
    // The engine is read under the controller's spin lock, the same lock every engine access in
    // these tests takes.
    std::lock_guard<CSpinLock> guard(s.controller()->lock());
    EXPECT_EQ(QString::fromUtf8(s.controller()->engine()->getYUVFile()), home.filePath("a.yuv"));
    // The checked 1059 reaches the engine as 1.
    EXPECT_EQ(s.controller()->engine()->getSeparateYUVFiles(), 1);
}

// ---- Network Options ---------------------------------------------------------------------

TEST_F(SettingsShellTest, NetworkOptionsTable)
{
    // Each case has the three field texts, the error messages expected in the order shown, and
    // whether OK closes the dialog.
    struct Case {
        const char *buffer, *timeout, *port;
        QStringList messages;
        bool closes;
    };
    // The first row has all three fields out of range but expects only the buffer message, so the
    // checks stop at the first bad field, in the order buffer, timeout, port.
    const QString b = "Buffer Size must be between 0 and 60", t = "Timeout must be between 0 and 60",
                  p = "UDP Port must be between 0 and 65535";
    const Case cases[] = {
        {"61", "99", "70000", {b}, false},
        {"60", "61", "5000", {t}, false},
        {"60", "60", "65536", {p}, false},
        {"4294967296", "1", "1", {b}, false},   // beyond 32 bits, never wrapped to 0
        {"4294967356", "1", "1", {b}, false},
        {"12a", "1", "1", {b}, false},           // pasted text
        {"", "1", "1", {b}, false},
        {"3", "-1", "1", {t}, false},
        {"60", "0", "65535", {}, true},
        {"0", "60", "0", {}, true},
    };
    // One shell serves every case; each case first resets the engine to known values under the
    // lock.
    PlayerShell& s = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.buffer) + " " + c.timeout + " " + c.port);
        {
            std::lock_guard<CSpinLock> guard(s.controller()->lock());
            // The engine keeps milliseconds and the dialog shows seconds, so 5000 ms appears as
            // "5" in 1037 while the port appears as given.
            s.controller()->engine()->setBufferMs(5000);
            s.controller()->engine()->setTimeoutMs(7000);
            s.controller()->engine()->setUdpPort(6970);
        }
        // Cleared so each case sees only the messages its own OK raised.
        prompter.shown.clear();
        bool stayedOpen = false;
        answerDialog = [&](QDialog& d) {
            EXPECT_EQ(ctl<QLineEdit>(d, 1037)->text(), "5");   // filled from the engine
            EXPECT_EQ(ctl<QLineEdit>(d, 1039)->text(), "6970");
            ctl<QLineEdit>(d, 1037)->setText(c.buffer);
            ctl<QLineEdit>(d, 1038)->setText(c.timeout);
            ctl<QLineEdit>(d, 1039)->setText(c.port);
            // OK with a bad field leaves the dialog open, its result not Accepted; the handler
            // then presses Cancel so doModal can return.
            click(d, 1);
            stayedOpen = d.result() != QDialog::Accepted;
            if (stayedOpen)
                click(d, 2);
            return d.result();
        };
        EXPECT_TRUE(s.command(res::IDM_NETOPTIONS));
        EXPECT_EQ(stayedOpen, !c.closes);
        QStringList messages;
        for (const auto& shown : prompter.shown) {
            EXPECT_EQ(shown.title, "Error");
            messages << shown.text;
        }
        EXPECT_EQ(messages, c.messages);
        std::lock_guard<CSpinLock> guard(s.controller()->lock());
        CPlayerEngine* e = s.controller()->engine();
        if (c.closes) {
            // Accepted fields are seconds stored times 1000: "60" becomes 60000 ms and "0" becomes
            // 0, and the port is stored as typed.
            EXPECT_EQ(e->getBufferMs(), QByteArray(c.buffer).toInt() * 1000);
            EXPECT_EQ(e->getTimeoutMs(), QByteArray(c.timeout).toInt() * 1000);
            EXPECT_EQ(e->getUdpPort(), QByteArray(c.port).toInt());
        } else {
            // A refused OK followed by Cancel leaves the engine with the values set before the
            // case.
            EXPECT_EQ(e->getBufferMs(), 5000);
            EXPECT_EQ(e->getUdpPort(), 6970);
        }
    }
}

// readNumber takes only plain digits whose value fits an unsigned 32-bit number: 4294967295
// passes, one more fails, and empty text, a leading space or sign, a decimal point and the other
// listed texts are refused.
TEST(NetworkOptions, NumbersAreDigitsWithinThirtyTwoBits)
{
    unsigned v = 0;
    EXPECT_TRUE(CNetOptionsDlg::readNumber("4294967295", v));
    EXPECT_EQ(v, 4294967295u);
    for (const char* bad : {"4294967296", "99999999999", "", " 1", "+1", "1.0", "١"})
        EXPECT_FALSE(CNetOptionsDlg::readNumber(QString::fromUtf8(bad), v)) << bad;
}

// ---- YUV Settings --------------------------------------------------------------------------

TEST(YuvSettingsDialog, InitialStateAndEnabling)
{
    // A fresh dialog starts on the default radios 1002, 1010 and 1016, with rate "25.00", size 352
    // by 288, and all eight dependent controls disabled.
    CYuvSettingsDlg dlg;
    dlg.doModal(nullptr, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "YUV Settings");
        EXPECT_TRUE(ctl<QRadioButton>(d, 1002)->isChecked());
        EXPECT_TRUE(ctl<QRadioButton>(d, 1010)->isChecked());
        EXPECT_TRUE(ctl<QRadioButton>(d, 1016)->isChecked());
        EXPECT_EQ(enabled(d, {1008, 1009, 1020, 1021, 1014, 1022, 1018, 1019}), std::vector<bool>(8, false));
        EXPECT_EQ(ctl<QLineEdit>(d, 1014)->text(), "25.00");
        EXPECT_EQ(ctl<QLineEdit>(d, 1008)->text(), "352");
        EXPECT_EQ(ctl<QLineEdit>(d, 1009)->text(), "288");
        // 1007 enables only the four size controls and 1005 disables them again; 1013 enables the
        // rate pair and 1012 disables it.
        click(d, 1007);
        EXPECT_EQ(enabled(d, {1008, 1009, 1020, 1021, 1014, 1022}),
                  (std::vector<bool>{true, true, true, true, false, false}));
        click(d, 1005);
        EXPECT_EQ(enabled(d, {1008, 1009, 1020, 1021}), std::vector<bool>(4, false));
        click(d, 1013);
        EXPECT_EQ(enabled(d, {1014, 1022}), std::vector<bool>(2, true));
        click(d, 1012);
        EXPECT_EQ(enabled(d, {1014, 1022}), std::vector<bool>(2, false));
        click(d, 2);
        return d.result();
    });
    // Clicks are stored at once, also before Cancel.
    EXPECT_EQ(dlg.resolution, 4);
    // resolution 4 and rateChoice 2 are what the last clicks left, stored even though the dialog
    // was cancelled.
    EXPECT_EQ(dlg.rateChoice, 2);
    int w = 0, h = 0, layout = 0;
    double rate = 0;
    // getFormat returns 1 when the stored choices are in its tables and fills size, rate and
    // layout; for these choices that is 640 by 480, 15.0 and layout 1.
    EXPECT_EQ(dlg.getFormat(w, h, rate, layout), 1);
    EXPECT_EQ(std::tie(w, h, layout), std::make_tuple(640, 480, 1));
    EXPECT_EQ(rate, 15.0);
}

TEST(YuvSettingsDialog, OkRulesTable)
{
    struct Case {
        const char *width, *height, *rate;
        bool closes;
        int w, h;
        double reported;   // the rate getFormat reports
    };
    // A negative rate closes and reports 1.0, while zero, text, NaN, infinities and 3e9 keep the
    // dialog open. Only a leading part is parsed, so "1,5" reads as 1. Sizes of 0 pass, but a
    // negative, empty or out-of-int value is refused.
    const Case cases[] = {
        {"352", "288", "-5", true, 352, 288, 1.0},
        {"352", "288", "0", false, 0, 0, 0},
        {"352", "288", "0.00", false, 0, 0, 0},
        {"352", "288", "", false, 0, 0, 0},
        {"352", "288", "abc", false, 0, 0, 0},
        {"352", "288", "nan", false, 0, 0, 0},
        {"352", "288", "inf", false, 0, 0, 0},
        {"352", "288", "-inf", false, 0, 0, 0},
        {"352", "288", "3e9", false, 0, 0, 0},
        {"352", "288", "12.5", true, 352, 288, 12.5},
        {"352", "288", "  7", true, 352, 288, 7.0},
        {"352", "288", "1,5", true, 352, 288, 1.0},   // C locale: the comma ends the number
        {"352", "288", "29.9700000001", true, 352, 288, 29.97},   // 9 characters are read
        {"0", "0", "25", true, 0, 0, 25.0},            // no range check on the size
        {"-5", "288", "25", false, 0, 0, 0},
        {"352", "", "25", false, 0, 0, 0},
        {"3000000000", "288", "25", false, 0, 0, 0},   // beyond a signed 32-bit number
        {"4294967296", "288", "25", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " " + c.height + " '" + c.rate + "'");
        // A new dialog for each case, so no earlier choice carries over.
        CYuvSettingsDlg dlg;
        const bool ok = dlg.doModal(nullptr, [&](QDialog& d) {
            // Clicking 1007 and 1013 enables the size and rate fields that are filled next.
            click(d, 1007);
            click(d, 1013);
            ctl<QLineEdit>(d, 1008)->setText(c.width);
            ctl<QLineEdit>(d, 1009)->setText(c.height);
            ctl<QLineEdit>(d, 1014)->setText(c.rate);
            click(d, 1);
            // The result is read before a possible Cancel, which would turn it into Rejected and
            // hide whether OK closed the dialog.
            const int result = d.result();
            if (result != QDialog::Accepted)
                click(d, 2);
            return result;
        });
        EXPECT_EQ(ok, c.closes);
        if (!c.closes)
            continue;
        int w = 0, h = 0, layout = 0;
        double rate = 0;
        EXPECT_EQ(dlg.getFormat(w, h, rate, layout), 1);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // The rate is parsed from text, so it is compared as a double; for example "29.9700000001"
        // is reported as 29.97.
        EXPECT_DOUBLE_EQ(rate, c.reported);
    }
}

TEST(YuvSettingsDialog, SecondUseShowsTheFirstOk)
{
    CYuvSettingsDlg dlg;
    ASSERT_TRUE(dlg.doModal(nullptr, [&](QDialog& d) {
        // The first use picks 1017, 1003 and 1011 and accepts.
        click(d, 1017);
        click(d, 1003);
        click(d, 1011);
        click(d, 1);
        return d.result();
    }));
    // The second use shows the first OK's radios; closing it rejects the dialog and changes
    // nothing.
    dlg.doModal(nullptr, [&](QDialog& d) {
        EXPECT_TRUE(ctl<QRadioButton>(d, 1017)->isChecked());
        EXPECT_TRUE(ctl<QRadioButton>(d, 1003)->isChecked());
        EXPECT_TRUE(ctl<QRadioButton>(d, 1011)->isChecked());
        d.close();
        return d.result();
    });
    int w = 0, h = 0, layout = 0;
    double rate = 0;
    EXPECT_EQ(dlg.getFormat(w, h, rate, layout), 1);
    // Those choices give 704 by 576, 30.0 and layout 5.
    EXPECT_EQ(std::tie(w, h, layout), std::make_tuple(704, 576, 5));
    EXPECT_EQ(rate, 30.0);
    // A choice outside the tables reports nothing and leaves the layout alone.
    dlg.resolution = 7;
    layout = 9;
    EXPECT_EQ(dlg.getFormat(w, h, rate, layout), 0);
    EXPECT_EQ(layout, 9);
}

TEST_F(SettingsShellTest, DialogsTakeTheCurrentLanguagesTexts)
{
    // The Chinese library is placed and stored as the choice before start, so the shell begins in
    // it as language 1.
    langtest::place(ZH_LIBRARY, libs, QStringLiteral("vistrelPlayer_简体中文.so"));
    registry.write(RecentList::registryKey(), "Language", QStringLiteral("vistrelPlayer_简体中文.so"));
    PlayerShell& s = start();
    ASSERT_EQ(s.currentLanguage(), 1);
    QStringList titles;
    answerDialog = [&](QDialog& d) {
        titles << d.windowTitle();
        // Only the Network Options dialog, named "176", is driven to an error; every dialog is
        // then rejected, so no setting changes.
        if (d.objectName() == "176") {
            ctl<QLineEdit>(d, 1037)->setText("61");
            click(d, 1);
            EXPECT_NE(d.result(), QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    s.command(res::IDM_NETOPTIONS);
    s.command(res::IDM_SAVESTREAM);
    EXPECT_EQ(titles, (QStringList{"网络选项", "RTP 流另存为"}));
    // The single message comes from the refused buffer, with the library's title and text.
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].title, "错误");
    EXPECT_EQ(prompter.shown[0].text, "缓冲时间必须在 0 到 60 之间");
}

} // namespace
