#pragma once

#include <QImage>

class TOpenALPRResult;

// The annotated picture of a recognition: every plate outlined through its
// corner points, its reading written above it; the plate chosen for the
// plate field in yellow with a thick pen, the others thinner in grey.
namespace PlateDrawing
{

// A copy of the input in a format that can be painted on, with the
// result drawn on it. chosen: index into the result's plates, or -1.
QImage annotate(const QImage &input, const TOpenALPRResult &result, int chosen);

// A copy of the input in a format that can be painted on.
QImage drawableCopy(const QImage &input);

} // namespace PlateDrawing
