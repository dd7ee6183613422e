// The engine's C entry points. No exception leaves them: a failure inside
// gives an answer without results (or no effect for setters).

#include "alpr_c.h"

#include "Engine.h"
#include "JsonWriter.h"
#include "LibraryFolder.h"
#include "PictureDecoder.h"

#include <opencv2/core/utils/logger.hpp>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{

// An instance held for the length of one call: calls on an instance that
// several threads share take turns.
class Held
{
public:
    explicit Held(void *instance)
        : m_engine(static_cast<alpr::Engine *>(instance)), m_lock(m_engine->callMutex())
    {
    }
    alpr::Engine *operator->() const { return m_engine; }

private:
    alpr::Engine *m_engine;
    std::lock_guard<std::mutex> m_lock;
};

// The instance, held until the end of the statement that calls it.
Held engine(void *instance)
{
    return Held(instance);
}

std::string text(const char *s)
{
    return s ? std::string(s) : std::string();
}

char *copyOut(const std::string &json)
{
    char *out = static_cast<char *>(std::malloc(json.size() + 1));
    if (out)
        std::memcpy(out, json.c_str(), json.size() + 1);
    return out;
}

// The answer on pixels that show a picture of the size whole (smaller
// when it was decoded reduced): the region and the answer are in the whole
// picture's pixels.
char *answer(void *instance, const cv::Mat &pixels, cv::Size whole, const AlprCRegionOfInterest &roi)
{
    const alpr::RegionOfInterest region{roi.x, roi.y, roi.width, roi.height};
    try {
        alpr::Response response =
            engine(instance)->recognize(pixels, alpr::regionOnPixels(region, whole, pixels.size()));
        alpr::answerInWholePixels(response, region, whole, pixels.size());
        return copyOut(alpr::toJson(response));
    } catch (...) {
        try {
            alpr::Response empty;
            empty.imgWidth = whole.width;
            empty.imgHeight = whole.height;
            return copyOut(alpr::toJson(empty));
        } catch (...) {
            return nullptr;
        }
    }
}

// The path given, or when it is empty the file of that name beside the
// library.
std::string orBesideLibrary(const char *given, const char *name)
{
    if (given && *given)
        return given;
    const std::string folder = alpr::libraryFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

// OpenCV's logger is process-wide; the engine keeps it quiet from the first
// instance on, because a library must not write to the host's console.
void quietOpenCv()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); });
}

} // namespace

extern "C" {

void *openalpr_init(const char *country, const char *configFile, const char *runtimeDir)
{
    try {
        quietOpenCv();
        return new alpr::Engine(text(country), orBesideLibrary(configFile, "openalpr.conf"),
                                orBesideLibrary(runtimeDir, "runtime_data"));
    } catch (...) {
        return nullptr;
    }
}

int openalpr_is_loaded(void *instance)
{
    return instance && engine(instance)->isLoaded() ? 1 : 0;
}

void openalpr_set_country(void *instance, const char *country)
{
    if (instance)
        try {
            engine(instance)->setCountry(text(country));
        } catch (...) {
        }
}

void openalpr_set_prewarp(void *instance, const char *prewarp_config)
{
    if (instance)
        try {
            engine(instance)->setPrewarp(text(prewarp_config));
        } catch (...) {
        }
}

void openalpr_set_mask(void *instance, unsigned char *pixelData, int bytesPerPixel, int imgWidth,
                       int imgHeight)
{
    if (instance)
        try {
            engine(instance)->setMask(pixelData, bytesPerPixel, imgWidth, imgHeight);
        } catch (...) {
        }
}

void openalpr_set_detect_region(void *instance, int detectRegion)
{
    if (instance)
        engine(instance)->setDetectRegion(detectRegion != 0);
}

void openalpr_set_topn(void *instance, int topN)
{
    if (instance)
        engine(instance)->setTopN(topN);
}

void openalpr_set_default_region(void *instance, const char *region)
{
    if (instance)
        try {
            engine(instance)->setDefaultRegion(text(region));
        } catch (...) {
        }
}

char *openalpr_recognize_rawimage(void *instance, unsigned char *pixelData, int bytesPerPixel, int imgWidth,
                                  int imgHeight, struct AlprCRegionOfInterest roi)
{
    if (!instance)
        return nullptr;
    cv::Mat picture;
    if (pixelData && imgWidth > 0 && imgHeight > 0 &&
        (bytesPerPixel == 1 || bytesPerPixel == 3 || bytesPerPixel == 4) &&
        static_cast<long long>(imgWidth) * imgHeight * bytesPerPixel < INT_MAX)
        picture = cv::Mat(imgHeight, imgWidth, CV_8UC(bytesPerPixel), pixelData);
    return answer(instance, picture, picture.size(), roi);
}

char *openalpr_recognize_encodedimage(void *instance, unsigned char *bytes, long long length,
                                      struct AlprCRegionOfInterest roi)
{
    if (!instance)
        return nullptr;
    // Decoded before the instance is held: pictures shared out to one
    // instance decode in parallel.
    alpr::DecodedPicture picture;
    try {
        if (length > 0)
            picture = alpr::decodeForReading(bytes, static_cast<std::size_t>(length));
    } catch (...) {
        picture = {};
    }
    return answer(instance, picture.grey, picture.size, roi);
}

void openalpr_free_response_string(char *response)
{
    std::free(response);
}

void openalpr_cleanup(void *instance)
{
    delete static_cast<alpr::Engine *>(instance);
}

} // extern "C"
