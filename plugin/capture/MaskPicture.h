#pragma once

#include <QImage>

// The detection mask picture: white where the engine searches for plates,
// black where it does not (a pixel counts as white when the mean of its
// colour channels is 128 or more, as the engine reads it).
namespace MaskPicture
{

// Whether the mask leaves no pixel to search.
bool hidesEverything(const QImage &mask);

// A mask of the given size that hides nothing.
QImage open(QSize size);

} // namespace MaskPicture
