#pragma once

// Loads the built-in engine by its file, renders plates and decodes answers.

#include "RenderedPlate.h"
#include "alpr_c.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <string>

struct EngineApi {
    void *handle = nullptr;
    decltype(&openalpr_init) init = nullptr;
    decltype(&openalpr_is_loaded) isLoaded = nullptr;
    decltype(&openalpr_set_country) setCountry = nullptr;
    decltype(&openalpr_set_prewarp) setPrewarp = nullptr;
    decltype(&openalpr_set_mask) setMask = nullptr;
    decltype(&openalpr_set_detect_region) setDetectRegion = nullptr;
    decltype(&openalpr_set_topn) setTopN = nullptr;
    decltype(&openalpr_set_default_region) setDefaultRegion = nullptr;
    decltype(&openalpr_recognize_rawimage) recognizeRaw = nullptr;
    decltype(&openalpr_recognize_encodedimage) recognizeEncoded = nullptr;
    decltype(&openalpr_free_response_string) freeResponse = nullptr;
    decltype(&openalpr_cleanup) cleanup = nullptr;

    template <typename F> void bind(F &target, const char *name)
    {
        target = reinterpret_cast<F>(dlsym(handle, name));
    }

    bool load()
    {
        handle = dlopen(ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        bind(init, "openalpr_init");
        bind(isLoaded, "openalpr_is_loaded");
        bind(setCountry, "openalpr_set_country");
        bind(setPrewarp, "openalpr_set_prewarp");
        bind(setMask, "openalpr_set_mask");
        bind(setDetectRegion, "openalpr_set_detect_region");
        bind(setTopN, "openalpr_set_topn");
        bind(setDefaultRegion, "openalpr_set_default_region");
        bind(recognizeRaw, "openalpr_recognize_rawimage");
        bind(recognizeEncoded, "openalpr_recognize_encodedimage");
        bind(freeResponse, "openalpr_free_response_string");
        bind(cleanup, "openalpr_cleanup");
        return init && isLoaded && setCountry && setPrewarp && setMask && setDetectRegion && setTopN &&
               setDefaultRegion && recognizeRaw && recognizeEncoded && freeResponse && cleanup;
    }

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
