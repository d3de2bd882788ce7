/*
 * Classifies a name given to the player and turns the argument list into a CommandLine.
 * parseCommandLine walks the words from the front, matches each against the option prefixes and
 * reads its number with atoiC. It stops at the first word that is no option; that word and all
 * later ones become the media name. kindOfName then decides how OpenFlow opens that name.
 */
#include "player/app/CommandLine.h"

#include <climits>

NameKind kindOfName(const QString& name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0 && name.mid(colon + 1, 2) == QLatin1String("//"))
        return NameKind::Url;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The comparison takes the last dot only and is case-sensitive, so "clip.YUV" and "a.yuv.bak"
    // are both File.
    if (dot >= 0 && name.mid(dot) == QLatin1String(".yuv"))
        return NameKind::Yuv;
    return NameKind::File;
}

int atoiC(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') ||
                               text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // The accumulator stops at INT_MAX + 1, so it cannot overflow and "-2147483648" still
        // comes out exact. On the positive side the value is cut back to INT_MAX below:
        // "99999999999" gives INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

CommandLine parseCommandLine(const QStringList& args)
{
    CommandLine line;
    const QLatin1String options[] = {QLatin1String("-zoom"), QLatin1String("-postfilter"),
                                     QLatin1String("-directx")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        int option = -1;
        // The first prefix that matches wins, so "-zoomed50" is read as "-zoom" with the rest
        // "ed50", which atoiC turns into 0.
        for (int k = 0; k < 3; ++k)
            if (word.startsWith(options[k])) {
                option = k;
                break;
            }
        if (option < 0) {
            line.media = args.mid(i).join(QLatin1Char(' '));
            break;
        }
        // The number follows in the same word or, when that is used up, in the next one.
        QString rest = word.mid(options[option].size()).trimmed();
        // "-zoom 50" takes "50" from the next word. A lone "-zoom" as the last word reads
        // atoiC("") and gets 0.
        if (rest.isEmpty() && i + 1 < args.size())
            rest = args[++i];
        const int number = atoiC(rest);
        switch (option) {
        case 0: line.zoom = number; break;
        case 1: line.postFilter = number; break;
        // Any nonzero number turns DirectX on as 1; 0 keeps it off.
        default: line.directX = number != 0 ? 1 : 0; break;
        }
    }
    return line;
}
