#include "PictureDecoder.h"

#include <opencv2/imgcodecs.hpp>

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

namespace alpr
{
namespace
{

// Larger pictures are refused rather than allocated.
constexpr long long kMaxPixels = 100LL * 1000 * 1000;
// A progressive JPEG's coefficients (two bytes a sample) are held on top.
constexpr long long kMaxProgressiveBytes = kMaxPixels;

bool plausibleSize(long long width, long long height)
{
    return width > 0 && height > 0 && width * height <= kMaxPixels;
}

unsigned readBe16(const unsigned char *p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

long long readLe(const unsigned char *p, int size)
{
    unsigned long long value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return static_cast<long long>(value);
}

// A progressive JPEG keeps every coefficient of the picture, two bytes a
// sample, until its last scan: the bytes that holds for this size, as the
// frame header gives the kind and the components' sampling (0 for a
// sequential JPEG). Markers are walked up to the frame header the way the
// decoder walks them, skipping stray bytes; empty when none is found.
std::optional<long long> progressiveCoefficientBytes(const unsigned char *bytes, std::size_t length,
                                                     long long width, long long height)
{
    std::size_t at = 2;
    while (at + 2 <= length) {
        const unsigned char marker = bytes[at + 1];
        if (bytes[at] != 0xFF || marker == 0xFF || marker == 0x00) { // stray, fill or stuffed byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9 || at + 4 > length) // scan or end before a frame
            return std::nullopt;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            at += 2 + readBe16(bytes + at + 2);
            continue;
        }
        if (marker != 0xC2 && marker != 0xC6 && marker != 0xCA && marker != 0xCE)
            return 0;
        if (at + 10 > length)
            return std::nullopt;
        const int components = bytes[at + 9];
        if (at + 10 + 3 * std::size_t(components) > length)
            return std::nullopt;
        // A component sampled h x v of the largest factors holds that share
        // of the picture's samples.
        int maxH = 1, maxV = 1, sampled = 0;
        for (int c = 0; c < components; ++c) {
            const int h = std::max(bytes[at + 11 + 3 * c] >> 4, 1);
            const int v = std::max(bytes[at + 11 + 3 * c] & 0x0F, 1);
            maxH = std::max(maxH, h);
            maxV = std::max(maxV, v);
            sampled += h * v;
        }
        return 2 * width * height * sampled / (maxH * maxV);
    }
    return std::nullopt;
}

// The width and height a BMP's header claims; false for a header cut short.
bool bmpSize(const unsigned char *bytes, std::size_t length, long long &width, long long &height)
{
    if (length < 18)
        return false;
    const long long header = readLe(bytes + 14, 4);
    if (header == 12 && length >= 26) { // OS/2 1.x: 16-bit sizes
        width = readLe(bytes + 18, 2);
        height = readLe(bytes + 20, 2);
        return true;
    }
    if (header < 16 || length < 26)
        return false;
    width = static_cast<std::int32_t>(readLe(bytes + 18, 4));
    height = static_cast<std::int32_t>(readLe(bytes + 22, 4));
    height = height < 0 ? -height : height; // negative: rows top down
    return true;
}

cv::Mat decodeJpeg(const unsigned char *bytes, std::size_t length)
{
    if (length > static_cast<std::size_t>(ULONG_MAX))
        return {};
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return {};
    cv::Mat out;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle, bytes, static_cast<unsigned long>(length), &width, &height, &subsampling,
                            &colourspace) == 0 &&
        plausibleSize(width, height) &&
        progressiveCoefficientBytes(bytes, length, width, height).value_or(LLONG_MAX) <=
            kMaxProgressiveBytes) {
        cv::Mat picture(height, width, CV_8UC1);
        // Hundreds of scans are no picture but a way to spend time.
        const int result =
            tjDecompress2(handle, bytes, static_cast<unsigned long>(length), picture.data, width,
                          static_cast<int>(picture.step), height, TJPF_GRAY, TJFLAG_LIMITSCANS);
        // A warning (for example a truncated scan) still leaves a picture.
        if (result == 0 || tjGetErrorCode(handle) == TJERR_WARNING)
            out = picture;
    }
    tjDestroy(handle);
    return out;
}

cv::Mat decodePng(const unsigned char *bytes, std::size_t length)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length))
        return {};
    if (!plausibleSize(image.width, image.height)) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_GRAY;
    cv::Mat picture(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC1);
    if (!png_image_finish_read(&image, nullptr, picture.data, static_cast<png_int_32>(picture.step),
                               nullptr)) {
        png_image_free(&image);
        return {};
    }
    return picture;
}

} // namespace

cv::Mat decodePicture(const unsigned char *bytes, std::size_t length)
{
    if (!bytes || length < 4 || length > static_cast<std::size_t>(INT_MAX))
        return {};
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return decodeJpeg(bytes, length);
    static constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0)
        return decodePng(bytes, length);
    if (bytes[0] == 'B' && bytes[1] == 'M') {
        // The decoder allocates what the header claims before reading any
        // pixel, however few bytes follow (run-length data is tiny).
        long long width = 0, height = 0;
        if (!bmpSize(bytes, length, width, height) || !plausibleSize(width, height))
            return {};
        const cv::Mat data(1, static_cast<int>(length), CV_8U, const_cast<unsigned char *>(bytes));
        return cv::imdecode(data, cv::IMREAD_GRAYSCALE);
    }
    return {};
}

} // namespace alpr
