// The engine double: the engine's C entry points, recording each call and
// answering as the test scripted. Built twice: complete, and without
// openalpr_cleanup (ENGINE_DOUBLE_INCOMPLETE) to prove all-or-nothing binding.

#include "EngineDoubleControl.h"

#include <cstring>

using EngineDouble::state;

namespace
{

// Writes a null argument as "<null>" so that the record tells a missing string apart from an empty
// one.
QString text(const char *value)
{
    return value == nullptr ? QStringLiteral("<null>") : QString::fromUtf8(value);
}

// A record that must outlive this library: a QStringLiteral would point into
// its read-only data, unmapped when the facade releases the library.
QString owned(const char *call)
{
    return QString::fromLatin1(call);
}

QString roiText(const AlprCRegionOfInterest &roi)
{
    return QStringLiteral("%1,%2,%3,%4").arg(roi.x).arg(roi.y).arg(roi.width).arg(roi.height);
}

// The next scripted response is used if one is left, and defaultResponse otherwise. An empty
// optional returns null and records nothing. Any other answer is copied with its NUL to the heap
// and kept in answers, so that a later free can be checked. For example, with responses {"a"} and
// the default "", the first call gives "a" and every later call gives "".
char *nextAnswer()
{
    auto &s = state();
    std::optional<std::string> next = s.defaultResponse;
    if (!s.responses.empty()) {
        next = s.responses.front();
        s.responses.pop_front();
    }
    if (!next)
        return nullptr;
    char *copy = new char[next->size() + 1];
    std::memcpy(copy, next->c_str(), next->size() + 1);
    s.answers.insert(copy);
    return copy;
}

// Runs each time the library is mapped. The count lives in the control library's state, so it
// survives the double being unloaded.
[[gnu::constructor]] void mapped()
{
    ++state().libraryLoads;
}

[[gnu::destructor]] void unmapped()
{
    ++state().libraryUnloads;
}

} // namespace

extern "C" {

// A scripted null hands out no instance. Otherwise a heap int serves as the opaque handle and is
// tracked in instances until cleanup.
void *openalpr_init(const char *country, const char *configFile, const char *runtimeDir)
{
    auto &s = state();
    s.calls
        << QStringLiteral("openalpr_init(%1|%2|%3)").arg(text(country), text(configFile), text(runtimeDir));
    if (s.initReturnsNull)
        return nullptr;
    void *instance = new int(0);
    s.instances.insert(instance);
    return instance;
}

int openalpr_is_loaded(void *)
{
    state().calls << owned("openalpr_is_loaded()");
    // Returns the scripted value, which is 1 unless a test changes it.
    return state().loaded;
}

void openalpr_set_country(void *, const char *country)
{
    state().calls << QStringLiteral("openalpr_set_country(%1)").arg(text(country));
}

void openalpr_set_prewarp(void *, const char *prewarp)
{
    state().calls << QStringLiteral("openalpr_set_prewarp(%1)").arg(text(prewarp));
}

void openalpr_set_mask(void *, unsigned char *pixelData, int bytesPerPixel, int imgWidth, int imgHeight)
{
    auto &s = state();
    s.calls << QStringLiteral("openalpr_set_mask(%1,%2,%3)").arg(bytesPerPixel).arg(imgWidth).arg(imgHeight);
    // Keeps the caller's pointer and a copy of bytesPerPixel × width × height bytes made now.
    // Tests can then check both which buffer was passed and what it held, even after the caller
    // frees it. The first factor is widened, so the product is taken in qsizetype.
    s.lastMaskPointer = pixelData;
    s.lastMask = QByteArray(reinterpret_cast<const char *>(pixelData),
                            qsizetype(bytesPerPixel) * imgWidth * imgHeight);
}

void openalpr_set_detect_region(void *, int detectRegion)
{
    state().calls << QStringLiteral("openalpr_set_detect_region(%1)").arg(detectRegion);
}

void openalpr_set_topn(void *, int topN)
{
    state().calls << QStringLiteral("openalpr_set_topn(%1)").arg(topN);
}

void openalpr_set_default_region(void *, const char *region)
{
    state().calls << QStringLiteral("openalpr_set_default_region(%1)").arg(text(region));
}

char *openalpr_recognize_rawimage(void *, unsigned char *pixelData, int bytesPerPixel, int imgWidth,
                                  int imgHeight, AlprCRegionOfInterest roi)
{
    auto &s = state();
    // The pixel pointer is written in hex, so a test can match it against the buffer it passed.
    s.calls << QStringLiteral("openalpr_recognize_rawimage(%1,%2,%3,%4,%5)")
                   .arg(quintptr(pixelData), 0, 16)
                   .arg(bytesPerPixel)
                   .arg(imgWidth)
                   .arg(imgHeight)
                   .arg(roiText(roi));
    s.lastRoi = roi;
    return nextAnswer();
}

char *openalpr_recognize_encodedimage(void *, unsigned char *bytes, long long length,
                                      AlprCRegionOfInterest roi)
{
    auto &s = state();
    s.calls << QStringLiteral("openalpr_recognize_encodedimage(%1,%2)").arg(length).arg(roiText(roi));
    s.lastEncoded = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
    s.lastRoi = roi;
    return nextAnswer();
}

void openalpr_free_response_string(char *response)
{
    auto &s = state();
    s.calls << owned("openalpr_free_response_string()");
    // Only a live answer from nextAnswer is deleted. A second free, a null or any foreign pointer
    // is counted in badFrees and left untouched.
    if (s.answers.erase(response) == 0) {
        ++s.badFrees;
        return;
    }
    delete[] response;
}

#if !defined(ENGINE_DOUBLE_INCOMPLETE)
void openalpr_cleanup(void *instance)
{
    auto &s = state();
    s.calls << owned("openalpr_cleanup()");
    // A handle that openalpr_init did not hand out, or that was already cleaned up, counts as a
    // bad free.
    if (s.instances.erase(instance) == 0)
        ++s.badFrees;
    delete static_cast<int *>(instance);
}
#endif

} // extern "C"
