/*
 * Turns plate_read's command line into Options on top of the settings file, falling back to the
 * defaults when that file cannot be read. With --help, it prints the options plus a tail listing
 * the countries found in the runtime folder. Otherwise each option overrides its setting, and the
 * values are validated. The positional arguments are then expanded into picture files. A wrong
 * command line raises UsageError, and an unusable settings threshold raises rtl::Error.
 */
#include "ReadOptions.h"

#include "settings/CountryList.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <filesystem>

namespace ReadOptions
{

namespace
{

using ReadingOutput::printError;

// These patterns filter folder listings; undecodableNames also uses them as plain suffixes by
// dropping the leading '*'.
const QStringList kPictureFiles{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                QStringLiteral("*.bmp"), QStringLiteral("*.gif")};

// What --help adds to the options: %1 the countries, %2 the runtime folder.
const char kHelpTail[] = R"(
Countries (--country; the engine's runtime folder, postprocess/*.patterns):
  %1
  runtime folder: %2

Output: one line per picture read, in the order given (a folder's pictures
by file name), on standard output.
  --format json (default): one JSON object per line, with these members:
    picture     the file as given (a folder's pictures: the folder, "/", the name)
    plate       the plate the host would receive; "" when none was found
    confidence  the engine's confidence in it, 0 to 100, two decimals
    trusted     true when the plate field would be green: the plate fits a
                plate format and its confidence reaches the threshold
    evidence    the annotated picture saved; "" when none was saved (no
                plate found, or no --evidence given); null when it could
                not be saved
    plates      every plate read, the chosen one first
    ms          milliseconds from reading the file to the saved picture
    error       only when the evidence could not be saved: why
  --format csv: a header line, then one line per picture with the same
    fields (RFC 4180 quoting); plates joined by spaces; evidence empty when
    none was saved or it could not be saved (then error says why).

Evidence: annotated pictures (PNG, named PLATE_NUMBER.png) are saved only
when --evidence DIR is given, into DIR (created with its parents when
missing); the settings' picture folder is not used.

Errors: on standard error, in English, one line each:
  plate_read: FILE: cause
A picture that cannot be read gets no output line; the others are read.
On a terminal, standard error also shows how far the run has got:
  12/200 pictures, 3.1/s, 0:52 left

Exit codes:
  0  every picture was read and, with --evidence, its evidence saved
  1  the command line is wrong: an unknown option, a missing or wrong
     value, no picture given
  2  some picture could not be read or its evidence not saved, or no
     picture could be read at all (the engine did not start, the settings'
     threshold is not a number)

The engine's configuration file and runtime folder come from the settings
file (MORVASK_OCR.ini: CONFIG_FILE, RUNTIME_DIR), as in the capture window.
)";

// The option objects are kept beside the parser so the helpers below can pass them to isSet() and
// value().
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help and exits.")};
    QCommandLineOption country{QStringLiteral("country"),
                               QStringLiteral("Country of the plates (settings: COUNTRY)."),
                               QStringLiteral("CC")};
    QCommandLineOption evidence{
        QStringLiteral("evidence"),
        QStringLiteral("Saves the annotated pictures into DIR; none are saved without it."),
        QStringLiteral("DIR")};
    QCommandLineOption threshold{
        QStringLiteral("threshold"),
        QStringLiteral("Confidence for a trusted reading, 0 to 100 (settings: PORCENTAGEM_ACERTO)."),
        QStringLiteral("N")};
    // The count in the help text is fixed when the parser is built; jobsOf() falls back to the
    // same count, at least 1.
    QCommandLineOption jobs{
        QStringLiteral("jobs"),
        QStringLiteral("Pictures read at once, each job with its own engine (default: the "
                       "number of processor cores, %1).")
            .arg(QThread::idealThreadCount()),
        QStringLiteral("N")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("Output: json (JSON lines, the default) or csv."),
                              QStringLiteral("json|csv")};

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Reads licence plates from pictures as the capture "
                                                        "window does and prints one line per picture."));
        parser.addOptions({help, country, evidence, threshold, jobs, format});
        parser.addPositionalArgument(QStringLiteral("pictures"), QStringLiteral("Picture files or folders."),
                                     QStringLiteral("PICTURE|FOLDER..."));
    }
};

// The settings file's values, or the defaults when it cannot be read.
Settings settingsFromFile()
{
    // A settings file that fails to read is reported but does not stop the run, so --help and
    // readings go on with the defaults.
    try {
        return Settings::read();
    } catch (const rtl::Error &error) {
        printError(QStringLiteral("the settings file cannot be read (%1): the defaults are used")
                       .arg(detailsOf(error)));
        return Settings::defaults();
    }
}

void printHelp(const QCommandLineParser &parser, const Settings &settings)
{
    QStringList found;
    // The codes come from the settings' runtime folder, so the help lists what that folder holds,
    // or "(none found)".
    for (const CountryList::Country &country : CountryList::read(settings.runtimeDir))
        found << country.code;
    const QString tail =
        QString::fromUtf8(kHelpTail).arg(found.isEmpty() ? QStringLiteral("(none found)") : found.join(u' '),
                                         QDir::toNativeSeparators(settings.runtimeDir));
    std::fputs(qUtf8Printable(parser.helpText() + tail), stdout);
}

// Picture files in the folder whose names the system cannot decode: Qt
// leaves them out of its listings, so they are looked for byte by byte.
QStringList undecodableNames(const QString &folder)
{
    QStringList names;
#ifndef Q_OS_WIN
    // With the error_code form, a folder that cannot be listed does not throw; the loop simply
    // sees no entries.
    std::error_code error;
    for (const auto &entry :
         std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString(), error)) {
        const QByteArray bytes = QByteArray::fromStdString(entry.path().filename().string());
        // A name that survives decoding and re-encoding unchanged is one Qt already lists, so it
        // is skipped here.
        if (QFile::encodeName(QFile::decodeName(bytes)) == bytes)
            continue;
        // Bytes are percent-encoded, with '.', '_' and '-' kept, so the extension stays readable
        // for the suffix test below.
        const QString shown = QString::fromLatin1(bytes.toPercentEncoding("._-"));
        for (const QString &pattern : kPictureFiles) {
            // pattern.mid(1) drops the '*', so "*.jpg" matches any name ending in ".jpg" in any
            // case.
            if (shown.endsWith(pattern.mid(1), Qt::CaseInsensitive)) {
                names << QDir(folder).filePath(shown);
                break;
            }
        }
    }
#else
    Q_UNUSED(folder);
#endif
    return names;
}

// The pictures named: files as given, folders as their picture files by
// name. Files whose names cannot be decoded are reported and counted.
QStringList picturesOf(const QStringList &arguments, int &unreadable)
{
    QStringList pictures;
    for (const QString &argument : arguments) {
        // Anything that is not a folder, including a missing path, is passed on as a file, so
        // reading it reports the problem.
        if (!QFileInfo(argument).isDir()) {
            pictures << argument;
            continue;
        }
        const QDir folder(argument);
        // Sorting by name gives the folder order the help promises for the output.
        for (const QString &name : folder.entryList(kPictureFiles, QDir::Files, QDir::Name))
            pictures << folder.filePath(name);
        // These files are never added to pictures; each is reported here and counted in unreadable
        // for the caller.
        for (const QString &name : undecodableNames(argument)) {
            printError(name, QStringLiteral("the file name is not valid in the system's encoding (shown "
                                            "percent-encoded); rename the file to read it"));
            ++unreadable;
        }
    }
    return pictures;
}

// A threshold that is no number trusts nothing: refused here rather than
// at every picture.
void checkThreshold(const Settings &settings, bool given)
{
    try {
        // Only whether the text parses matters here; the value itself is dropped.
        thresholdFromText(settings.threshold);
    } catch (const rtl::Error &) {
        // A bad --threshold is a command-line fault (UsageError). A bad settings value is a
        // settings fault (rtl::Error) and comes with a hint to override it.
        if (given)
            throw UsageError(QStringLiteral("--threshold: \"%1\" is not a number").arg(settings.threshold));
        throw rtl::Error(
            QStringLiteral("the settings' threshold (PORCENTAGEM_ACERTO) \"%1\" is not a number; "
                           "give one with --threshold N")
                .arg(settings.threshold));
    }
}

int jobsOf(const Parser &p)
{
    if (!p.parser.isSet(p.jobs))
        return qMax(1, QThread::idealThreadCount());
    bool ok = false;
    const int jobs = p.parser.value(p.jobs).toInt(&ok);
    // toInt fails on "2x" or an empty value. "0" parses but is refused by jobs < 1.
    if (!ok || jobs < 1)
        throw UsageError(
            QStringLiteral("--jobs: \"%1\" is not a whole number from 1 on").arg(p.parser.value(p.jobs)));
    return jobs;
}

ReadingOutput::Format formatOf(const Parser &p)
{
    const QString format = p.parser.value(p.format);
    // An unset --format reads as empty and means JSON. The match is case-sensitive, so "JSON" is
    // refused.
    if (format.isEmpty() || format == QLatin1String("json"))
        return ReadingOutput::Format::Json;
    if (format == QLatin1String("csv"))
        return ReadingOutput::Format::Csv;
    throw UsageError(QStringLiteral("--format: \"%1\" is neither json nor csv").arg(format));
}

// The values of the command line over the settings file's.
Options optionsOf(const Parser &p, Settings settings)
{
    // settings arrives by value, so the overrides below change only this copy, which ends up in
    // the options.
    Options options;
    if (p.parser.isSet(p.country))
        settings.country = p.parser.value(p.country);
    if (p.parser.isSet(p.evidence)) {
        options.evidenceFolder = p.parser.value(p.evidence);
        if (options.evidenceFolder.isEmpty())
            throw UsageError(QStringLiteral("--evidence: no folder given"));
        // The session saves into the settings' picture folder, so pointing that at the evidence
        // folder keeps the settings' own folder unused.
        settings.pictureFolder = options.evidenceFolder;
    }
    if (p.parser.isSet(p.threshold))
        settings.threshold = p.parser.value(p.threshold);
    options.jobs = jobsOf(p);
    options.format = formatOf(p);
    // This is checked before the threshold, so a missing picture is the error reported even when
    // the threshold is also bad.
    if (p.parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("no picture given (a picture file or a folder of pictures)"));
    // This runs after the --threshold override, so a valid command-line value hides a bad one in
    // the settings file.
    checkThreshold(settings, p.parser.isSet(p.threshold));
    options.pictures = picturesOf(p.parser.positionalArguments(), options.unreadable);
    options.settings = std::move(settings);
    return options;
}

} // namespace

std::optional<Options> parse(const QStringList &arguments)
{
    Parser p;
    // An unknown option or missing value fails here, before the settings file is read, so no
    // settings warning comes first.
    if (!p.parser.parse(arguments))
        throw UsageError(p.parser.errorText());
    // The settings are read before --help is handled because the help lists the runtime folder's
    // countries.
    Settings settings = settingsFromFile();
    if (p.parser.isSet(p.help)) {
        printHelp(p.parser, settings);
        // An empty result tells the caller that the help was printed and there is nothing to read.
        return std::nullopt;
    }
    return optionsOf(p, std::move(settings));
}

} // namespace ReadOptions
