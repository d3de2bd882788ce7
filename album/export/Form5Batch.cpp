// The converter batch \temp\z.bat and the completion watch.
//
// The batch is a POSIX sh script written whole and started detached with /bin/sh. Every
// argument is single-quoted, so names with blanks, quotes, ';', '$(...)', backquotes, newlines
// or a leading '-' reach the programs as one argument each and are never interpreted. The
// outputs are made in temp/work/, checked, and only then moved over the earlier ones; the first
// failing step ends the script. Each tool's output goes to temp/z.log. The finish marker z.txt
// is written last (to a temporary name, then renamed): a copy of \mid\完成.txt when every step
// succeeded, else "失败" and the failed step with its status and its tool's last line. An EXIT
// trap writes "失败" when the script ends early.
#include "Form5.h"

#include "ExportChecks.h"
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

} // namespace

QString Form5::BatchScript() const {
    const sys::AppFolder& app = source_.app();
    const QString root = app.root();
    const QString temp = app.path(QStringLiteral("/temp"));
    const QString work = temp + QStringLiteral("/work");
    const QString vencode = root + QStringLiteral("/vencode");
    const QString avi = temp + QStringLiteral("/z.avi");
    const QString marker = temp + QStringLiteral("/z.txt");

    QString s;
    s += QStringLiteral(
        "#!/bin/sh\n"
        "# Video conversion of an album export. Every output is made in work/ and checked there;\n"
        "# only when all of them are good do they replace the outputs in temp/, so a failure leaves\n"
        "# the earlier ones as they were. z.log keeps all the tools wrote. z.txt reports the result\n"
        "# when the script ends: the finish marker, else \"失败\" and a line for the failed step: its\n"
        "# name, its status and the tool's last line, separated by tabs.\n"
        "log=%5\n"
        "work=%6\n"
        "tab=$(printf '\\t')\n"
        "failed=''\n"
        "marked=''\n"
        "child=''\n"
        "mark() {\n"
        "  [ -z \"$marked\" ] || return 0\n"
        "  marked=1\n"
        "  cd -- %4 2>/dev/null\n"
        "  rm -rf -- \"$work\"\n"
        "  if [ -z \"$failed\" ] && cp -- %1 %2; then\n"
        "    mv -f -- %2 %3\n"
        "    return\n"
        "  fi\n"
        "  [ -n \"$failed\" ] || failed=\"完成标记${tab}1${tab}\"\n"
        "  printf '失败\\n%s\\n' \"$failed\" > %2 && mv -f -- %2 %3\n"
        "}\n"
        "# Runs one step (its name, then the program and its arguments); a failure ends the script.\n"
        "run() {\n"
        "  name=$1\n"
        "  shift\n"
        "  printf '== %s: %s\\n' \"$name\" \"$*\" >> \"$log\"\n"
        "  \"$@\" >> \"$log\" 2> \"$work/.err\" &\n"
        "  child=$!\n"
        "  wait \"$child\"\n"
        "  status=$?\n"
        "  child=''\n"
        "  cat -- \"$work/.err\" >> \"$log\" 2>/dev/null\n"
        "  [ \"$status\" -eq 0 ] && return 0\n"
        "  last=$(sed -e '/^[[:space:]]*$/d' -- \"$work/.err\" 2>/dev/null | tail -n 1 | tr '\\t' ' ')\n"
        "  printf '== %s: status %s\\n' \"$name\" \"$status\" >> \"$log\"\n"
        "  failed=\"$name${tab}$status${tab}$last\"\n"
        "  exit 1\n"
        "}\n"
        "trap '[ -n \"$failed\" ] || [ -n \"$marked\" ] || failed=\"批处理中断${tab}1${tab}\"; mark' EXIT\n"
        "trap '[ -z \"$child\" ] || kill \"$child\" 2>/dev/null; exit 1' HUP INT TERM\n"
        "cd -- %4 || exit 1\n"
        "rm -rf -- \"$work\"\n"
        "if ! err=$( { mkdir -- \"$work\" && : > \"$log\"; } 2>&1 ); then\n"
        "  failed=\"准备工作目录${tab}1${tab}$(printf '%s' \"$err\" | tail -n 1)\"\n"
        "  exit 1\n"
        "fi\n"
        "cd -- \"$work\" || exit 1\n")
             .arg(quoted(app.path(QStringLiteral("/mid/完成.txt"))), quoted(marker + QStringLiteral(".part")),
                  quoted(marker), quoted(temp), quoted(temp + QStringLiteral("/z.log")), quoted(work));

    QStringList made;
    if (C1.Value() == 1) {
        s += QStringLiteral("run 'MP4视频' ") +
             command({vencode, QStringLiteral("-i"), m.Text(), QStringLiteral("-i"), avi, QStringLiteral("-ab"),
                      QStringLiteral("64000"), QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-ac"),
                      QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("3700000"),
                      QStringLiteral("-sc_threshold"), QStringLiteral("1000000000"), QStringLiteral("-s"), Cb1.Text(),
                      work + QStringLiteral("/z.mp4")}) +
             QLatin1Char('\n');
        made << QStringLiteral("z.mp4");
    }
    if (C2.Value() == 1) {
        s += QStringLiteral("run '3GP视频' ") +
             command({vencode, QStringLiteral("-i"), avi, QStringLiteral("-y"), QStringLiteral("-s"), Cb2.Text(),
                      QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-acodec"), QStringLiteral("amr_wb"),
                      QStringLiteral("-ab"), QStringLiteral("23.85"), QStringLiteral("-ac"), QStringLiteral("1"),
                      QStringLiteral("-ar"), QStringLiteral("16000"), work + QStringLiteral("/z.3GP")}) +
             QLatin1Char('\n');
        made << QStringLiteral("z.3GP");
    }
    if (C3.Value() == 1) {
        s += QStringLiteral("run '复制自运行模块' cp -- ") +
             quoted(app.path(QStringLiteral("/KelvoVU4-3ZErir/VU4-3ZErir.sfx"))) + QStringLiteral(" 'z.exe'\n");
        s += QStringLiteral("run '打包自运行程序' ") +
             command({root + QStringLiteral("/arcpk"), QStringLiteral("a"), QStringLiteral("-m1"), QStringLiteral("-r"),
                      QStringLiteral("z.exe"), QStringLiteral("z.mp4")}) +
             QLatin1Char('\n');
        made << QStringLiteral("z.exe");
    }
    // Each new output is checked where it was made: the movies read back, the archive tests clean.
    for (const QString& name : made) {
        if (name == QLatin1String("z.exe"))
            s += QStringLiteral("run '检查自运行程序' unzip -tqq 'z.exe'\n");
        else
            s += QStringLiteral("run '检查%1' ffprobe -v error -show_entries stream=codec_name,width,height -of "
                                "csv=p=0 %2\n")
                     .arg(name == QLatin1String("z.mp4") ? QStringLiteral("MP4视频") : QStringLiteral("3GP视频"),
                          quoted(QStringLiteral("file:") + name));
    }
    // All good: each new output takes its name at once (a rename), and outputs of an earlier
    // export that this one did not make go, so the folder holds this export's outputs.
    if (!made.isEmpty())
        s += QStringLiteral("run '放入输出目录' mv -f -- %1 %2\n").arg(made.join(QLatin1Char(' ')), quoted(temp + "/"));
    for (const QString& name : OutputNames())
        if (!made.contains(name))
            s += QStringLiteral("rm -f -- %1\n").arg(quoted(temp + QLatin1Char('/') + name));
    s += QStringLiteral("mark\n");
    return s;
}

Form5::StepResult Form5::WriteAndRunBatch() {
    const QString temp = source_.app().path(QStringLiteral("/temp"));
    const QString batch = temp + QStringLiteral("/z.bat");
    QSaveFile out(batch);
    const QByteArray text = BatchScript().toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        qCDebug(lcExport) << "cannot write" << batch << out.errorString();
        return StepResult::failed(QStringLiteral("z.bat"), exportcheck::withChineseSystemErrors(out.errorString()));
    }
    if (!source_.launcher().start({QStringLiteral("/bin/sh"), batch}, sys::Launcher::WindowStyle::Minimized, temp))
        return StepResult::failed(QStringLiteral("无法启动转换批处理 z.bat"));
    return StepResult::done();
}

void Form5::Timer1_Timer() {
    const sys::AppFolder& app = source_.app();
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
                    rest << lines[i];
        }
    }
    if (first == QStringLiteral("完成")) {
        setStage(Stage::Done);
        C.setEnabled(true);
        Timer1.setInterval(0);
        Timer1.setEnabled(false);
        const QString temp = app.path(QStringLiteral("/temp"));
        for (const char* pattern : {"*.bat", "*.txt", "*.avi", "*.log"})
            sys::AppFolder::removeFiles(temp, QString::fromLatin1(pattern));
        sys::AppFolder::removeFile(app.path(QStringLiteral("/jpg-s/piantou.bmp")));
        sys::AppFolder::removeFiles(app.path(QStringLiteral("/jpg-s/AV")), QStringLiteral("*.*"));
        source_.launcher().open(app.path(QStringLiteral("/temp/")));
        return;
    }
    if (first == QStringLiteral("失败")) {
        // z.bat, z.txt and z.log stay, so the failure can be looked into.
        EndExport(FailureOf(rest.value(0), app.path(QStringLiteral("/temp/z.log"))));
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
    // The countdown keeps the first 16 characters of the caption: it replaces its number after
    // the 16 characters of the drawing and compressing captions, and piles its numbers up after
    // a shorter one.
    C.setCaption(C.Caption().left(16) + QString::number(r));
}

Form5::StepResult Form5::FailureOf(const QString& markerLine, const QString& log) {
    const QStringList fields = markerLine.split(QLatin1Char('\t'));
    const QString step = fields.value(0).trimmed().isEmpty() ? QStringLiteral("视频转换") : fields.value(0).trimmed();
    const QString status = fields.value(1).trimmed();
    const QString toolLine = fields.mid(2).join(QLatin1Char(' ')).trimmed();
    // The reason: a system error the tool met, else what the step is for.
    QString reason = exportcheck::systemErrorIn(toolLine);
    if (reason.isEmpty()) {
        if (step.startsWith(QStringLiteral("检查")))
            reason = QStringLiteral("新文件未通过检查");
        else if (step.endsWith(QStringLiteral("视频")))
            reason = QStringLiteral("转换失败");
        else if (step == QStringLiteral("打包自运行程序"))
            reason = QStringLiteral("打包失败");
        else if (step == QStringLiteral("复制自运行模块"))
            reason = QStringLiteral("复制失败");
        else if (step == QStringLiteral("批处理中断"))
            reason = QStringLiteral("转换被中止");
        else
            reason = QStringLiteral("出错");
    }
    if (!status.isEmpty() && status != QLatin1String("0"))
        reason += QStringLiteral("（状态 ") + status + QStringLiteral("）");
    return StepResult::failed(step, reason, toolLine, log);
}

void Form5::Form_Unload() { avi::AVIFileExit(); }
