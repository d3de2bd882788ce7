// The common-dialog control: what FileName holds after each kind of answer.
#include "platform/forms/CommonDialog.h"
#include "tests/fakes/Fakes.h"

#include <gtest/gtest.h>

namespace {

// Each row gives the fake chooser one answer, runs ShowOpen, and checks three things: FileName,
// the mode the chooser was asked for, and the filters it was given.
TEST(CommonDialog, FileNameForEachAnswer) {
    struct Row { const char* what; int32_t flags; std::optional<QStringList> files; QString fileName; };
    const QChar z(0);
    const Row rows[] = {
        {"cancel", 0x80200, std::nullopt, QString()},
        {"one file", 0x80200, QStringList{"/p/a b.jpg"}, "/p/a b.jpg"},
        {"three files", 0x80200, QStringList{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"},
         QString("/p") + z + "a.jpg" + z + "b.jpg" + z + "c.jpg"},
        {"single selection", 0, QStringList{"/p/a.jpg"}, "/p/a.jpg"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fakes::ScriptedFileChooser chooser;
        // A nullopt answer is the cancel row; any other answer carries the row's paths.
        chooser.answers.push_back(r.files ? std::optional(forms::FileChooser::Result{*r.files, 1}) : std::nullopt);
        forms::CommonDialog dlg(&chooser);
        // The stale value shows that ShowOpen overwrites FileName for every answer, and empties it
        // on cancel.
        dlg.FileName = "left over";
        dlg.Flags = r.flags;
        dlg.Filter = "Pictures|*.jpg;*.bmp|All|*.*";
        dlg.ShowOpen();
        // For several files the expected value is the folder, then each name, with a NUL character
        // between every part, as the three-file row builds with z.
        EXPECT_EQ(dlg.FileName, r.fileName);
        ASSERT_EQ(chooser.requests.size(), 1u);
        // The test expects bit 0x200 of Flags to choose OpenMultiple over Open.
        EXPECT_EQ(chooser.requests[0].mode, (r.flags & 0x200) ? forms::FileChooser::Mode::OpenMultiple
                                                               : forms::FileChooser::Mode::Open);
        // The filter text splits into two filters, and the first one holds both of its
        // ';'-separated patterns.
        ASSERT_EQ(chooser.requests[0].filters.size(), 2u);
        EXPECT_EQ(chooser.requests[0].filters[0].patterns, (QStringList{"*.jpg", "*.bmp"}));
    }
}

TEST(CommonDialog, WithoutAChooserTheFileNameIsEmpty) {
    forms::CommonDialog dlg(nullptr);
    dlg.FileName = "x";
    // With no chooser at all, ShowOpen still clears FileName.
    dlg.ShowOpen();
    EXPECT_TRUE(dlg.FileName.isEmpty());
}

} // namespace
