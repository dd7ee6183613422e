// Cost of the engine facade's own work on a 1920 x 1080 photo-like picture:
// a bitmap recognition against the engine double (which answers at once, so
// the figure is the facade's overhead, mostly the JPEG encode), the JPEG
// encode alone at several qualities, the raw pixel rows of a bitmap, and
// reading a 10-plate engine response.

#include "EngineDoubleControl.h"
#include "openalpr/openalpr.h"
#include "PhotoLikePicture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace
{

// Built on the first call and shared by every benchmark; main calls it once before any run so that
// drawing the picture is not timed inside the first benchmark.
const QImage &picture()
{
    static const QImage image = photoLikePicture();
    return image;
}

// Encodes into a QByteArray in memory through a QBuffer, so the returned size is the JPEG's byte
// count at the given quality, with no file involved.
QByteArray encode(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

void RecognizeBitmap(benchmark::State &state)
{
    // Resetting the double first and setting its default answer gives every recognition the same
    // one-plate response.
    EngineDouble::reset();
    EngineDouble::state().defaultResponse = EngineDouble::answer({{"ABC1D23"}});
    TOpenALPR facade;
    if (!facade.Initialize(QStringLiteral("br"), QString(), QString())) {
        state.SkipWithError("the engine double did not start");
        return;
    }
    const QImage &image = picture();
    for (auto _ : state) {
        auto result = facade.RecognizeBitmap(image);
        benchmark::DoNotOptimize(result);
        // Clears the double's record of calls on each iteration so the record does not grow over
        // thousands of iterations.
        EngineDouble::state().calls.clear();
    }
    // The size of the last JPEG the facade passed to the double, to set against EncodeJpeg's sizes
    // at each quality.
    state.counters["jpeg_bytes"] = double(EngineDouble::state().lastEncoded.size());
    state.SetLabel("JPEG quality " + std::to_string(TOpenALPR::JpegQuality));
}
BENCHMARK(RecognizeBitmap)->Unit(benchmark::kMillisecond);

void EncodeJpeg(benchmark::State &state)
{
    const int quality = int(state.range(0));
    const QImage &image = picture();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = encode(image, quality);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["jpeg_bytes"] = double(size);
}
BENCHMARK(EncodeJpeg)->Arg(75)->Arg(90)->Arg(95)->Arg(100)->Unit(benchmark::kMillisecond);

void BitmapToPixelData(benchmark::State &state, QImage::Format format)
{
    const QImage image = picture().convertToFormat(format);
    // Filled by BitmapToPixelData through the reference; it stays 0 if the loop never runs.
    int bytesPerPixel = 0;
    for (auto _ : state) {
        const QByteArray bytes = TOpenALPR::BitmapToPixelData(image, bytesPerPixel);
        benchmark::DoNotOptimize(bytes.constData());
    }
    // Bytes per iteration are width × height × bytesPerPixel; for example, 1920 × 1080 at 3 bytes
    // counts 6 220 800.
    state.SetBytesProcessed(state.iterations() * qint64(image.width()) * image.height() * bytesPerPixel);
}
BENCHMARK_CAPTURE(BitmapToPixelData, RGB32, QImage::Format_RGB32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BitmapToPixelData, RGB888, QImage::Format_RGB888)->Unit(benchmark::kMillisecond);

void ParseJSON(benchmark::State &state)
{
    // Ten plates with confidences from 80 to 91.25, the flag alternating and positions spread by
    // 40 and 30 pixels.
    std::vector<EngineDouble::Plate> plates;
    for (int i = 0; i < 10; ++i)
        plates.push_back({"PLT" + std::to_string(1000 + i), 80.0 + i * 1.25, i % 2 == 0, 40 * i, 30 * i});
    const QString json = QString::fromStdString(EngineDouble::answer(plates, 87.5));
    for (auto _ : state) {
        auto result = TOpenALPR::parceJSON(json);
        benchmark::DoNotOptimize(result);
    }
    state.counters["response_bytes"] = double(json.toUtf8().size());
}
BENCHMARK(ParseJSON)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Fonts for the picture's text need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is built before benchmark::Initialize takes its own flags; any argument left
    // after both is reported and ends the run with 1.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    picture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
