#pragma once
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/WebView.h"

class Form1;

// "更多模板": where to copy a downloaded template program, and the maker's template page.
class Form4 : public forms::Form {
public:
    explicit Form4(Form1& main);

    forms::Label Label1;
    forms::WebView WebBrowser1;

    void Label1_Click();

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;

private:
    Form1& main_;
};
