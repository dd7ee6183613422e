#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

class QPainter;
class TOpenALPRResult;

// The drawings of a recognition: every plate outlined through its corner
// points with its reading as a label; the plate chosen for the plate field in
// yellow with a thick pen, the others thinner in grey. The same drawings go
// onto the saved evidence picture (in picture pixels) and over the picture
// view (at the view's size, so that they stay readable at any zoom).
namespace PlateDrawing
{

// One plate's drawing, in the coordinates it is drawn in.
struct Mark {
    QPolygonF outline;
    QString label;
    bool chosen = false;
};

// Pens and label font of one kind of drawing.
struct Style {
    QFont font;
    qreal chosenPen = 4;
    qreal otherPen = 2;
    bool labelBackground = false; // labels on a dark plate for contrast
};

// The result's marks in picture pixels, the chosen one last so that no
// other outline covers it. chosen: index into the result's plates, or -1.
QList<Mark> marks(const TOpenALPRResult &result, int chosen);

// Where the labels go: above their outline where that fits inside bounds,
// otherwise below, right or left of it; always inside bounds, and clear of
// the other outlines and labels where any place allows. The chosen mark's
// label is placed first.
QList<QRectF> placeLabels(const QList<Mark> &marks, const QList<QSizeF> &labelSizes, const QRectF &bounds);

// Draws the marks, their labels inside bounds.
void draw(QPainter &painter, const QList<Mark> &marks, const QRectF &bounds, const Style &style);

// The evidence picture: a copy of the input in a format that can be painted
// on, with the result drawn on it; the chosen plate labelled chosenLabel
// unless that is empty (a plate the operator corrected).
QImage annotate(const QImage &input, const TOpenALPRResult &result, int chosen,
                const QString &chosenLabel = QString());

// A copy of the input in a format that can be painted on.
QImage drawableCopy(const QImage &input);

} // namespace PlateDrawing
