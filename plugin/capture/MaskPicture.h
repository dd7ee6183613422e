#pragma once

#include <QImage>

// The detection mask picture: white where the engine searches for plates,
// black where it does not (a pixel counts as white when the mean of its
// colour channels is 128 or more, as the engine reads it).
namespace MaskPicture
{

// Whether the mask leaves no pixel to search.
bool hidesEverything(const QImage &mask);

// Where the mask hides the picture: opaque black there, clear elsewhere.
QImage hiddenAreas(const QImage &mask);

// A mask of the given size that hides nothing.
QImage open(QSize size);

// Writes the mask as PNG to path, replacing any file there only once the
// whole picture is written. Raises rtl::Error naming the file on failure,
// the earlier file (if any) left as it was.
void save(const QImage &mask, const QString &path);

// Painting on a mask picture of any format. A palette picture (the drawn
// 8-bit mask among them) takes the palette entry nearest to the colour,
// since a painter cannot draw palette indices.
bool isIndexed(const QImage &picture);
uint nearestIndex(const QImage &picture, const QColor &colour);
// An ellipse filling the box, wholly in the colour (no blended edge).
void stampEllipse(QImage &picture, const QRect &box, const QColor &colour);
// The whole picture in the colour.
void flood(QImage &picture, const QColor &colour);

} // namespace MaskPicture
