#pragma once
#include "platform/forms/CommonDialog.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

#include <QHash>

class Form1;

// "添加图片/照片": picks picture files, copies them into an album and restarts the program,
// since the albums are indexed only at start-up.
class Form3 : public forms::Form {
public:
    explicit Form3(Form1& main);

    forms::CommandButton C, C1, C2, C3;
    forms::ListBox List1, List2;
    forms::ImageBox imgPreview;
    forms::Label Label1;
    forms::CommonDialog CommonDialog1;

    void C_Click();
    void List1_Click();
    void C1_Click();
    void C2_Click();
    void C3_Click();

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    // Copies one chosen file into the album folder under its own name; false when it failed.
    // names maps the folder's names in lower case to their spelling there.
    bool copyInto(const QString& source, const QString& folder, QHash<QString, QString>& names);

    Form1& main_;
};
