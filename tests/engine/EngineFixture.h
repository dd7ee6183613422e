#pragma once

// Loads the built-in engine by its file, renders plates and decodes answers.

#include "EngineLibrary.h"
#include "RenderedPlate.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <nlohmann/json.hpp>

#include <string>

// The engine this build made, bound by its file, with the paths of its
// configuration and data beside it.
struct EngineApi : EngineLibrary {
    EngineApi() : EngineLibrary(ENGINE_LIBRARY) {}

    static std::string folder()
    {
        return QFileInfo(QStringLiteral(ENGINE_LIBRARY)).absolutePath().toStdString();
    }
    static std::string configFile() { return folder() + "/openalpr.conf"; }
    static std::string runtimeDir() { return folder() + "/runtime_data"; }

    void *start(const char *country) const
    {
        return init(country, configFile().c_str(), runtimeDir().c_str());
    }

    // Takes the answer, frees it and parses it; the text is kept for checks
    // on the literal number format.
    nlohmann::json take(char *answer, std::string *text = nullptr) const
    {
        if (!answer)
            return nlohmann::json();
        const std::string copy(answer);
        freeResponse(answer);
        if (text)
            *text = copy;
        return nlohmann::json::parse(copy);
    }
};

// The text of the configuration file this build ships; empty when it
// cannot be read.
inline QByteArray shippedConfig()
{
    QFile shipped(QString::fromStdString(EngineApi::configFile()));
    return shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray();
}

// A configuration file of the text written as openalpr.conf into the
// folder: its path, empty when it cannot be written.
inline QString writtenConfig(const QString &folder, const QByteArray &text)
{
    const QString path = QDir(folder).filePath(QStringLiteral("openalpr.conf"));
    QFile written(path);
    if (!written.open(QIODevice::WriteOnly) || written.write(text) != text.size())
        return QString();
    return path;
}

inline QByteArray encoded(const QImage &picture, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// Blue-green-red rows without padding, as the engine takes raw pixels.
inline QByteArray pixelRows(const QImage &picture, int bytesPerPixel)
{
    QImage converted;
    switch (bytesPerPixel) {
    case 1:
        converted = picture.convertToFormat(QImage::Format_Grayscale8);
        break;
    case 3:
        converted = picture.convertToFormat(QImage::Format_BGR888);
        break;
    default:
        converted = picture.convertToFormat(QImage::Format_ARGB32);
        break; // B, G, R, A in memory
    }
    QByteArray out;
    const int row = converted.width() * bytesPerPixel;
    for (int y = 0; y < converted.height(); ++y)
        out.append(reinterpret_cast<const char *>(converted.constScanLine(y)), row);
    return out;
}
