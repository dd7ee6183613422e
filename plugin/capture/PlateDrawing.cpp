/*
 * Turns a recognition result into outlined, labelled plate marks and paints them. marks() builds
 * one Mark per plate from its corner points and reading, with the chosen plate last. placeLabels()
 * gives each label a box beside its outline, inside the bounds and as clear of other outlines and
 * labels as it can. draw() measures the labels with the style's font, has placeLabels() place them
 * and paints outlines and labels in mark order. annotate() runs the chain on a paintable copy of a
 * picture.
 */
#include "capture/PlateDrawing.h"

#include "openalpr/openalpr.h"
#include "WindowFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace
{

const QColor kChosen(255, 255, 0);
const QColor kOther(190, 190, 190);
const QColor kLabelPlate(0, 0, 0, 170);
constexpr qreal kLabelGap = 3;    // between an outline and its label
constexpr qreal kLabelMargin = 3; // around a label's text on its plate

// Disjoint boxes cost nothing; otherwise the cost is the shared area.
qreal overlapArea(const QRectF &a, const QRectF &b)
{
    const QRectF common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

// The box moved (not resized) as little as possible to lie inside bounds.
QRectF keptInside(QRectF box, const QRectF &bounds)
{
    // Clamps on each axis: with bounds 0 to 100 wide and a 30-wide box at 90, min(90, 70) moves it
    // to 70. A box wider than the bounds ends up at the left or top edge, because the outer max
    // wins.
    box.moveLeft(std::max(bounds.left(), std::min(box.left(), bounds.right() - box.width())));
    box.moveTop(std::max(bounds.top(), std::min(box.top(), bounds.bottom() - box.height())));
    return box;
}

// Tries above, below, right and left of the outline, each clamped into the bounds. The cost is
// half the overlap with the label's own outline plus the full overlap with every box in taken.
QRectF placeOne(const QRectF &outline, const QSizeF &size, const QRectF &bounds, const QList<QRectF> &taken)
{
    const QRectF candidates[] = {
        QRectF(QPointF(outline.left(), outline.top() - kLabelGap - size.height()), size),
        QRectF(QPointF(outline.left(), outline.bottom() + kLabelGap), size),
        QRectF(QPointF(outline.right() + kLabelGap, outline.top()), size),
        QRectF(QPointF(outline.left() - kLabelGap - size.width(), outline.top()), size),
    };
    QRectF best;
    qreal bestCost = -1;
    for (const QRectF &wanted : candidates) {
        const QRectF box = keptInside(wanted, bounds);
        // Moving a label onto its own outline is allowed but costs, so an
        // unmoved place wins where one is free.
        qreal cost = overlapArea(box, outline) * 0.5;
        for (const QRectF &other : taken)
            cost += overlapArea(box, other);
        // The first candidate always sets the baseline. After that only a strictly lower cost
        // replaces it, so on a tie the earlier place in the list (above first) wins.
        if (bestCost < 0 || cost < bestCost) {
            best = box;
            bestCost = cost;
        }
    }
    return best;
}

} // namespace

QList<PlateDrawing::Mark> PlateDrawing::marks(const TOpenALPRResult &result, int chosen)
{
    QList<Mark> out;
    const auto &plates = result.Plates();
    auto markOf = [](const TOpenALPRPlate &plate, bool isChosen) {
        Mark mark;
        for (const QPoint &corner : plate.Coordinates)
            mark.outline << QPointF(corner);
        mark.label = plate.Plate;
        mark.chosen = isChosen;
        return mark;
    };
    // Plates other than the chosen one go out first, in the engine's order. A chosen index of -1
    // or one out of range leaves every mark grey and unchosen.
    for (int i = 0; i < int(plates.size()); ++i) {
        if (i != chosen)
            out << markOf(*plates[std::size_t(i)], false);
    }
    if (chosen >= 0 && chosen < int(plates.size()))
        out << markOf(*plates[std::size_t(chosen)], true);
    return out;
}

QList<QRectF> PlateDrawing::placeLabels(const QList<Mark> &marks, const QList<QSizeF> &labelSizes,
                                        const QRectF &bounds)
{
    // labelSizes is indexed like marks, so it needs at least as many entries.
    QList<QRectF> placed(marks.size());
    QList<int> order;
    for (int i = 0; i < marks.size(); ++i)
        order << i;
    // Brings the chosen mark to the front of the placing order and keeps the others' relative
    // order, so the chosen label gets first pick of free places.
    std::stable_partition(order.begin(), order.end(), [&marks](int i) { return marks[i].chosen; });
    QList<QRectF> taken;
    // Entries 0 to n-1 are the outlines, by mark index. Each label placed is appended after them,
    // so the later labels avoid it.
    for (int i = 0; i < marks.size(); ++i)
        taken << marks[i].outline.boundingRect();
    for (int i : order) {
        QList<QRectF> others;
        for (int j = 0; j < taken.size(); ++j) {
            // Only index i can be this mark's own outline, because labels sit at n and above. The
            // own outline is left out here since placeOne() already charges it at half.
            if (j != i)
                others << taken[j];
        }
        placed[i] = placeOne(marks[i].outline.boundingRect(), labelSizes[i], bounds, others);
        taken << placed[i];
    }
    return placed;
}

void PlateDrawing::draw(QPainter &painter, const QList<Mark> &marks, const QRectF &bounds, const Style &style)
{
    painter.save();
    // Labels are clamped into bounds, and the clip also keeps outlines from painting beyond it.
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setFont(style.font);
    const QFontMetricsF metrics(style.font, painter.device());
    QList<QSizeF> sizes;
    for (const Mark &mark : marks) {
        // The margin goes on both sides of the text, and only when a background plate is drawn
        // behind it.
        const qreal margin = style.labelBackground ? 2 * kLabelMargin : 0;
        sizes << QSizeF(metrics.horizontalAdvance(mark.label) + margin, metrics.height() + margin);
    }
    const QList<QRectF> labels = placeLabels(marks, sizes, bounds);
    // Painted in mark order, so marks() putting the chosen mark last lays its outline and label
    // over the others.
    for (int i = 0; i < marks.size(); ++i) {
        const Mark &mark = marks[i];
        const QColor colour = mark.chosen ? kChosen : kOther;
        // Without clearing the brush the outline polygon would be filled.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, mark.chosen ? style.chosenPen : style.otherPen, Qt::SolidLine));
        painter.drawPolygon(mark.outline);
        if (style.labelBackground)
            painter.fillRect(labels[i], kLabelPlate);
        painter.setPen(colour);
        painter.drawText(labels[i], Qt::AlignCenter, mark.label);
    }
    painter.restore();
}

QImage PlateDrawing::drawableCopy(const QImage &input)
{
    // Converts to a 32-bit RGB or premultiplied ARGB copy, keeping alpha only when the input has
    // it.
    return input.convertToFormat(input.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

QImage PlateDrawing::annotate(const QImage &input, const TOpenALPRResult &result, int chosen,
                              const QString &chosenLabel)
{
    QImage picture = drawableCopy(input);
    QList<Mark> drawn = marks(result, chosen);
    // Only the last mark can be the chosen one, so the label is replaced only when marks() found a
    // valid chosen index.
    if (!chosenLabel.isEmpty() && !drawn.isEmpty() && drawn.back().chosen)
        drawn.back().label = chosenLabel;
    QPainter painter(&picture);
    // The drawing is in picture pixels with the whole picture as bounds: pens of 4 and 2 and no
    // label background.
    draw(painter, drawn, QRectF(picture.rect()), Style{rtl::windowFontInPoints(16), 4, 2, false});
    return picture;
}
