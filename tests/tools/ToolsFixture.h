/*
 * Gives each tool test a fresh temporary folder and helpers to run a program to its end, drive
 * ffmpeg and ffprobe, read a file whole and list a folder. Tests make their inputs with ffmpeg in
 * that folder, run the tool with run, then check the results through probe, read and entries.
 */
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// gtest picks this up to print QString values in failed expectations as quoted UTF-8 text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Runs programs and makes media with the real tools (ffmpeg CLI, ffprobe).
class ToolsFixture : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir() const { return tmp.path(); }
    QString at(const QString& name) const { return tmp.path() + "/" + name; }

    // status is the exit code, -1 when the program did not finish within five minutes (also when
    // it never started), -2 when it did not exit normally; out and err hold stdout and stderr
    // decoded as UTF-8.
    struct Ran { int status; QString out, err; };
    static Ran run(const QString& program, const QStringList& args, const QString& cwd = {},
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProcessEnvironment(env);
        if (!cwd.isEmpty())
            p.setWorkingDirectory(cwd);
        p.start(program, args);
        if (!p.waitForFinished(300000))
            return {-1, {}, "timed out"};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    static void ffmpeg(const QStringList& args) {
        const Ran r = run("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
        // An ASSERT in a void helper returns only from the helper; the calling SetUp or test goes
        // on, with the failure recorded.
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    // ffprobe's csv answer for the entries asked ("stream=codec_name,width").
    static QString probe(const QString& file, const QString& select, const QString& entries) {
        QStringList args{"-v", "error"};
        if (!select.isEmpty())
            args << "-select_streams" << select;
        // csv=p=0 drops the section name, so a stream reads like mpeg4,720,540; each stream gives
        // its own line, and trimmed removes the last newline.
        args << "-show_entries" << entries << "-of" << "csv=p=0" << file;
        return run("ffprobe", args).out.trimmed();
    }
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList entries(const QString& folder) {
        // Hidden and system entries are listed too, so a dot-named work file would still show;
        // sorting by name lets tests compare against a fixed list.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};
