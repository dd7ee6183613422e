// plate_read: reads plate pictures in batch as the capture window would and
// prints one JSON line per picture. Folders are read picture by picture.
//
//   plate_read [--country CC] [--evidence DIR] [--threshold N] PICTURE|FOLDER...

#include "capture/CaptureSession.h"
#include "Error.h"
#include "PictureReader.h"
#include "settings/Settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace
{

constexpr int kExitFailed = 2;

const QStringList kPictureFiles{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                QStringLiteral("*.bmp"), QStringLiteral("*.gif")};

void printError(const QString &text)
{
    std::fprintf(stderr, "plate_read: %s\n", qUtf8Printable(text));
}

// An error with its technical detail (the file, the cause) on the lines below.
void printError(const std::exception &error)
{
    const QString details = rtl::errorDetails(error);
    printError(details.isEmpty() ? rtl::errorText(error)
                                 : rtl::errorText(error) + QStringLiteral("\n  ") +
                                       details.split(u'\n').join(QStringLiteral("\n  ")));
}

// Picture files in the folder whose names the system cannot decode: Qt
// leaves them out of its listings, so they are looked for byte by byte.
QStringList undecodableNames(const QString &folder)
{
    QStringList names;
#ifndef Q_OS_WIN
    std::error_code error;
    for (const auto &entry :
         std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString(), error)) {
        const std::string raw = entry.path().filename().string();
        const QByteArray bytes = QByteArray::fromStdString(raw);
        if (QFile::encodeName(QFile::decodeName(bytes)) == bytes)
            continue;
        const QString shown = QString::fromLatin1(bytes.toPercentEncoding("._-"));
        for (const QString &pattern : kPictureFiles) {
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
        const QFileInfo info(argument);
        if (!info.isDir()) {
            pictures << argument;
            continue;
        }
        const QDir folder(argument);
        for (const QString &name : folder.entryList(kPictureFiles, QDir::Files, QDir::Name))
            pictures << folder.filePath(name);
        for (const QString &name : undecodableNames(argument)) {
            printError(QStringLiteral("%1: the file name is not valid in the system's encoding (shown "
                                      "percent-encoded); rename the file to read it")
                           .arg(name));
            ++unreadable;
        }
    }
    return pictures;
}

// One value as JSON text.
QByteArray json(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The members in a fixed order, picture first, as people read them.
QByteArray jsonLine(const PictureReader::Outcome &outcome)
{
    const bool unsaved = !outcome.error.isEmpty();
    const std::pair<const char *, QJsonValue> members[] = {
        {"picture", outcome.picture},
        {"plate", outcome.reading.plate},
        {"confidence", double(outcome.reading.confidence)},
        {"trusted", outcome.trusted},
        {"evidence", unsaved ? QJsonValue(QJsonValue::Null) : QJsonValue(outcome.evidence)},
        {"plates", QJsonArray::fromStringList(outcome.reading.plates)},
        {"ms", qRound(outcome.milliseconds * 10) / 10.0},
        {"error", outcome.error},
    };
    QByteArray line("{");
    for (const auto &[name, value] : members) {
        // "error" only where there is one.
        if (value.isString() && value.toString().isEmpty() && std::string_view(name) == "error")
            continue;
        if (line.size() > 1)
            line += ',';
        line += '"' + QByteArray(name) + "\":" + json(value);
    }
    return line + '}';
}

struct Options {
    Settings settings; // the settings file's, with the command line over them
    QStringList pictures;
    int unreadable = 0; // pictures found but not to be read
};

// The settings file's values, or the defaults when it cannot be read.
Settings settingsFromFile()
{
    try {
        return Settings::read();
    } catch (const std::exception &error) {
        printError(error);
        printError(QStringLiteral("the settings file cannot be read: the defaults are used"));
        return Settings::defaults();
    }
}

// The command line over the settings file's values; raises rtl::Error.
Options parseOptions(const QGuiApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reads licence plates from pictures as the capture "
                                                    "window does and prints one JSON line per picture."));
    parser.addHelpOption();
    const QCommandLineOption country(
        QStringLiteral("country"), QStringLiteral("Country code (settings: COUNTRY)."), QStringLiteral("CC"));
    const QCommandLineOption evidence(
        QStringLiteral("evidence"),
        QStringLiteral("Folder for the annotated pictures (settings: LOCAL_IMAGEM)."), QStringLiteral("DIR"));
    const QCommandLineOption threshold(
        QStringLiteral("threshold"),
        QStringLiteral("Confidence for a trusted reading (settings: PORCENTAGEM_ACERTO)."),
        QStringLiteral("N"));
    parser.addOptions({country, evidence, threshold});
    parser.addPositionalArgument(QStringLiteral("pictures"), QStringLiteral("Picture files or folders."),
                                 QStringLiteral("PICTURE|FOLDER..."));
    parser.process(app);

    Options options;
    options.settings = settingsFromFile();
    Settings &settings = options.settings;
    if (parser.isSet(country))
        settings.country = parser.value(country);
    if (parser.isSet(evidence))
        settings.pictureFolder = parser.value(evidence);
    if (parser.isSet(threshold))
        settings.threshold = parser.value(threshold);
    settings.thresholdValue(); // refused here rather than at every picture
    options.pictures = picturesOf(parser.positionalArguments(), options.unreadable);
    if (options.pictures.isEmpty() && options.unreadable == 0)
        throw rtl::Error(QStringLiteral("no picture given (a picture file or a folder of pictures)"));
    return options;
}

int readAll(const Options &options)
{
    const Settings &settings = options.settings;
    CaptureSession session(settings);
    if (!session.startEngine())
        throw rtl::Error(QStringLiteral("the plate engine did not start for the country \"%1\" (settings: "
                                        "CONFIG_FILE %2, RUNTIME_DIR %3)")
                             .arg(settings.country, settings.configFile, settings.runtimeDir));
    const PictureReader reader(session);
    int exitCode = options.unreadable > 0 ? kExitFailed : 0;
    for (const QString &picture : options.pictures) {
        try {
            const PictureReader::Outcome outcome = reader.read(picture);
            const QByteArray line = jsonLine(outcome);
            std::fprintf(stdout, "%s\n", line.constData());
            std::fflush(stdout);
            if (!outcome.error.isEmpty()) {
                printError(outcome.error);
                exitCode = kExitFailed;
            }
        } catch (const std::exception &error) {
            printError(error);
            exitCode = kExitFailed;
        }
    }
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    // No window: pictures are drawn in memory, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("plate_read"));
    try {
        return readAll(parseOptions(app));
    } catch (const std::exception &error) {
        printError(error);
        return kExitFailed;
    }
}
