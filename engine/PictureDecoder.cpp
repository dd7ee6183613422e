#include "PictureDecoder.h"

#include <opencv2/imgcodecs.hpp>

#include <png.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>

namespace alpr
{
namespace
{

// Larger pictures are refused rather than allocated.
constexpr long long kMaxPixels = 100LL * 1000 * 1000;

bool plausibleSize(long long width, long long height)
{
    return width > 0 && height > 0 && width * height <= kMaxPixels;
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
        plausibleSize(width, height)) {
        cv::Mat picture(height, width, CV_8UC1);
        const int result = tjDecompress2(handle, bytes, static_cast<unsigned long>(length), picture.data,
                                         width, static_cast<int>(picture.step), height, TJPF_GRAY, 0);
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
        const cv::Mat data(1, static_cast<int>(length), CV_8U, const_cast<unsigned char *>(bytes));
        return cv::imdecode(data, cv::IMREAD_GRAYSCALE);
    }
    return {};
}

} // namespace alpr
