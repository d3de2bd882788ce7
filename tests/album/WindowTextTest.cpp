// The main window's texts on every delivered template: each label, menu title and list entry is
// shown whole, and each label's text stands out from the template under it.
#include "AlbumFixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontMetrics>
#include <QListWidget>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {

// Readability is judged by WCAG 2's contrast ratio, written here from the standard itself: the
// relative luminance of sRGB colours, L = 0.2126 R + 0.7152 G + 0.0722 B over linearised
// channels, and the ratio (L1 + 0.05) / (L2 + 0.05) with L1 the lighter. The window's rule is
// checked against this one, not against itself; the figures the usual checkers give pin it below.
constexpr double kRedShare = 0.2126, kGreenShare = 0.7152, kBlueShare = 0.0722;
constexpr double kFlare = 0.05;       // the ambient light both luminances carry
constexpr double kAaText = 4.5;       // the ratio normal text needs (level AA)

// One 8-bit sRGB channel as linear light. WCAG 2.0 put the knee at 0.03928, sRGB at 0.04045;
// no 8-bit value lies between the two.
double linearLight(int channel) {
    const double v = channel / 255.0;
    if (v <= 0.04045)
        return v / 12.92;
    return std::pow((v + 0.055) / 1.055, 2.4);
}

double relativeLuminance(QRgb c) {
    return kRedShare * linearLight(qRed(c)) + kGreenShare * linearLight(qGreen(c)) + kBlueShare * linearLight(qBlue(c));
}

double contrastRatio(QRgb a, QRgb b) {
    const double lighter = std::max(relativeLuminance(a), relativeLuminance(b));
    const double darker = std::min(relativeLuminance(a), relativeLuminance(b));
    return (lighter + kFlare) / (darker + kFlare);
}

class WindowTextTest : public AlbumFixture {
protected:
    QStringList templates;

    void SetUp() override {
        AlbumFixture::SetUp();
        // The delivered folders the window reads: its pictures, the templates, the frames.
        for (const char* folder : {"res", "风格模板", "相框", "mid"})
            ASSERT_EQ(QProcess::execute("cp", {"-a", QString(ZU_APP_DIR) + "/" + folder, root + "/"}), 0) << folder;
        for (const QString& f : QDir(root + "/风格模板").entryList({"*.jpg"}, QDir::Files, QDir::Name))
            templates << QFileInfo(f).completeBaseName();
        ASSERT_GE(templates.size(), 3);
        writePicture("JPG/1/a.png", 640, 480, qRgb(90, 120, 160));
    }

    // The labels of the window with the text each shows.
    std::vector<std::pair<QString, forms::Label*>> labels() {
        std::vector<std::pair<QString, forms::Label*>> out{
            {"tu0", &form->tu0},       {"Label7", &form->Label7}, {"Label4", &form->Label4}, {"ver", &form->ver},
            {"Label5", &form->Label5}, {"Label6", &form->Label6}, {"Label2", &form->Label2}, {"Label8", &form->Label8},
            {"C2", &form->C2},         {"lr(1)", &form->lr[1]},   {"lr(2)", &form->lr[2]}};
        for (int i = 0; i < 4; ++i)
            out.emplace_back(QStringLiteral("Label3(%1)").arg(i), &form->Label3[i]);
        for (int i = 0; i < 7; ++i)
            out.emplace_back(QStringLiteral("FF(%1)").arg(i), &form->FF[i]);
        return out;
    }

    void startWith(const QString& name, QSize screenPixels) {
        form.reset();
        screen = QSize(forms::toTwips(screenPixels.width()), forms::toTwips(screenPixels.height()));
        registry->write("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc", "winbgrground", name);
        start();
        form->Show();
        // Texts as they stand while the slideshow runs: an album name and a long picture path.
        form->tu0.setCaption(QStringLiteral("宝宝一岁生日"));
        form->Label7.setCaption(QStringLiteral("当前图片位置: ") +
                                path("JPG/1/IMG_20260101_120000.JPG").toUpper().right(60));
        for (auto& list : form->fff)
            list.setVisible(true);
        QApplication::processEvents();
    }
};

// The ratios the usual contrast checkers give for these pairs, to two places.
TEST(ContrastRatio, GivesTheStandardsFigures) {
    struct Case { QRgb text, background; double ratio; };
    const Case cases[] = {
        {qRgb(0, 0, 0), qRgb(255, 255, 255), 21.00},
        {qRgb(255, 255, 255), qRgb(255, 255, 255), 1.00},
        {qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255), 4.54},   // the lightest grey that passes AA on white
        {qRgb(0x77, 0x77, 0x77), qRgb(255, 255, 255), 4.48},   // one step lighter fails
        {qRgb(255, 0, 0), qRgb(255, 255, 255), 4.00},
        {qRgb(0, 0, 255), qRgb(255, 255, 255), 8.59},
        {qRgb(0, 128, 0), qRgb(255, 255, 255), 5.14},
        {qRgb(0, 255, 0), qRgb(0, 0, 0), 15.30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.text, 16).toStdString() + " on " + QString::number(c.background, 16).toStdString());
        EXPECT_NEAR(contrastRatio(c.text, c.background), c.ratio, 0.005);
        EXPECT_DOUBLE_EQ(contrastRatio(c.text, c.background), contrastRatio(c.background, c.text));
    }
    EXPECT_GE(contrastRatio(qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255)), kAaText);
    EXPECT_LT(contrastRatio(qRgb(0x77, 0x77, 0x77), qRgb(255, 255, 255)), kAaText);
}

TEST_F(WindowTextTest, EveryLabelTitleAndListEntryIsShownWhole) {
    for (const QSize size : {QSize(1280, 1024), QSize(1024, 768)}) {
        for (const QString& name : templates) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(name).arg(size.width()).arg(size.height()).toStdString());
            startWith(name, size);
            ASSERT_EQ(form->StyleTemplateName, name);
            for (auto& [what, label] : labels()) {
                const QRect box = label->widget()->rect();
                const QFont font = label->ShownFont();
                const QRect need = QFontMetrics(font).boundingRect(box, Qt::AlignTop | Qt::TextWordWrap, label->Caption());
                EXPECT_TRUE(box.contains(need)) << what.toStdString() << " \"" << label->Caption().toStdString()
                                                << "\" needs " << need.width() << "x" << need.height() << " in "
                                                << box.width() << "x" << box.height();
                EXPECT_GE(font.pixelSize(), forms::MinFitPixels) << what.toStdString();
            }
            // The title keeps its arrow; the file menu's entries are told apart.
            EXPECT_EQ(form->FF[0].Caption(), QStringLiteral("Kelvo文件▼"));
            for (int i = 0; i < 7; ++i) {
                SCOPED_TRACE(i);
                auto* list = static_cast<QListWidget*>(form->fff[i].widget());
                const QFontMetrics fm(list->font());
                const int room = list->viewport()->width();
                for (int row = 0; row < list->count(); ++row) {
                    const QString text = list->item(row)->text();
                    EXPECT_LE(fm.horizontalAdvance(text) + 4, room) << text.toStdString() << " is cut";
                }
                EXPECT_GE(list->font().pixelSize(), forms::MinFitPixels);
            }
            // The file menu shows all its twenty entries at once, as it was laid out to.
            auto* files = static_cast<QListWidget*>(form->fff[0].widget());
            EXPECT_FALSE(files->verticalScrollBar()->isVisible()) << "the file menu scrolls";
        }
    }
}

TEST_F(WindowTextTest, EveryLabelStandsOutFromTheTemplateUnderIt) {
    for (const QSize size : {QSize(1280, 1024), QSize(1024, 768)}) {
        for (const QString& name : templates) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(name).arg(size.width()).arg(size.height()).toStdString());
            startWith(name, size);
            const QImage& background = form->Picture();
            ASSERT_FALSE(background.isNull()) << "the template was not loaded";
            for (auto& [what, label] : labels()) {
                // The pixels of the template under the text itself.
                const QRect box = label->widget()->geometry();
                const QRect text = QFontMetrics(label->ShownFont())
                                       .boundingRect(QRect(QPoint(0, 0), box.size()), Qt::AlignTop | Qt::TextWordWrap,
                                                     label->Caption())
                                       .translated(box.topLeft())
                                       .intersected(background.rect());
                ASSERT_FALSE(text.isEmpty()) << what.toStdString();
                int total = 0, poor = 0;
                double worst = 100;
                for (int y = text.top(); y <= text.bottom(); ++y)
                    for (int x = text.left(); x <= text.right(); ++x) {
                        const double c = contrastRatio(label->ForeColor(), background.pixel(x, y));
                        ++total;
                        poor += c < kAaText;
                        worst = std::min(worst, c);
                    }
                // A speck here and there (a star's point) may fall short, never more.
                EXPECT_LE(poor, total / 50) << what.toStdString() << " \"" << label->Caption().toStdString() << "\": "
                                            << poor << " of " << total << " pixels below 4.5:1, worst " << worst;
            }
        }
    }
}

} // namespace
