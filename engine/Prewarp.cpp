/*
 * Turns a "planar" view setting into a perspective straightening of the picture and maps places
 * between the picture and that view. Prewarp::parse checks the nine numbers and rejects any view
 * that leaves no usable picture; viewedCorners projects the configured picture's corners through
 * the stretch, the three turns and the distance. transform scales those corners to the actual
 * picture size and fits a 3 x 3 homography to them. viewedArea sends a picture rectangle into the
 * view through that matrix, and cornersToPicture brings corners found in the view back through its
 * inverse, so both must be given the same matrix.
 */
#include "Prewarp.h"

#include "TextFields.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace alpr
{
namespace
{

constexpr std::size_t kFields = 10; // "planar" and nine numbers

// The field as a finite number; empty when it is not one.
std::optional<double> numberOf(const std::string &field)
{
    // from_chars must use up the whole field, so "1.5x", a leading space or a leading plus sign
    // all fail; "inf" and "nan" do parse and are refused by the finiteness test.
    double value = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    if (r.ec != std::errc() || r.ptr != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

std::optional<Prewarp> Prewarp::parse(const std::string &text, std::string &error)
{
    const std::vector<std::string> fields = commaFields(text);
    // The name is compared exactly and case-sensitively; it is checked before the count, so a
    // wrong name is reported even when the count is also wrong.
    if (fields.front() != "planar") {
        error = "prewarp: only \"planar,...\" is known";
        return std::nullopt;
    }
    if (fields.size() != kFields) {
        error = "prewarp: \"planar\" takes nine numbers "
                "(w,h,rotationx,rotationy,rotationz,stretchX,dist,panX,panY)";
        return std::nullopt;
    }
    // fields[1..9] land in v[0..8] in the order the error text lists them.
    double v[kFields - 1];
    for (std::size_t i = 1; i < kFields; ++i) {
        const std::optional<double> n = numberOf(fields[i]);
        if (!n) {
            error = "prewarp: \"" + fields[i] + "\" is not a finite number";
            return std::nullopt;
        }
        v[i - 1] = *n;
    }
    Prewarp p;
    p.m_width = v[0];
    p.m_height = v[1];
    p.m_rotation[0] = v[2];
    p.m_rotation[1] = v[3];
    p.m_rotation[2] = v[4];
    p.m_stretchX = v[5];
    p.m_distance = v[6];
    p.m_panX = v[7];
    p.m_panY = v[8];
    // Width and height are divided by in transform and the distance in viewedCorners. Rotations,
    // stretch and pan may be any finite value; a negative stretchX mirrors the picture.
    if (p.m_width <= 0 || p.m_height <= 0 || p.m_distance <= 0) {
        error = "prewarp: the picture size and the distance must be above 0";
        return std::nullopt;
    }
    // The viewed corners must enclose an area to map the picture onto, all
    // of them in front of the viewer.
    const std::array<cv::Point2f, 4> corners = p.viewedCorners();
    const std::vector<cv::Point2f> quad(corners.begin(), corners.end());
    // viewedCorners makes all four corners NaN at once, so testing one suffices. Convexity rejects
    // a self-crossing quad. The area floor for 1920 x 1080 is about 2074 square pixels. The area
    // is taken as an absolute value because the winding may go either way.
    if (!std::isfinite(corners[0].x) || !cv::isContourConvex(quad) ||
        std::abs(cv::contourArea(quad)) < 1e-3 * p.m_width * p.m_height) {
        error = "prewarp: the view shows no picture (turned edge-on or behind the viewer)";
        return std::nullopt;
    }
    return p;
}

std::array<cv::Point2f, 4> Prewarp::viewedCorners() const
{
    const double ax = radians(m_rotation[0]), ay = radians(m_rotation[1]), az = radians(m_rotation[2]);
    std::array<cv::Point2f, 4> out;
    const double us[4] = {0, m_width, m_width, 0};
    const double vs[4] = {0, 0, m_height, m_height};
    for (int i = 0; i < 4; ++i) {
        // The picture's plane, centred on the origin and stretched.
        double x = (us[i] - m_width / 2) * m_stretchX, y = vs[i] - m_height / 2, z = 0;
        // Turned about x, then y, then z.
        const double y1 = y * std::cos(ax) - z * std::sin(ax), z1 = y * std::sin(ax) + z * std::cos(ax);
        const double x2 = x * std::cos(ay) + z1 * std::sin(ay), z2 = -x * std::sin(ay) + z1 * std::cos(ay);
        x = x2 * std::cos(az) - y1 * std::sin(az);
        y = x2 * std::sin(az) + y1 * std::cos(az);
        z = z2;
        // Seen from dist in front of the plane: farther points draw nearer
        // the centre. A point level with the viewer or behind it has no
        // image.
        const double depth = m_distance + z;
        // For dist 1000 and a 90 degree turn about x, a 2000-pixel-high picture puts its top edge
        // at z = -1000, depth 0, so the whole view is refused.
        if (depth <= 1e-3 * m_distance)
            return {cv::Point2f(NAN, NAN), cv::Point2f(NAN, NAN), cv::Point2f(NAN, NAN),
                    cv::Point2f(NAN, NAN)};
        // For dist 1000 and z = 250, scale is 0.8 and the point moves 20% nearer the centre. With
        // no turns, stretch 1 and no pan, every corner returns unchanged.
        const double scale = m_distance / depth;
        out[i] = cv::Point2f(static_cast<float>(x * scale + m_width / 2 + m_panX),
                             static_cast<float>(y * scale + m_height / 2 + m_panY));
    }
    return out;
}

cv::Mat Prewarp::transform(const cv::Size &size) const
{
    // Viewed corners are in the configured w x h; for 1920 x 1080 settings and a 960 x 540 picture
    // both factors are 0.5, so the same view is scaled down.
    const float sx = static_cast<float>(size.width / m_width),
                sy = static_cast<float>(size.height / m_height);
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    const cv::Point2f from[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const std::array<cv::Point2f, 4> viewed = viewedCorners();
    cv::Point2f to[4];
    for (int i = 0; i < 4; ++i)
        to[i] = cv::Point2f(viewed[i].x * sx, viewed[i].y * sy);
    // The result maps the picture's own corners onto the scaled viewed corners.
    return cv::getPerspectiveTransform(from, to);
}

cv::Rect viewedArea(const cv::Rect &area, const cv::Mat &toView, const cv::Size &size)
{
    const std::vector<cv::Point2f> corners{
        cv::Point2f(static_cast<float>(area.x), static_cast<float>(area.y)),
        cv::Point2f(static_cast<float>(area.br().x), static_cast<float>(area.y)),
        cv::Point2f(static_cast<float>(area.br().x), static_cast<float>(area.br().y)),
        cv::Point2f(static_cast<float>(area.x), static_cast<float>(area.br().y))};
    std::vector<cv::Point2f> viewed;
    cv::perspectiveTransform(corners, viewed, toView);
    // Only the rectangle's four corners are mapped; their bounding box is intersected with the
    // view, so an area outside it gives an empty rectangle.
    return cv::boundingRect(viewed) & cv::Rect(cv::Point(), size);
}

void cornersToPicture(std::vector<PlateResult> &results, const cv::Mat &toView)
{
    // The inverse is computed once and reused for every result.
    const cv::Mat toPicture = toView.inv();
    for (PlateResult &plate : results) {
        std::vector<cv::Point2f> corners, mapped;
        for (const Point &c : plate.corners)
            corners.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
        cv::perspectiveTransform(corners, mapped, toPicture);
        // Each mapped corner is rounded to the nearest whole pixel.
        for (std::size_t i = 0; i < mapped.size(); ++i)
            plate.corners[i] = {static_cast<int>(std::lround(mapped[i].x)),
                                static_cast<int>(std::lround(mapped[i].y))};
    }
}

} // namespace alpr
