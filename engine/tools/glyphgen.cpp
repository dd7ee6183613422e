// Build-time generator of the character classifier's samples: renders every
// plate character from the given font files with random distortions
// (slant, rotation, width, stroke weight, resolution loss, blur, noise) and
// stores the feature rows the engine compares against.

#include "GlyphClassifier.h"
#include "GlyphFeatures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTransform>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{

// A 200-pixel square canvas leaves room around a 100-pixel glyph for rotation, shear and extra
// stroke.
constexpr int kCanvas = 200;
constexpr double kPixelSize = 100;
// Handed to saveGlyphSamples as the number of dimensions to keep.
constexpr int kDimensions = 64; // principal components kept

cv::Mat renderGlyph(const QPainterPath &glyph, std::mt19937 &rng)
{
    // Width 72% to 125%, shear ±0.14, rotation ±6 degrees, stroke change from −6 to +9 pixels.
    std::uniform_real_distribution<double> widthScale(0.72, 1.25), shear(-0.14, 0.14), angle(-6, 6),
        stroke(-6, 9);
    QImage image(kCanvas, kCanvas, QImage::Format_Grayscale8);
    image.fill(255);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = glyph.boundingRect();
        // QTransform applies the last-added step first, so the glyph is centred on the origin,
        // widened, sheared, rotated and only then moved to the canvas centre.
        QTransform t;
        t.translate(kCanvas / 2.0, kCanvas / 2.0);
        t.rotate(angle(rng));
        t.shear(shear(rng), 0);
        t.scale(widthScale(rng), 1);
        t.translate(-box.center().x(), -box.center().y());
        const QPainterPath path = t.map(glyph);
        painter.fillPath(path, Qt::black);
        // A positive value thickens the glyph by filling a black outline of that width. A value
        // below −1 thins it with a white one. Values from −1 to 0 leave it unchanged.
        const double extra = stroke(rng);
        if (extra > 0) {
            QPainterPathStroker stroker;
            stroker.setWidth(extra);
            painter.fillPath(stroker.createStroke(path), Qt::black);
        } else if (extra < -1) {
            QPainterPathStroker stroker;
            stroker.setWidth(-extra);
            painter.fillPath(stroker.createStroke(path), Qt::white);
        }
    }
    // The matrix only wraps the QImage's bytes, using bytesPerLine as its stride; the clone
    // outlives the image.
    cv::Mat grey(image.height(), image.width(), CV_8U, const_cast<uchar *>(image.constBits()),
                 static_cast<size_t>(image.bytesPerLine()));
    return grey.clone();
}

// Degrades a rendered glyph the way a camera does and cuts it out the way
// the engine does: to the canonical height, Otsu, ink bounding box.
cv::Mat degradeAndCut(const cv::Mat &grey, std::mt19937 &rng)
{
    cv::Mat ink;
    cv::threshold(grey, ink, 128, 255, cv::THRESH_BINARY_INV);
    const cv::Rect box = cv::boundingRect(ink);
    // A glyph with no ink gives an empty matrix, which Samples::add drops.
    if (box.area() == 0)
        return {};
    const int margin = 8;
    // The ink box grows by 8 pixels on each side and is clipped to the canvas.
    const cv::Rect padded = (box + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin)) &
                            cv::Rect(0, 0, grey.cols, grey.rows);
    cv::Mat crop = grey(padded).clone();

    std::uniform_int_distribution<int> lowHeight(11, 44);
    std::uniform_real_distribution<double> blur(0.0, 1.1), noise(0.0, 14.0), contrast(0.45, 1.0);
    // k brings the ink to 11–44 pixels high: ink 100 pixels tall with a draw of 22 gives k = 0.22.
    const double k = static_cast<double>(lowHeight(rng)) / box.height;
    cv::Mat small;
    cv::resize(crop, small, cv::Size(), k, k, cv::INTER_AREA);
    const double c = contrast(rng);
    // Maps v to c·v + 255(1−c)/2, squeezing the range towards mid grey: with c = 0.5, black
    // becomes about 64 and white about 191.
    small.convertTo(small, CV_32F, c, 255 * (1 - c) * 0.5);
    const double sigma = blur(rng);
    // Blur strengths up to 0.3 are skipped.
    if (sigma > 0.3)
        cv::GaussianBlur(small, small, cv::Size(0, 0), sigma);
    cv::Mat n(small.size(), CV_32F);
    cv::randn(n, 0, noise(rng));
    small += n;
    // The conversion back to 8 bits saturates values that the noise pushed out of range.
    small.convertTo(small, CV_8U);

    // box.height·k is the ink height after shrinking (22 in the example), so up restores it to the
    // canonical character height.
    const double up = static_cast<double>(alpr::kCanonicalCharHeight) / (box.height * k);
    cv::Mat big;
    cv::resize(small, big, cv::Size(), up, up, cv::INTER_LINEAR);
    cv::Mat binary;
    // Otsu picks the threshold, inverted so that ink comes out white.
    cv::threshold(big, binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    const cv::Rect inkBox = cv::boundingRect(binary);
    // Drops cuts whose ink box is empty or less than half the canonical height, such as a fragment
    // left by noise.
    if (inkBox.width < 1 || inkBox.height < alpr::kCanonicalCharHeight / 2)
        return {};
    return binary(inkBox).clone();
}

// Plate typefaces draw M with straight stems and a V that ends well above
// the baseline, W with a short middle apex; few desktop fonts do. These
// constructed strokes teach the classifier those shapes.
QPainterPath constructedGlyph(char c, std::mt19937 &rng)
{
    std::uniform_real_distribution<double> width(0.68, 0.95), depth(0.4, 0.75), stroke(0.1, 0.19);
    // The stroke is 72 pixels high, its width 68–95% of that height and its stroke 10–19% of it.
    const double h = kPixelSize * 0.72, w = h * width(rng), t = h * stroke(rng);
    QPainterPath skeleton;
    // y grows downwards: the stems run from the baseline to the top, and the V reaches 40–75% of
    // the height down from the top.
    if (c == 'M') {
        skeleton.moveTo(0, h);
        skeleton.lineTo(0, 0);
        skeleton.lineTo(w / 2, h * depth(rng));
        skeleton.lineTo(w, 0);
        skeleton.lineTo(w, h);
    } else { // W
        // With depth 0.4–0.75, the middle apex sits 25–60% of the height below the top.
        const double apex = h * (1 - depth(rng));
        skeleton.moveTo(0, 0);
        skeleton.lineTo(w * 0.25, h);
        skeleton.lineTo(w / 2, apex);
        skeleton.lineTo(w * 0.75, h);
        skeleton.lineTo(w, 0);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(t);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setCapStyle(Qt::FlatCap);
    // The stroked skeleton is simplified into a single outline without overlaps.
    return stroker.createStroke(skeleton).simplified();
}

// Feature rows and their classes.
struct Samples {
    std::vector<cv::Mat> rows;
    std::vector<int> labels;

    void add(const cv::Mat &cut, int label)
    {
        // Empty cuts are skipped, so rows and labels stay paired.
        if (cut.empty())
            return;
        rows.push_back(alpr::glyphFeatures(cut));
        labels.push_back(label);
    }
};

void addFontSamples(const QRawFont &font, int perGlyph, std::mt19937 &rng, Samples &samples)
{
    for (int c = 0; c < alpr::kGlyphClassCount; ++c) {
        const QList<quint32> indexes =
            font.glyphIndexesForString(QString(QChar::fromLatin1(alpr::kGlyphClasses[c])));
        // Glyph index 0 is the font's missing-glyph index, so a character the font lacks gets no
        // samples.
        if (indexes.isEmpty() || indexes.front() == 0)
            continue;
        const QPainterPath glyph = font.pathForGlyph(indexes.front());
        for (int s = 0; s < perGlyph; ++s)
            samples.add(degradeAndCut(renderGlyph(glyph, rng), rng), c);
    }
}

void addConstructedSamples(int perGlyph, std::mt19937 &rng, Samples &samples)
{
    for (const char c : {'M', 'W'}) {
        const int label = static_cast<int>(alpr::kGlyphClasses.find(c));
        // The constructed M and W get four times as many samples as a font glyph.
        for (int s = 0; s < perGlyph * 4; ++s)
            samples.add(degradeAndCut(renderGlyph(constructedGlyph(c, rng), rng), rng), label);
    }
}

// Each class is condensed to cluster centres: the engine compares a glyph
// with every stored row, so fewer rows read faster, while the centres still
// cover every font and distortion. centresPerClass 0 keeps every row.
cv::Mat condense(const Samples &samples, int centresPerClass, std::vector<int> &centreLabels)
{
    cv::Mat out;
    for (int c = 0; c < alpr::kGlyphClassCount; ++c) {
        cv::Mat members;
        for (std::size_t i = 0; i < samples.rows.size(); ++i)
            if (samples.labels[i] == c)
                members.push_back(samples.rows[i]);
        if (members.empty())
            continue;
        cv::Mat centres = members;
        // A class with no more rows than centresPerClass keeps all of its rows.
        if (centresPerClass > 0 && members.rows > centresPerClass) {
            cv::Mat assignment;
            // A seed for each class makes k-means++ pick the same centres on every run.
            cv::setRNGSeed(c + 1);
            cv::kmeans(members, centresPerClass, assignment,
                       cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 1e-4), 1,
                       cv::KMEANS_PP_CENTERS, centres);
        }
        out.push_back(centres);
        // One label per centre row, in class order, matching the rows appended to out.
        centreLabels.insert(centreLabels.end(), static_cast<std::size_t>(centres.rows), c);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Needs the output path, both counts and at least one font.
    if (argc < 5) {
        std::fprintf(stderr, "usage: glyphgen OUTPUT SAMPLES_PER_GLYPH CENTRES_PER_CLASS(0: all) FONT...\n");
        return 2;
    }
    // Qt's font loading needs a QGuiApplication instance.
    QGuiApplication app(argc, argv);
    const std::string output = argv[1];
    const int perGlyph = std::stoi(argv[2]);
    const int centresPerClass = std::stoi(argv[3]);
    // A fixed seed makes every run produce the same samples.
    std::mt19937 rng(20240611);

    Samples samples;
    for (int f = 4; f < argc; ++f) {
        QRawFont font(QString::fromLocal8Bit(argv[f]), kPixelSize);
        // A single font that fails to load stops the whole run.
        if (!font.isValid()) {
            std::fprintf(stderr, "glyphgen: cannot load font %s\n", argv[f]);
            return 1;
        }
        addFontSamples(font, perGlyph, rng, samples);
    }
    addConstructedSamples(perGlyph, rng, samples);
    std::vector<int> centreLabels;
    const cv::Mat centres = condense(samples, centresPerClass, centreLabels);
    if (!alpr::saveGlyphSamples(output, centres, centreLabels, kDimensions)) {
        std::fprintf(stderr, "glyphgen: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
