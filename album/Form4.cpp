/*
 * Builds the templates window: a clickable label above a web view whose clicked links open through
 * the program's launcher. On load, the label says where a downloaded template goes and the view
 * opens the address main_ gives for "TemplatePage". Clicking the label opens the "DownloadPage"
 * address, and closing the window sets main_'s Check1 to 1.
 */
#include "Form4.h"

#include "Form1.h"

#include <QPalette>

Form4::Form4(Form1& main) : main_(main) {
    setCaption(QStringLiteral("更多模板"));
    QPalette pal = window()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    window()->setPalette(pal);
    window()->setAutoFillBackground(true);
    setSize(10695, 9630);
    Label1.Move(120, 120, 10335, 615);
    Label1.setFont(forms::makeFont(QStringLiteral("Arial"), 9, true));
    Label1.Click = [this] { Label1_Click(); };
    WebBrowser1.Move(120, 960, 10215, 8175);
    WebBrowser1.OpenLink = [this](const QString& url) { main_.services().launcher.open(url); };
    add(Label1);
    add(WebBrowser1);
}

void Form4::Form_Load() {
    QString folder = main_.services().app.root();
    // Trailing slashes are dropped but a lone "/" stays, so "/opt/app//" shows as "/opt/app".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    Label1.setCaption(QStringLiteral("    成功下载模板文件（.exe）后，把它复制到：") + folder +
                      QStringLiteral("，直接运行即完成模板加载（重启程序可用）。每一模板包含背景效果、背景音乐和应有的升级包。"
                                     "点击本短文字可获得最新版本。"));
    WebBrowser1.Navigate(main_.address(QStringLiteral("TemplatePage")));
    setPicture(main_.Picture());
}

void Form4::Label1_Click() {
    window()->setWindowIcon(main_.window()->windowIcon());
    main_.services().launcher.open(main_.address(QStringLiteral("DownloadPage")));
}

void Form4::Form_QueryUnload(int&, int) { main_.Check1.setValue(1); }
