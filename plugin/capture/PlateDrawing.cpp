#include "capture/PlateDrawing.h"

#include "openalpr/openalpr.h"
#include "WindowFont.h"

#include <QPainter>

namespace
{

const QColor kChosen(255, 255, 0);
const QColor kOther(190, 190, 190);
constexpr int kChosenPen = 4;
constexpr int kOtherPen = 2;
constexpr int kLabelAbove = 35; // pixels from the label's top to the first corner

void drawPlate(QPainter &painter, const TOpenALPRPlate &plate, bool chosen, const QSize &size)
{
    painter.setPen(QPen(chosen ? kChosen : kOther, chosen ? kChosenPen : kOtherPen, Qt::SolidLine));
    const TPlateCoordinates &corners = plate.Coordinates;
    painter.drawText(QRect(corners[0].x(), corners[0].y() - kLabelAbove, size.width(), size.height()),
                     Qt::AlignLeft | Qt::AlignTop, plate.Plate);
    painter.drawPolygon(corners.data(), int(corners.size()));
}

} // namespace

QImage PlateDrawing::drawableCopy(const QImage &input)
{
    return input.convertToFormat(input.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

QImage PlateDrawing::annotate(const QImage &input, const TOpenALPRResult &result, int chosen)
{
    QImage picture = drawableCopy(input);
    QPainter painter(&picture);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(rtl::windowFontInPoints(16));
    const auto &plates = result.Plates();
    // The chosen plate last, so that no other outline covers it.
    for (int i = 0; i < int(plates.size()); ++i) {
        if (i != chosen)
            drawPlate(painter, *plates[std::size_t(i)], false, picture.size());
    }
    if (chosen >= 0 && chosen < int(plates.size()))
        drawPlate(painter, *plates[std::size_t(chosen)], true, picture.size());
    return picture;
}
