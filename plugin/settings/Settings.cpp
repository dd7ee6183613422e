// The settings as plain values: their defaults, and how they are read from
// and written to the settings file. No widget is involved, so that programs
// without a window read the settings as the plug-in does.

#include "settings/Settings.h"

#include "Error.h"
#include "settings/IniFile.h"
#include "settings/PictureFolder.h"
#include "settings/SettingsFiles.h"
#include "settings/StrUriParams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

#ifndef Q_OS_WIN
#include <dlfcn.h>

#include <cstring>
#endif

namespace
{

// The fourteen settings in the order in which the file is read and written
// (a new file gets its sections and keys in this order), each with its
// default. Text settings name their member; the flag and the position are
// handled by kind, their defaults written as the file holds them.
enum class Kind { Text, Boolean, Position };

// The platform folder a default lies in, if any.
enum class Folder { None, Engine, Pictures };

struct Entry {
    const char *section;
    const char *key;
    Kind kind;
    QString Settings::*text;
    Folder folder;
    const char *defaultValue; // within the folder, when there is one
};

constexpr Entry kEntries[] = {
    {"OLPR", "COUNTRY", Kind::Text, &Settings::country, Folder::None, "PY"},
    {"OLPR", "CONFIG_FILE", Kind::Text, &Settings::configFile, Folder::Engine, "openalpr.conf"},
    {"OLPR", "RUNTIME_DIR", Kind::Text, &Settings::runtimeDir, Folder::Engine, "runtime_data"},
    {"OLPR", "PORCENTAGEM_ACERTO", Kind::Text, &Settings::threshold, Folder::None, "86"},
    {"OLPR", "PROC_AUTOMATICO", Kind::Boolean, nullptr, Folder::None, "0"},
    {"CAMERA", "HOST", Kind::Text, &Settings::host, Folder::None, "192.168.1.108"},
    {"CAMERA", "PORT", Kind::Text, &Settings::port, Folder::None, "80"},
    {"CAMERA", "USER", Kind::Text, &Settings::user, Folder::None, "admin"},
    {"CAMERA", "PASS", Kind::Text, &Settings::password, Folder::None, "rondq"},
    {"CAMERA", "CHANNEL", Kind::Text, &Settings::channel, Folder::None, "0"},
    {"CAMERA", "METHOD", Kind::Text, &Settings::method, Folder::None, "GET"},
    {"CAMERA", "AUTHTYPE", Kind::Position, nullptr, Folder::None, "-1"}, // none chosen
    {"CAMERA", "HOST_PATTERN", Kind::Text, &Settings::hostPattern, Folder::None,
     "http://{host}:{port}/cgi-bin/snapshot.cgi"},
    {"ARQUIVOS", "LOCAL_IMAGEM", Kind::Text, &Settings::pictureFolder, Folder::Pictures, ""},
};

#ifndef Q_OS_WIN
// The folder of the file that holds this code: the plug-in, or a program
// that links the settings in directly.
QString moduleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&moduleFolder), &info) != 0 && info.dli_fname &&
        std::strchr(info.dli_fname, '/'))
        return QDir::cleanPath(QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath());
    // The main program is reported by the name it was started with, which
    // may hold no folder at all.
    return QCoreApplication::applicationDirPath();
}
#endif

// Where the engine's files and the pictures are: the only platform
// difference in the defaults. Elsewhere than on Windows the engine's files
// lie beside the plug-in.
struct PlatformFolders {
    QString engine;
    QString pictures;
};

PlatformFolders platformFolders()
{
#ifdef Q_OS_WIN
    const QString engine = QStringLiteral("C:\\Program Files\\MORVASK\\PLUGINS\\OCR");
#else
    const QString engine = moduleFolder();
#endif
    return {engine, PictureFolder::defaultPath()};
}

// A default in a folder that names nothing more is the folder itself.
QString defaultOf(const Entry &entry, const PlatformFolders &folders)
{
    const QString value = QString::fromUtf8(entry.defaultValue);
    if (entry.folder == Folder::None)
        return value;
    const QString &folder = entry.folder == Folder::Engine ? folders.engine : folders.pictures;
    return value.isEmpty() ? folder : folder + QDir::separator() + value;
}

// A position that names no choice means none chosen.
int positionOf(int value)
{
    return value == taNONE || value == taDIGEST ? value : -1;
}

// What the file lacks keeps its value in settings.
void readFrom(const IniFile &file, Settings &settings)
{
    for (const Entry &entry : kEntries) {
        const QString section = QString::fromLatin1(entry.section);
        const QString key = QString::fromLatin1(entry.key);
        switch (entry.kind) {
        case Kind::Text:
            settings.*entry.text = file.readString(section, key, settings.*entry.text);
            break;
        case Kind::Boolean:
            settings.automatic = file.readBool(section, key, settings.automatic);
            break;
        case Kind::Position:
            settings.authentication = positionOf(file.readInteger(section, key, settings.authentication));
            break;
        }
    }
}

void writeInto(const Settings &settings, IniFile &file)
{
    for (const Entry &entry : kEntries) {
        const QString section = QString::fromLatin1(entry.section);
        const QString key = QString::fromLatin1(entry.key);
        switch (entry.kind) {
        case Kind::Text:
            file.writeString(section, key, settings.*entry.text);
            break;
        case Kind::Boolean:
            file.writeBool(section, key, settings.automatic);
            break;
        case Kind::Position:
            // None chosen is saved as "NINGUNA", which is what it means.
            file.writeInteger(section, key, settings.authType());
            break;
        }
    }
}

const QString kNotSaved = QStringLiteral("No se grabó la configuración. ");

// The operator's file as it is now, or while there is none, the machine-wide
// preset: a save then keeps what the administrator put there.
void loadForSave(IniFile &file)
{
    const QString source = SettingsFiles::fileToRead();
    try {
        if (source == file.fileName()) {
            file.load();
            return;
        }
        IniFile preset(source);
        preset.load();
        file.setContent(preset.content());
    } catch (const rtl::Error &e) {
        // A machine-wide preset that cannot be read is never written: the
        // operator's new file then holds these values alone.
        if (source == file.fileName())
            throw rtl::Error(kNotSaved + e.message());
        file.setContent(QByteArray());
    }
}

} // namespace

Settings Settings::defaults()
{
    const PlatformFolders folders = platformFolders();
    Settings settings;
    for (const Entry &entry : kEntries) {
        const QString value = defaultOf(entry, folders);
        switch (entry.kind) {
        case Kind::Text:
            settings.*entry.text = value;
            break;
        case Kind::Boolean:
            settings.automatic = value.toInt() != 0;
            break;
        case Kind::Position:
            settings.authentication = value.toInt();
            break;
        }
    }
    return settings;
}

Settings Settings::read()
{
    IniFile file(SettingsFiles::fileToRead());
    file.load();
    Settings settings = defaults();
    readFrom(file, settings);
    return settings;
}

void Settings::write() const
{
    // All keys go into the file as it is now, in memory, and the file is then
    // written whole (in one step where its folder allows, see FileStore).
    IniFile file(SettingsFiles::userFile());
    loadForSave(file);
    writeInto(*this, file);
    try {
        SettingsFiles::createUserFolder();
        file.save();
    } catch (const rtl::Error &e) {
        throw rtl::Error(kNotSaved + e.message());
    }
}

TAuthentication_Type Settings::authType() const
{
    return authentication == taDIGEST ? taDIGEST : taNONE;
}

QString Settings::cameraAddress() const
{
    return TStrUriParams::builder(hostPattern)
        ->paramValue(QStringLiteral("{host}"), host)
        ->paramValue(QStringLiteral("{user}"), user)
        ->paramValue(QStringLiteral("{password}"), password)
        ->paramValue(QStringLiteral("{port}"), port)
        // The bare word, without braces: "{channel}" keeps its braces.
        ->paramValue(QStringLiteral("channel"), channel)
        ->toString();
}

double Settings::thresholdValue() const
{
    return thresholdFromText(threshold);
}

double thresholdFromText(const QString &text)
{
    bool ok = false;
    double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::system().toDouble(text.trimmed(), &ok);
    // "nan" and "inf" convert, but no threshold is meant by them.
    if (!ok || !std::isfinite(value))
        throw rtl::Error(QStringLiteral("El porcentaje de acierto «%1» no es un número. Corríjalo en "
                                        "Configuración (F12).")
                             .arg(text));
    return value;
}
