// Peak memory and time to the answer for large JPEG pictures given to the
// engine as bytes, as telephones of 48 and 200 megapixels take them.
// Usage: engine_large_bench
// Each picture (a plate on a lightly noisy background, colour, 4:2:0) is
// written row by row to a temporary file, then read by a fresh process that
// loads the engine, reads the file into memory and asks for the answer; that
// process reports its peak resident size (VmHWM), which counts the engine's
// data and the picture's bytes.

#include "EngineLibrary.h"
#include "LargeJpeg.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Scene {
    int width;
    int height;
    QRect plate; // a twelfth of the width
    QImage plateImage;
};

Scene sceneOf(int width, int height)
{
    Scene s{width, height, {}, {}};
    const int plateWidth = width / 12;
    s.plate = QRect(int(width * 0.45), int(height * 0.6), plateWidth, plateWidth * 11 / 40);
    s.plateImage = QImage(s.plate.size(), QImage::Format_Grayscale8);
    s.plateImage.fill(Qt::white);
    QPainter p(&s.plateImage);
    p.setPen(QPen(Qt::black, std::max(3, plateWidth / 100)));
    p.drawRect(s.plateImage.rect().adjusted(2, 2, -3, -3));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(plateWidth / 4);
    while (QFontMetrics(font).horizontalAdvance(QStringLiteral("KXR4728")) > plateWidth * 85 / 100)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.drawText(s.plateImage.rect(), Qt::AlignCenter, QStringLiteral("KXR4728"));
    return s;
}

// Written row by row: the whole picture is never held.
bool writeJpeg(const Scene &s, const fs::path &file)
{
    unsigned noise = 12345;
    const auto paint = [&](int y, uchar *rgb) {
        for (int x = 0; x < s.width; ++x) {
            noise = noise * 1103515245u + 12345u;
            int grey = 90 + 60 * y / s.height + 30 * x / s.width + int((noise >> 16) % 9) - 4;
            if (s.plate.contains(x, y))
                grey = s.plateImage.constScanLine(y - s.plate.y())[x - s.plate.x()];
            rgb[std::size_t(x) * 3] = uchar(std::clamp(grey + 6, 0, 255));
            rgb[std::size_t(x) * 3 + 1] = uchar(std::clamp(grey, 0, 255));
            rgb[std::size_t(x) * 3 + 2] = uchar(std::clamp(grey - 6, 0, 255));
        }
    };
    return picturetest::writeLargeJpeg(QFile::decodeName(file.c_str()), s.width, s.height, paint, 90);
}

double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The measuring process: one answer for the file, on one line of JSON.
int measure(const fs::path &file)
{
    const fs::path library = ENGINE_LIBRARY;
    const EngineLibrary api(library.string());
    if (!api.isBound())
        return 1;
    void *engine = api.init("br", (library.parent_path() / "openalpr.conf").c_str(),
                            (library.parent_path() / "runtime_data").c_str());
    if (!engine || !api.isLoaded(engine))
        return 1;
    const double loadedMiB = peakMiB();
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char *answer = api.recognizeEncoded(engine, bytes.data(), static_cast<long long>(bytes.size()),
                                        AlprCRegionOfInterest{0, 0, 1 << 30, 1 << 30});
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto json = nlohmann::json::parse(answer);
    api.freeResponse(answer);
    api.cleanup(engine);
    nlohmann::json out{{"loaded_mib", loadedMiB},
                       {"peak_mib", peakMiB()},
                       {"ms", ms},
                       {"width", json["img_width"]},
                       {"height", json["img_height"]}};
    if (!json["results"].empty()) {
        out["plate"] = json["results"][0]["plate"];
        out["corners"] = json["results"][0]["coordinates"];
    }
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--measure")
        return measure(argv[2]);
    // The plate is drawn with a font: Qt needs its application, on no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path file = fs::temp_directory_path() / "engine_large_bench.jpg";
    std::printf(
        "| picture | JPEG MB | engine loaded MiB | peak MiB | ms to the answer | plate | outline in the "
        "plate's box |\n|---|---|---|---|---|---|---|\n");
    for (const auto &[width, height] : {std::pair(8000, 6000), std::pair(16330, 12250)}) {
        const Scene scene = sceneOf(width, height);
        if (!writeJpeg(scene, file)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        const std::string command =
            "'" + fs::read_symlink("/proc/self/exe").string() + "' --measure '" + file.string() + "'";
        std::FILE *child = popen(command.c_str(), "r");
        char line[4096] = {};
        const bool read = child && std::fgets(line, sizeof line, child);
        if (!child || pclose(child) != 0 || !read) {
            std::fprintf(stderr, "the measuring process failed for %d x %d\n", width, height);
            return 1;
        }
        const auto m = nlohmann::json::parse(line);
        bool inside = m.contains("corners");
        const QRect box = scene.plate.adjusted(-8, -8, 8, 8);
        for (const auto &c : m.value("corners", nlohmann::json::array()))
            inside = inside && box.contains(c["x"].get<int>(), c["y"].get<int>());
        std::printf("| %d x %d (%.0f MP), answered as %d x %d | %.1f | %.0f | %.0f | %.0f | %s | %s |\n",
                    width, height, width * double(height) / 1e6, m["width"].get<int>(),
                    m["height"].get<int>(), double(fs::file_size(file)) / 1e6, m["loaded_mib"].get<double>(),
                    m["peak_mib"].get<double>(), m["ms"].get<double>(),
                    m.value("plate", std::string("-")).c_str(), inside ? "yes" : "no");
        std::fflush(stdout);
    }
    fs::remove(file);
    return 0;
}
