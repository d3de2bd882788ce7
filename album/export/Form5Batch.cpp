// The converter batch \temp\z.bat and the completion watch.
//
// The batch is a POSIX sh script written whole and started detached with /bin/sh. Every
// argument is single-quoted, so names with blanks, quotes, ';', '$(...)', backquotes, newlines
// or a leading '-' reach the programs as one argument each and are never interpreted. Each
// step's exit status is kept; the finish marker z.txt is written last (to a temporary name,
// then renamed): a copy of \mid\完成.txt when every step succeeded, else "失败" followed by the
// failed steps. An EXIT trap writes "失败" when the script ends early.
#include "Form5.h"

#include "album/Form1.h"
#include "platform/avifile/AviFile.h"
#include "platform/log/Log.h"
#include "platform/system/TextFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

QString quoted(QString text) {
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString command(const QStringList& words) {
    QStringList out;
    for (const QString& w : words)
        out << quoted(w);
    return out.join(QLatin1Char(' '));
}

const QString kDoneCaption = QStringLiteral("制作完成，打开输出目录");

} // namespace

QString Form5::BatchScript() const {
    const sys::AppFolder& app = main_.services().app;
    const QString root = app.root();
    const QString temp = app.path(QStringLiteral("/temp"));
    const QString vencode = root + QStringLiteral("/vencode");
    const QString avi = temp + QStringLiteral("/z.avi");
    const QString marker = temp + QStringLiteral("/z.txt");

    QString s;
    s += QStringLiteral(
        "#!/bin/sh\n"
        "# Video conversion of an album export. z.txt reports the result when the script ends:\n"
        "# the finish marker when every step succeeded, else \"失败\" and the failed steps.\n"
        "failed=''\n"
        "marked=''\n"
        "child=''\n"
        "mark() {\n"
        "  [ -z \"$marked\" ] || return 0\n"
        "  marked=1\n"
        "  if [ -z \"$failed\" ] && cp -- %1 %2; then\n"
        "    mv -f -- %2 %3\n"
        "    return\n"
        "  fi\n"
        "  [ -n \"$failed\" ] || failed='完成标记'\n"
        "  printf '失败\\n%s\\n' \"$failed\" > %2 && mv -f -- %2 %3\n"
        "}\n"
        "# Runs one step (its name, then the program and its arguments) and keeps its status.\n"
        "run() {\n"
        "  name=$1\n"
        "  shift\n"
        "  \"$@\" &\n"
        "  child=$!\n"
        "  wait \"$child\"\n"
        "  status=$?\n"
        "  child=''\n"
        "  [ \"$status\" -eq 0 ] || failed=\"$failed$name（状态 $status）\n\"\n"
        "  return \"$status\"\n"
        "}\n"
        "trap '[ -n \"$marked\" ] || failed=\"${failed}批处理中断\n\"; mark' EXIT\n"
        "trap '[ -z \"$child\" ] || kill \"$child\" 2>/dev/null; exit 1' HUP INT TERM\n"
        "cd -- %4 || exit 1\n")
             .arg(quoted(app.path(QStringLiteral("/mid/完成.txt"))), quoted(marker + QStringLiteral(".part")),
                  quoted(marker), quoted(temp));

    if (C1.Value() == 1)
        s += QStringLiteral("run 'MP4视频' ") +
             command({vencode, QStringLiteral("-i"), m.Text(), QStringLiteral("-i"), avi, QStringLiteral("-ab"),
                      QStringLiteral("64000"), QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-ac"),
                      QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("3700000"),
                      QStringLiteral("-sc_threshold"), QStringLiteral("1000000000"), QStringLiteral("-s"), Cb1.Text(),
                      temp + QStringLiteral("/z.mp4")}) +
             QLatin1Char('\n');
    if (C2.Value() == 1)
        s += QStringLiteral("run '3GP视频' ") +
             command({vencode, QStringLiteral("-i"), avi, QStringLiteral("-y"), QStringLiteral("-s"), Cb2.Text(),
                      QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-acodec"), QStringLiteral("amr_wb"),
                      QStringLiteral("-ab"), QStringLiteral("23.85"), QStringLiteral("-ac"), QStringLiteral("1"),
                      QStringLiteral("-ar"), QStringLiteral("16000"), temp + QStringLiteral("/z.3GP")}) +
             QLatin1Char('\n');
    if (C3.Value() == 1) {
        // A copy that could not be packed is removed: no bare module passes for the program.
        s += QStringLiteral("run '复制自运行模块' cp -- ") +
             quoted(app.path(QStringLiteral("/KelvoVU4-3ZErir/VU4-3ZErir.sfx"))) + QLatin1Char(' ') +
             quoted(temp + QStringLiteral("/z.exe")) + QLatin1Char('\n');
        s += QStringLiteral("cd -- %1 || failed=\"${failed}进入工作目录\n\"\n").arg(quoted(temp));
        s += QStringLiteral("if [ -f 'z.exe' ]; then\n  run '打包自运行程序' ") +
             command({root + QStringLiteral("/arcpk"), QStringLiteral("a"), QStringLiteral("-m1"), QStringLiteral("-r"),
                      QStringLiteral("z.exe"), QStringLiteral("z.mp4")}) +
             QStringLiteral(" || rm -f -- 'z.exe'\nfi\n");
    }
    s += QStringLiteral("mark\n");
    return s;
}

Form5::StepResult Form5::WriteAndRunBatch() {
    const AlbumServices& s = main_.services();
    const QString temp = s.app.path(QStringLiteral("/temp"));
    const QString batch = temp + QStringLiteral("/z.bat");
    QSaveFile out(batch);
    const QByteArray text = BatchScript().toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        qCDebug(lcExport) << "cannot write" << batch << out.errorString();
        return StepResult::failed(QStringLiteral("z.bat：") + out.errorString());
    }
    if (!s.launcher.start({QStringLiteral("/bin/sh"), batch}, sys::Launcher::WindowStyle::Minimized, temp))
        return StepResult::failed(QStringLiteral("无法启动转换批处理 z.bat"));
    return StepResult::done();
}

void Form5::Timer1_Timer() {
    const sys::AppFolder& app = main_.services().app;
    const QString marker = app.path(QStringLiteral("/temp/z.txt"));
    QString first;
    QStringList rest;
    if (sys::AppFolder::isFile(marker)) {
        QFile f(marker);
        if (f.open(QIODevice::ReadOnly)) {
            const QStringList lines = sys::decodeText(f.readAll()).split(QLatin1Char('\n'));
            first = lines.value(0);
            first.remove(QLatin1Char('\r'));
            for (int i = 1; i < lines.size(); ++i)
                if (!lines[i].trimmed().isEmpty())
                    rest << lines[i].trimmed();
        }
    }
    if (first == QStringLiteral("完成")) {
        C.setCaption(kDoneCaption);
        C.setEnabled(true);
        Timer1.setInterval(0);
        Timer1.setEnabled(false);
        const QString temp = app.path(QStringLiteral("/temp"));
        for (const char* pattern : {"*.bat", "*.txt", "*.avi"})
            sys::AppFolder::removeFiles(temp, QString::fromLatin1(pattern));
        sys::AppFolder::removeFile(app.path(QStringLiteral("/jpg-s/piantou.bmp")));
        sys::AppFolder::removeFiles(app.path(QStringLiteral("/jpg-s/AV")), QStringLiteral("*.*"));
        main_.services().launcher.open(app.path(QStringLiteral("/temp/")));
        return;
    }
    if (first == QStringLiteral("失败")) {
        // z.bat and z.txt stay, so the failure can be looked into.
        EndExport(StepResult::failed(rest.isEmpty() ? QStringLiteral("视频转换") : rest.join(QStringLiteral("、"))));
        return;
    }
    ++ProgressCount;
    // The whole part of (200 - count) / 10, in integers: 19 down to 0, then start again.
    const int left = 200 - ProgressCount;
    const int r = left >= 0 ? left / 10 : -((-left + 9) / 10);
    if (r < 0) {
        ProgressCount = 1;
        return;
    }
    C.setCaption(C.Caption().left(16) + QString::number(r));
}

void Form5::Form_Unload() { avi::AVIFileExit(); }
