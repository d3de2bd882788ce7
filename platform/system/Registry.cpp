/*
 * Keeps settings in a line-based INI file that is reread on every read and rewritten whole on
 * every write. load() parses the file into section lines and name=value lines, dropping blank
 * lines and lines without '='. read() scans that list for the first match. write() edits the list
 * in place and saves it through QSaveFile, so a failed write leaves the old file as it was.
 * Sections and value names compare without regard to case.
 */
#include "Registry.h"

#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace sys {

namespace {

QString configHome() {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

// Only backslash, line feed and carriage return are escaped, which keeps every value on one line;
// for example, "a\b" is stored as "a\\b".
QString escape(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else out += c;
    }
    return out;
}

QString unescape(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A backslash before any other character yields that character, so "\[" reads as "[". A
        // lone backslash at the end is kept as is.
        if (v[i] == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v[++i];
            out += n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('r') ? QChar('\r') : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

struct Line {
    QString section;   // set for "[section]" lines
    QString name, value;
    bool isSection = false;
};

QList<Line> load(const QString& file) {
    QList<Line> lines;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QStringList raw = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString l : raw) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.isEmpty())
            continue;
        Line line;
        // A line that both starts with '[' and ends with ']' is a section. write() escapes a
        // leading '[' in a name so that a stored name never reads back as one.
        if (l.startsWith(QLatin1Char('[')) && l.endsWith(QLatin1Char(']'))) {
            line.isSection = true;
            line.section = l.mid(1, l.size() - 2);
        } else {
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            // Lines without '=' are dropped here, so they vanish from the file on the next write.
            if (eq < 0)
                continue;
            line.name = unescape(l.left(eq));
            line.value = unescape(l.mid(eq + 1));
        }
        lines << line;
    }
    return lines;
}

} // namespace

IniRegistry::IniRegistry(const QString& program) : file_(configHome() + QLatin1Char('/') + program + QStringLiteral(".ini")) {}

IniRegistry IniRegistry::atFile(const QString& file) {
    IniRegistry r;
    r.file_ = file;
    return r;
}

// The file is reread on each call, and a missing file gives nullopt for every key.
std::optional<QString> IniRegistry::read(const QString& key, const QString& name) const {
    QString section;
    for (const Line& l : load(file_)) {
        if (l.isSection)
            section = l.section;
        else if (section.compare(key, Qt::CaseInsensitive) == 0 && l.name.compare(name, Qt::CaseInsensitive) == 0)
            return l.value;
    }
    return std::nullopt;
}

bool IniRegistry::write(const QString& key, const QString& name, const QString& value) {
    QList<Line> lines = load(file_);
    QString section;
    // sectionEnd becomes one past the latest value line in any matching section, which is where a
    // new value is inserted.
    qsizetype sectionEnd = -1;
    bool done = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Line& l = lines[i];
        if (l.isSection) {
            section = l.section;
            continue;
        }
        if (section.compare(key, Qt::CaseInsensitive) == 0) {
            sectionEnd = i + 1;
            if (l.name.compare(name, Qt::CaseInsensitive) == 0) {
                l.value = value;
                done = true;
                break;
            }
        }
    }
    if (!done) {
        Line v;
        v.name = name;
        v.value = value;
        if (sectionEnd < 0) {
            // Either the section is new, or it exists but has no values yet.
            qsizetype at = -1;
            // The last matching section header wins, so the value goes directly after it.
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (lines[i].isSection && lines[i].section.compare(key, Qt::CaseInsensitive) == 0)
                    at = i + 1;
            if (at < 0) {
                Line s;
                s.isSection = true;
                s.section = key;
                lines << s << v;
            } else {
                lines.insert(at, v);
            }
        } else {
            lines.insert(sectionEnd, v);
        }
    }
    // The folder may not exist on first use. If mkpath fails, that shows up when open or commit
    // fails.
    QDir().mkpath(QFileInfo(file_).absolutePath());
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly)) {
        qCDebug(lcPlatform) << "cannot write setting" << key << name << "to" << file_ << ":" << out.errorString();
        return false;
    }
    QString text;
    for (const Line& l : lines) {
        if (l.isSection) {
            text += QLatin1Char('[') + l.section + QStringLiteral("]\n");
        } else {
            QString name = escape(l.name);
            // A name that starts with '[' (read from a hand-edited file) would read back as a
            // section line when its value ends with ']': escape the bracket.
            if (name.startsWith(QLatin1Char('[')))
                name.prepend(QLatin1Char('\\'));
            text += name + QLatin1Char('=') + escape(l.value) + QLatin1Char('\n');
        }
    }
    // commit() puts the finished file in place of the old one. When commit fails, the old file
    // stays as it was.
    out.write(text.toUtf8());
    if (!out.commit()) {
        qCDebug(lcPlatform) << "cannot write setting" << key << name << "to" << file_ << ":" << out.errorString();
        return false;
    }
    return true;
}

} // namespace sys
