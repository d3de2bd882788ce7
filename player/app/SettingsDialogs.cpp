/*
 * Builds the three settings dialogs in code from the current module's dialog texts and runs each
 * through a caller-supplied runner, which returns the QDialog result code. Each dialog gets OK and
 * Cancel from addButtons; the OK callback validates or commits the values and decides whether the
 * dialog closes. The save-stream dialog edits copies and commits them only on OK. The network
 * dialog writes each field as it checks it, and the YUV dialog stores radio choices on click and
 * typed values on OK. Widgets are parented to the stack dialog or its group boxes, so they go when
 * doModal returns.
 */
#include "player/app/SettingsDialogs.h"

#include "platform/forms/FileChooser.h"
#include "platform/log/Log.h"
#include "platform/system/Prompter.h"
#include "player/app/ResourceModule.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <charconv>
#include <climits>
#include <cmath>

namespace {

using namespace res;

// The current module's texts of one dialog; empty where it has none.
struct DialogTexts {
    // Holds a pointer into the current module, so that module must stay set while the dialog is
    // built.
    explicit DialogTexts(int id) : d(resourceModule().dialog(id)) {}
    QString title() const { return d ? d->title : QString(); }
    QString operator()(int control) const
    {
        if (!d)
            return {};
        // A missing control id gives an empty text, so a module with only some texts still builds
        // the dialog.
        auto it = d->texts.find(control);
        return it == d->texts.end() ? QString() : it->second;
    }
    const ResourceDialog* d;
};

template <class W>
W* named(W* w, int id)
{
    // The id in decimal becomes the object name, so 1040 gives "1040"; the dialogs set their own
    // names the same way.
    w->setObjectName(QString::number(id));
    return w;
}

// OK and Cancel in a row; OK runs onOk, which decides whether the dialog ends.
void addButtons(QDialog& dialog, QBoxLayout* column, const DialogTexts& t, std::function<bool()> onOk)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = named(new QPushButton(t(IDOK), &dialog), IDOK);
    auto* cancel = named(new QPushButton(t(IDCANCEL), &dialog), IDCANCEL);
    // The default button takes Enter, so pressing Enter also goes through onOk.
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    column->addLayout(row);
    // The lambda owns onOk and refers to the dialog by reference. When onOk returns false, the
    // dialog simply stays open.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog, onOk = std::move(onOk)] {
        if (onOk())
            dialog.accept();
    });
    // Cancel rejects without calling onOk, so nothing is committed.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

QLineEdit* digitsEdit(QWidget* parent, int id)
{
    auto* edit = named(new QLineEdit(parent), id);
    edit->setAlignment(Qt::AlignRight);
    // The pattern admits only ASCII digits, and it also admits empty text, which readNumber then
    // refuses.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

} // namespace

// ---- Save RTP streams as ------------------------------------------------------------------

bool CSaveStreamDlg::doModal(QWidget* owner, forms::FileChooser& files, const DialogRunner& run)
{
    const DialogTexts t(IDD_SAVESTREAM);
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("177"));
    dialog.setWindowTitle(t.title());
    auto* column = new QVBoxLayout(&dialog);

    struct RowIds { int check, browse, path; const char* filterName; const char* pattern; };
    // Indexed by the Row enum, so the entries must stay in the order VideoES, AudioES, Yuv, Pcm,
    // Mp4; ids[r], checks[r], fields[r] and flags[r] all share the same r.
    static constexpr RowIds ids[kRows] = {
        {1043, 1049, 1046, "MPEG-4 Video ES", "*.m4v"}, {1044, 1050, 1047, "MPEG-4 Audio ES", "*.m4a"},
        {1056, 1057, 1058, "Raw Video", "*.yuv"},       {1052, 1053, 1054, "Raw Audio", "*.pcm"},
        {1045, 1051, 1048, "MP4 File", "*.mp4"}};
    std::array<QCheckBox*, kRows> checks{};
    std::array<QPushButton*, kRows> browses{};
    std::array<QLabel*, kRows> fields{};
    // Browse results go into this copy. paths changes only when OK is pressed, so Cancel leaves it
    // as it was.
    std::array<QString, kRows> chosen = paths;
    auto* elementary = named(new QGroupBox(t(1040), &dialog), 1040);
    auto* uncompressed = named(new QGroupBox(t(1041), &dialog), 1041);
    auto* esGrid = new QGridLayout(elementary);
    auto* rawGrid = new QGridLayout(uncompressed);
    QCheckBox* frameFile = named(new QCheckBox(t(1059), uncompressed), 1059);
    for (int r = 0; r < kRows; ++r) {
        // The Yuv and Pcm rows go into the uncompressed box; the other three rows go into the
        // elementary one.
        QGroupBox* box = (r == Yuv || r == Pcm) ? uncompressed : elementary;
        QGridLayout* grid = (r == Yuv || r == Pcm) ? rawGrid : esGrid;
        checks[r] = named(new QCheckBox(t(ids[r].check), box), ids[r].check);
        browses[r] = named(new QPushButton(t(ids[r].browse), box), ids[r].browse);
        fields[r] = named(new QLabel(box), ids[r].path);
        // With no path chosen, the label shows the module's text for the path control.
        fields[r]->setText(chosen[r].isEmpty() ? t(ids[r].path) : chosen[r]);
        fields[r]->setTextFormat(Qt::PlainText);
        fields[r]->setMinimumWidth(220);
        // Each row is appended at the grid's next free line. After the Yuv row, the frame-file
        // check takes a line of its own spanning all three columns.
        const int line = grid->rowCount();
        grid->addWidget(checks[r], line, 0);
        grid->addWidget(fields[r], line, 1);
        grid->addWidget(browses[r], line, 2);
        if (r == Yuv)
            grid->addWidget(frameFile, grid->rowCount(), 0, 1, 3);
    }
    column->addWidget(elementary);
    column->addWidget(uncompressed);

    auto enableRow = [&](int r) {
        // The Mp4 row's browse button and path label stay disabled whatever its check says.
        const bool on = r != Mp4 && checks[r]->isChecked();
        browses[r]->setEnabled(on);
        fields[r]->setEnabled(on);
        if (r == Yuv)
            frameFile->setEnabled(on);
    };
    for (int r = 0; r < kRows; ++r) {
        // Flag indices 0 to 4 line up with the rows, so flags[r] holds each row's saved state.
        // FrameFile is the sixth flag and belongs to no row.
        checks[r]->setChecked(flags[r]);
        enableRow(r);
        QObject::connect(checks[r], &QCheckBox::clicked, &dialog, [enableRow, r] { enableRow(r); });
        // Captures locals by reference. This holds because run blocks until the dialog ends,
        // inside this function.
        QObject::connect(browses[r], &QPushButton::clicked, &dialog, [&, r] {
            forms::FileChooser::Request request;
            request.mode = forms::FileChooser::Mode::Open;
            request.fileMustExist = false;   // a new file's name is what is asked for
            request.filters = {{QString::fromLatin1(ids[r].filterName), {QString::fromLatin1(ids[r].pattern)}}};
            request.filterIndex = 0;
            // A cancelled chooser or an empty file list leaves the row's path unchanged.
            if (auto answer = files.choose(request, &dialog); answer && !answer->files.isEmpty()) {
                // The chosen name is cut to kPathMax characters, which is 1023.
                chosen[r] = answer->files.first().left(kPathMax);
                fields[r]->setText(chosen[r]);
            }
        });
    }
    // Saving into an MP4 file is not offered.
    checks[Mp4]->setEnabled(false);
    frameFile->setChecked(flags[FrameFile]);

    // Commits every row's path and check together with the frame-file flag, and always returns
    // true, so OK always closes this dialog.
    addButtons(dialog, column, t, [&] {
        for (int r = 0; r < kRows; ++r) {
            paths[r] = chosen[r];
            flags[r] = checks[r]->isChecked();
        }
        flags[FrameFile] = frameFile->isChecked();
        return true;
    });
    return run(dialog) == QDialog::Accepted;
}

// ---- Network Options ----------------------------------------------------------------------

bool CNetOptionsDlg::readNumber(const QString& text, unsigned& value)
{
    // value is 0 after every refusal.
    value = 0;
    // Ten digits is as long as a 32-bit unsigned can be written. The length test also keeps v
    // within unsigned long long while digits accumulate.
    if (text.isEmpty() || text.size() > 10)
        return false;
    unsigned long long v = 0;
    for (QChar c : text) {
        // Only ASCII digits are taken; signs, spaces and digits of other scripts refuse the text.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + static_cast<unsigned>(c.unicode() - '0');
    }
    // Ten digits can still exceed 32 bits: "4294967296" gives one above UINT_MAX and is refused.
    if (v > UINT_MAX)
        return false;
    value = static_cast<unsigned>(v);
    return true;
}

bool CNetOptionsDlg::doModal(QWidget* owner, sys::Prompter& prompter, const DialogRunner& run)
{
    const DialogTexts t(IDD_NETOPTIONS);
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("176"));
    dialog.setWindowTitle(t.title());
    auto* column = new QVBoxLayout(&dialog);
    auto* group = named(new QGroupBox(t(1030), &dialog), 1030);
    auto* grid = new QGridLayout(group);
    // The edits carry ids 1037 to 1039, separate from their labels' ids.
    QLineEdit* buffer = digitsEdit(group, 1037);
    QLineEdit* timeout = digitsEdit(group, 1038);
    QLineEdit* port = digitsEdit(group, 1039);
    grid->addWidget(named(new QLabel(t(1031), group), 1031), 0, 0);
    grid->addWidget(buffer, 0, 1);
    grid->addWidget(named(new QLabel(t(1034), group), 1034), 0, 2);
    grid->addWidget(named(new QLabel(t(1032), group), 1032), 1, 0);
    grid->addWidget(timeout, 1, 1);
    grid->addWidget(named(new QLabel(t(1035), group), 1035), 1, 2);
    grid->addWidget(named(new QLabel(t(1033), group), 1033), 2, 0);
    grid->addWidget(port, 2, 1);
    column->addWidget(group);
    buffer->setText(QString::number(static_cast<unsigned>(bufferSeconds)));
    timeout->setText(QString::number(static_cast<unsigned>(timeoutSeconds)));
    port->setText(QString::number(static_cast<unsigned>(udpPort)));

    addButtons(dialog, column, t, [&] {
        struct Check { QLineEdit* edit; int* value; unsigned max; int message; };
        // Checked in this order: buffer (at most 60), timeout (at most 60), then port (at most
        // 65535). Each field is paired with the id of its message string.
        const Check checks[3] = {{buffer, &bufferSeconds, 60, 142}, {timeout, &timeoutSeconds, 60, 143},
                                 {port, &udpPort, 65535, 144}};
        for (const Check& c : checks) {
            unsigned v = 0;
            const bool isNumber = readNumber(c.edit->text(), v);
            // Stored as read; a value out of range is refused below.
            *c.value = isNumber && v <= INT_MAX ? static_cast<int>(v) : 0;
            // The first bad field shows its message under the error title and keeps the dialog
            // open. Fields checked before it keep their new values even if the user then cancels;
            // a port of 70000, for example, is stored and then refused with string 144.
            if (!isNumber || v > c.max) {
                prompter.msgBox(CResString(c.message).text(), sys::Prompter::OkOnly, CResString(IDS_ERROR).text());
                return false;
            }
        }
        return true;
    });
    return run(dialog) == QDialog::Accepted;
}

// ---- YUV Settings -------------------------------------------------------------------------

bool CYuvSettingsDlg::readRate(const QString& text, double& rate)
{
    // Only the first nine characters count, so "1234567890" reads as 123456789. Characters outside
    // Latin-1 become '?', which ends the number.
    const QByteArray bytes = text.left(9).toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    // std::from_chars skips no whitespace and takes no leading '+', so both are stripped here to
    // match atof.
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    // Nothing left after the spaces and sign means the field was empty or held only those.
    if (p == end)
        return false;
    double v = 0;   // atof gives 0 for text that is no number
    // The result is not checked. On text that is no number, v stays 0, which the next test
    // refuses; characters after a number are ignored, so "25 Hz" gives 25.
    std::from_chars(p, end, v, std::chars_format::general);
    // Negative and fractional values within range pass. "-5" is accepted here, and getFormat later
    // turns it into 1.0.
    if (!std::isfinite(v) || v == 0.0 || v >= 2147483648.0 || v <= -2147483649.0)
        return false;
    rate = v;
    return true;
}

int CYuvSettingsDlg::getFormat(int& width, int& height, double& rate, int& layout) const
{
    // Indexed by resolution 0 to 5; resolution 6 is the user-defined size.
    static constexpr int sizes[6][2] = {{176, 144}, {352, 288}, {704, 576}, {320, 240}, {640, 480}, {720, 576}};
    // resolution 6 and rateChoice 3 pass this test and select the user values.
    if (resolution < 0 || resolution > 6 || rateChoice < 0 || rateChoice > 3)
        return 0;
    width = resolution == 6 ? userWidth : sizes[resolution][0];
    height = resolution == 6 ? userHeight : sizes[resolution][1];
    static constexpr double rates[3] = {25.0, 30.0, 15.0};
    // Worked example: rateChoice 1 gives 30.0, and rateChoice 3 with userRate -5 gives 1.0.
    rate = rateChoice == 3 ? (userRate > 0 ? userRate : 1.0) : rates[rateChoice];
    // A colorSpace other than 0 or 1 leaves layout as the caller passed it.
    if (colorSpace == 0)
        layout = 1;
    else if (colorSpace == 1)
        layout = 5;
    return 1;
}

bool CYuvSettingsDlg::doModal(QWidget* owner, const DialogRunner& run)
{
    const DialogTexts t(IDD_YUV);
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("172"));
    dialog.setWindowTitle(t.title());
    auto* column = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    column->addLayout(top);

    auto* resBox = named(new QGroupBox(t(1023), &dialog), 1023);
    auto* resGrid = new QGridLayout(resBox);
    auto* resGroup = new QButtonGroup(&dialog);
    // Group button ids 0 to 6 equal the resolution values, and their texts come from controls 1001
    // to 1007.
    for (int i = 0; i < 7; ++i) {
        auto* b = named(new QRadioButton(t(1001 + i), resBox), 1001 + i);
        resGroup->addButton(b, i);
        resGrid->addWidget(b, i, 0, 1, 2);
    }
    auto* widthLabel = named(new QLabel(t(1020), resBox), 1020);
    auto* heightLabel = named(new QLabel(t(1021), resBox), 1021);
    auto* widthEdit = named(new QLineEdit(resBox), 1008);
    auto* heightEdit = named(new QLineEdit(resBox), 1009);
    resGrid->addWidget(widthLabel, 7, 0);
    resGrid->addWidget(widthEdit, 7, 1);
    resGrid->addWidget(heightLabel, 8, 0);
    resGrid->addWidget(heightEdit, 8, 1);
    top->addWidget(resBox);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    auto* rateBox = named(new QGroupBox(t(1024), &dialog), 1024);
    auto* rateGrid = new QGridLayout(rateBox);
    auto* rateGroup = new QButtonGroup(&dialog);
    // Rate button ids 0 to 3 equal rateChoice; 3 is the one that enables the rate edit.
    for (int i = 0; i < 4; ++i) {
        auto* b = named(new QRadioButton(t(1010 + i), rateBox), 1010 + i);
        rateGroup->addButton(b, i);
        rateGrid->addWidget(b, i, 0, 1, 2);
    }
    auto* rateEdit = named(new QLineEdit(rateBox), 1014);
    auto* hzLabel = named(new QLabel(t(1022), rateBox), 1022);
    rateGrid->addWidget(rateEdit, 4, 0);
    rateGrid->addWidget(hzLabel, 4, 1);
    right->addWidget(rateBox);

    auto* colorBox = named(new QGroupBox(t(1025), &dialog), 1025);
    auto* colorColumn = new QVBoxLayout(colorBox);
    auto* colorGroup = new QButtonGroup(&dialog);
    for (int i = 0; i < 4; ++i) {
        auto* b = named(new QRadioButton(t(1016 + i), colorBox), 1016 + i);
        colorGroup->addButton(b, i);
        colorColumn->addWidget(b);
        b->setEnabled(i < 2);   // 4:4:4 and 4:1:1 are not offered
    }
    right->addWidget(colorBox);

    // Captures the widget pointers by value, so the copies held in the click handlers stay usable
    // for the dialog's whole life.
    auto enableUser = [=](int res, int rate) {
        for (QWidget* w : {static_cast<QWidget*>(widthEdit), static_cast<QWidget*>(heightEdit),
                           static_cast<QWidget*>(widthLabel), static_cast<QWidget*>(heightLabel)})
            w->setEnabled(res == 6);
        rateEdit->setEnabled(rate == 3);
        hzLabel->setEnabled(rate == 3);
    };
    // A stored choice with no matching button leaves its group unchecked.
    if (QAbstractButton* b = resGroup->button(resolution))
        b->setChecked(true);
    if (QAbstractButton* b = rateGroup->button(rateChoice))
        b->setChecked(true);
    if (QAbstractButton* b = colorGroup->button(colorSpace))
        b->setChecked(true);
    enableUser(resolution, rateChoice);
    // Printed with two decimals, so 25.0 shows as "25.00", which readRate reads back.
    rateEdit->setText(QString::asprintf("%5.2f", userRate));
    widthEdit->setText(QString::number(userWidth));
    heightEdit->setText(QString::number(userHeight));

    // A click stores its choice at once, also when the dialog is cancelled afterwards.
    QObject::connect(resGroup, &QButtonGroup::idClicked, &dialog, [this, enableUser](int id) {
        resolution = id;
        enableUser(resolution, rateChoice);
    });
    QObject::connect(rateGroup, &QButtonGroup::idClicked, &dialog, [this, enableUser](int id) {
        rateChoice = id;
        enableUser(resolution, rateChoice);
    });
    QObject::connect(colorGroup, &QButtonGroup::idClicked, &dialog, [this](int id) {
        // Only ids 0 and 1 are stored, and those are the only enabled buttons.
        if (id == 0 || id == 1)
            colorSpace = id;
    });

    addButtons(dialog, column, t, [&] {
        // Width and height are read only for the user-defined size; otherwise their edits are
        // ignored.
        if (resolution == 6) {
            unsigned w = 0, h = 0;
            // Uses the network dialog's digit rule, so an empty, signed or over-long field refuses
            // OK.
            if (!CNetOptionsDlg::readNumber(widthEdit->text(), w) || !CNetOptionsDlg::readNumber(heightEdit->text(), h) ||
                w > INT_MAX || h > INT_MAX) {
                // The refusal is only logged; the dialog stays open and the user sees no message.
                qCDebug(lcPlayer) << "YUV settings: width or height is no number";
                return false;
            }
            userWidth = static_cast<int>(w);
            userHeight = static_cast<int>(h);
        }
        double rate = 0;
        // The rate field is read whatever rateChoice is, so an invalid rate blocks OK even when a
        // preset rate is selected.
        if (!readRate(rateEdit->text(), rate)) {
            qCDebug(lcPlayer) << "YUV settings: rate refused:" << rateEdit->text();
            return false;
        }
        userRate = rate;
        return true;
    });
    return run(dialog) == QDialog::Accepted;
}
