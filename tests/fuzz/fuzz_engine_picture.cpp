// The engine's picture input, as openalpr_recognize_encodedimage decodes it:
// any bytes give a grey picture within the decode limit, or none.

#include "FuzzCheck.h"
#include "PictureDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const cv::Mat picture = alpr::decodePicture(data, size);
    if (!picture.empty()) {
        FUZZ_CHECK(picture.type() == CV_8UC1);
        FUZZ_CHECK(static_cast<long long>(picture.cols) * picture.rows <= 100LL * 1000 * 1000);
    }
    return 0;
}
