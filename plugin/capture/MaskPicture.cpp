#include "capture/MaskPicture.h"

bool MaskPicture::hidesEverything(const QImage &mask)
{
    const QImage rgb = mask.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar *p = row + 3 * x;
            if (p[0] + p[1] + p[2] >= 3 * 128)
                return false;
        }
    }
    return true;
}

QImage MaskPicture::open(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::white);
    return mask;
}
