#pragma once

#include <QImage>

#include <opencv2/core.hpp>

// A rendered picture as the engine's stages take it: grey, one byte a pixel.
inline cv::Mat greyPicture(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(grey.height(), grey.width(), CV_8U, const_cast<uchar *>(grey.constBits()),
                   static_cast<std::size_t>(grey.bytesPerLine()))
        .clone();
}
