#pragma once

#include <QImage>

// The detection mask picture: white where the engine searches for plates,
// black where it does not (a pixel counts as white when the mean of its
// colour channels is 128 or more, as the engine reads it).
class MaskPicture
{
public:
    // Whether the mask leaves no pixel to search.
    static bool hidesEverything(const QImage &mask);

    // A mask of the given size that hides nothing.
    static QImage open(QSize size);
};
