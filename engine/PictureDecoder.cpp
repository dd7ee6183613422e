#include "PictureDecoder.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace alpr
{
namespace
{

// Larger JPEGs are refused rather than decoded; they are decoded reduced.
constexpr long long kMaxPixels = 250LL * 1000 * 1000;
// PNG and BMP are decoded whole before they are reduced.
constexpr long long kMaxWholePixels = 100LL * 1000 * 1000;
// A progressive JPEG's coefficients (two bytes a sample, every component)
// are held until its last scan: enough for 48 megapixels with the usual
// half-size colour.
constexpr long long kMaxProgressiveBytes = 160LL * 1000 * 1000;
// Pictures are reduced while they keep at least this many pixels.
constexpr long long kKeptPixels = 12LL * 1000 * 1000;

bool plausibleSize(long long width, long long height, long long limit = kMaxWholePixels)
{
    return width > 0 && height > 0 && width * height <= limit;
}

// By how much a picture is reduced: 1, 2 or 4 (each a power of two, as a
// JPEG decoder scales).
int reductionFor(long long width, long long height)
{
    int factor = 1;
    while (factor < 8 && width * height / (4LL * factor * factor) >= kKeptPixels)
        factor *= 2;
    return factor;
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

// The orientation tag (0x0112) of a TIFF header's first IFD, 1 to 8; 1
// without one.
int tiffOrientation(const unsigned char *tiff, std::size_t length)
{
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto read = [&](std::size_t offset, int size) {
        return little ? static_cast<unsigned long long>(readLe(tiff + offset, size))
                      : (size == 2 ? readBe16(tiff + offset)
                                   : (static_cast<unsigned long long>(readBe16(tiff + offset)) << 16) |
                                         readBe16(tiff + offset + 2));
    };
    const unsigned long long ifd = read(4, 4);
    if (ifd + 2 > length)
        return 1;
    const unsigned long long entries = read(ifd, 2);
    for (unsigned long long e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= length; ++e) {
        const std::size_t entry = ifd + 2 + 12 * e;
        if (read(entry, 2) == 0x0112 && read(entry + 2, 2) == 3) { // a SHORT, held in the entry
            const unsigned long long value = read(entry + 8, 2);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

// The EXIF orientation tag of a JPEG's first APP1 "Exif" segment, 1 to 8;
// 1 (as stored) without one, or with a damaged one.
int exifOrientation(const unsigned char *bytes, std::size_t length)
{
    std::size_t at = 2;
    while (at + 4 <= length && bytes[at] == 0xFF) {
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the scans: no tag after them
            break;
        const std::size_t end = std::min(length, at + 2 + readBe16(bytes + at + 2));
        if (marker == 0xE1 && end >= at + 18 && std::memcmp(bytes + at + 4, "Exif\0\0", 6) == 0)
            return tiffOrientation(bytes + at + 10, end - (at + 10));
        at = end;
    }
    return 1;
}

// The stored pixels turned as the EXIF orientation says, so they show the
// picture upright.
cv::Mat upright(const cv::Mat &stored, int orientation)
{
    cv::Mat out;
    switch (orientation) {
    case 2: // mirrored
        cv::flip(stored, out, 1);
        return out;
    case 3: // upside down
        cv::flip(stored, out, -1);
        return out;
    case 4: // mirrored upside down
        cv::flip(stored, out, 0);
        return out;
    case 5: // transposed
        cv::transpose(stored, out);
        return out;
    case 6: // shown turned a quarter clockwise
        cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE);
        return out;
    case 7: // transposed across the other diagonal
        cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE);
        cv::flip(out, out, 0);
        return out;
    case 8: // shown turned a quarter anticlockwise
        cv::rotate(stored, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        return out;
    default:
        return stored;
    }
}

// Pixels decoded whole, reduced as a JPEG of the same size would be.
DecodedPicture reducedAfter(cv::Mat whole)
{
    DecodedPicture out{whole, whole.size()};
    const int factor = reductionFor(whole.cols, whole.rows);
    if (factor > 1)
        cv::resize(whole, out.grey,
                   cv::Size((whole.cols + factor - 1) / factor, (whole.rows + factor - 1) / factor), 0, 0,
                   cv::INTER_AREA);
    return out;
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

DecodedPicture decodeJpeg(const unsigned char *bytes, std::size_t length)
{
    if (length > static_cast<std::size_t>(ULONG_MAX))
        return {};
    tjhandle handle = tjInitDecompress();
    if (!handle)
        return {};
    DecodedPicture out;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle, bytes, static_cast<unsigned long>(length), &width, &height, &subsampling,
                            &colourspace) == 0 &&
        plausibleSize(width, height, kMaxPixels) &&
        progressiveCoefficientBytes(bytes, length, width, height).value_or(LLONG_MAX) <=
            kMaxProgressiveBytes) {
        // Scaled while decoding: the whole picture is never held.
        const tjscalingfactor scale{1, reductionFor(width, height)};
        cv::Mat picture(TJSCALED(height, scale), TJSCALED(width, scale), CV_8UC1);
        // Hundreds of scans are no picture but a way to spend time.
        const int result =
            tjDecompress2(handle, bytes, static_cast<unsigned long>(length), picture.data, picture.cols,
                          static_cast<int>(picture.step), picture.rows, TJPF_GRAY, TJFLAG_LIMITSCANS);
        // A warning (for example a truncated scan) still leaves a picture.
        if (result == 0 || tjGetErrorCode(handle) == TJERR_WARNING) {
            const int orientation = exifOrientation(bytes, length);
            out.grey = upright(picture, orientation);
            out.size = orientation >= 5 ? cv::Size(height, width) : cv::Size(width, height);
        }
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

DecodedPicture decodeForReading(const unsigned char *bytes, std::size_t length)
{
    if (!bytes || length < 4 || length > static_cast<std::size_t>(INT_MAX))
        return {};
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return decodeJpeg(bytes, length);
    static constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0)
        return reducedAfter(decodePng(bytes, length));
    if (bytes[0] == 'B' && bytes[1] == 'M') {
        // The decoder allocates what the header claims before reading any
        // pixel, however few bytes follow (run-length data is tiny).
        long long width = 0, height = 0;
        if (!bmpSize(bytes, length, width, height) || !plausibleSize(width, height))
            return {};
        const cv::Mat data(1, static_cast<int>(length), CV_8U, const_cast<unsigned char *>(bytes));
        return reducedAfter(cv::imdecode(data, cv::IMREAD_GRAYSCALE));
    }
    return {};
}

RegionOfInterest regionOnPixels(RegionOfInterest region, cv::Size whole, cv::Size pixels)
{
    if (whole == pixels || whole.empty())
        return region;
    region = clippedTo(region, whole);
    const double sx = double(pixels.width) / whole.width, sy = double(pixels.height) / whole.height;
    const int x0 = int(std::floor(region.x * sx)), y0 = int(std::floor(region.y * sy));
    const int x1 = std::min(pixels.width, int(std::ceil((region.x + region.width) * sx)));
    const int y1 = std::min(pixels.height, int(std::ceil((region.y + region.height) * sy)));
    // A region without area stays without area.
    return {x0, y0, region.width > 0 ? x1 - x0 : 0, region.height > 0 ? y1 - y0 : 0};
}

void answerInWholePixels(Response &response, RegionOfInterest region, cv::Size whole, cv::Size pixels)
{
    if (whole == pixels || pixels.empty())
        return;
    response.imgWidth = whole.width;
    response.imgHeight = whole.height;
    region = clippedTo(region, whole);
    for (RegionOfInterest &r : response.regions)
        r = region;
    const double sx = double(whole.width) / pixels.width, sy = double(whole.height) / pixels.height;
    for (PlateResult &plate : response.results)
        for (Point &corner : plate.corners) {
            corner.x = int(std::lround(corner.x * sx));
            corner.y = int(std::lround(corner.y * sy));
        }
}

} // namespace alpr
