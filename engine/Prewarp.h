#pragma once

#include "Pipeline.h"

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <string>

namespace alpr
{

// A fixed camera's view straightened before detection, as set by the
// string "planar,w,h,rotationx,rotationy,rotationz,stretchX,dist,panX,panY":
// the picture, of w x h pixels when the values were chosen, is taken as a
// plane through the origin facing the viewer, stretched along x by
// stretchX, turned about its x, y and z axes by the rotations (in degrees,
// in that order) and seen again from dist pixels in front of it, then
// shifted by panX, panY. Where the picture has another size the same view
// is scaled to it.
class Prewarp
{
public:
    // The prewarp the text describes; empty, with the reason in error, when
    // the text is malformed or describes no view (a corner behind the
    // viewer).
    static std::optional<Prewarp> parse(const std::string &text, std::string &error);

    // The 3 x 3 perspective transform (CV_64F) from a picture of the size to
    // its straightened view.
    cv::Mat transform(const cv::Size &size) const;

    // The four corners of a w x h picture as the view shows them: top-left,
    // top-right, bottom-right, bottom-left.
    std::array<cv::Point2f, 4> viewedCorners() const;

private:
    double m_width = 0;
    double m_height = 0;
    double m_rotation[3] = {0, 0, 0};
    double m_stretchX = 1;
    double m_distance = 1;
    double m_panX = 0;
    double m_panY = 0;
};

// The part of the straightened view that shows the picture's area,
// clipped to the view (of the given size); empty when none does.
cv::Rect viewedArea(const cv::Rect &area, const cv::Mat &toView, const cv::Size &size);

// The results' corners, found in the straightened view, in the picture.
void cornersToPicture(std::vector<PlateResult> &results, const cv::Mat &toView);

} // namespace alpr
