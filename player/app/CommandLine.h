#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a name given to the player is, by the command line's rules.
enum class NameKind { Url, Yuv, File };

// Url: the first ':' is followed directly by "//"; Yuv: the text from the last '.' is exactly
// ".yuv"; anything else goes to the source factory.
NameKind kindOfName(const QString& name);

// The options and the media argument of the command line.
struct CommandLine {
    int zoom = 100;
    std::optional<int> postFilter;
    std::optional<int> directX;
    QString media;   // empty: nothing to open
};

// Parses the arguments after the program name. Options count only before the media argument:
// "-zoom", "-postfilter" and "-directx" (each matching a longer word that starts with it), each
// followed by a number in the same word or the next one (0 when there is none). The first
// other argument is the media name, taken verbatim; any later arguments are joined to it with
// one blank each.
CommandLine parseCommandLine(const QStringList& args);

// Leading blanks, an optional sign, then decimal digits; 0 without digits; clamped to int.
int atoiC(const QString& text);
