// Accuracy and speed of the plate engine on photos with ground truth.
// Usage: engine_bench [PLATES_DIR] [--verbose]
// PLATES_DIR holds sets (eu, br, us) of pictures, each with a .txt line:
// file, x, y, width, height, plate (tab-separated). The engine is loaded like
// the plug-in loads it: by file, through its C interface.

#include "EngineLibrary.h"

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

struct Truth {
    std::string file;
    cv::Rect box;
    std::string plate;
};

// Processor time of this thread: unlike wall time, it does not grow when
// other processes compete for the machine.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Heap in use: unlike the resident size it goes down again when an
// instance is freed, so later sets are measured as fairly as the first.
double heapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

std::vector<Truth> readSet(const fs::path &folder)
{
    std::vector<Truth> out;
    if (!fs::is_directory(folder))
        return out; // a set not at hand is left out of the table
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path());
        std::string line;
        std::getline(in, line);
        std::istringstream fields(line);
        Truth t;
        std::string x, y, w, h;
        if (std::getline(fields, t.file, '\t') && std::getline(fields, x, '\t') &&
            std::getline(fields, y, '\t') && std::getline(fields, w, '\t') && std::getline(fields, h, '\t') &&
            std::getline(fields, t.plate)) {
            t.box = cv::Rect(std::stoi(x), std::stoi(y), std::stoi(w), std::stoi(h));
            while (!t.plate.empty() && (t.plate.back() == '\r' || t.plate.back() == ' '))
                t.plate.pop_back();
            out.push_back(t);
        }
    }
    std::sort(out.begin(), out.end(), [](const Truth &a, const Truth &b) { return a.file < b.file; });
    return out;
}

std::string mergeO(std::string s)
{
    std::replace(s.begin(), s.end(), 'O', '0');
    return s;
}

double iou(const cv::Rect &a, const cv::Rect &b)
{
    const double inter = (a & b).area();
    return inter / (a.area() + b.area() - inter);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The first plate's confidence against whether it is right: a confidence
// that means "how likely right" has each band's share right inside the band.
class Calibration
{
public:
    explicit Calibration(int pictures) : m_pictures(pictures) {}

    // rightOZero: right when the letter O and the digit 0 count as one (some
    // labels carry O where the plate shows 0).
    void add(double confidence, bool fitsFormat, bool right, bool rightOZero)
    {
        m_readings.push_back({confidence, fitsFormat, right, rightOZero});
    }

    void print(const std::string &set, double threshold) const
    {
        static constexpr double kBands[] = {0, 40, 60, 80, 86, 95, 99, 100.001};
        std::printf("\n%s: first plate's confidence -> share right\n\n| confidence | readings | right "
                    "|\n|---|---|---|\n",
                    set.c_str());
        for (std::size_t b = 0; b + 1 < std::size(kBands); ++b) {
            int count = 0, right = 0;
            for (const Reading &r : m_readings)
                if (r.confidence >= kBands[b] && r.confidence < kBands[b + 1]) {
                    ++count;
                    right += r.right;
                }
            if (count)
                std::printf("| %.0f-%.0f | %d | %.1f%% |\n", kBands[b], std::min(kBands[b + 1], 100.0), count,
                            100.0 * right / count);
        }
        int green = 0, wrong = 0, wrongOZero = 0;
        for (const Reading &r : m_readings)
            if (r.fitsFormat && r.confidence >= threshold) {
                ++green;
                wrong += !r.right;
                wrongOZero += !r.rightOZero;
            }
        std::printf("\nfits a format and reaches %.0f: %.1f%% of pictures; wrong: %.1f%% of pictures "
                    "(%.1f%% with O = 0)\n\n",
                    threshold, 100.0 * green / m_pictures, 100.0 * wrong / m_pictures,
                    100.0 * wrongOZero / m_pictures);
    }

private:
    struct Reading {
        double confidence;
        bool fitsFormat;
        bool right;
        bool rightOZero;
    };
    int m_pictures;
    std::vector<Reading> m_readings;
};

} // namespace

int main(int argc, char **argv)
{
    fs::path plates = fs::path(MORVASK_SOURCE_DIR) / ".." / "shared" / "plates";
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose")
            verbose = true;
        else
            plates = a;
    }
    const fs::path library = ENGINE_LIBRARY;
    const EngineLibrary api(library.string());
    if (!api.isBound()) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), api.error().c_str());
        return 1;
    }
    const fs::path folder = library.parent_path();
    const std::string config = (folder / "openalpr.conf").string();
    const std::string runtime = (folder / "runtime_data").string();

    std::printf("| set | pictures | plate found | top-1 | top-10 | top-1 O=0 | extra plates per picture | "
                "median ms | "
                "median CPU ms | init s | MiB/instance |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<std::string, Calibration>> calibrations;
    for (const std::string set : {"eu", "br", "us"}) {
        const auto truths = readSet(plates / set);
        if (truths.empty())
            continue;
        const auto initStart = Clock::now();
        void *engine = api.init(set.c_str(), config.c_str(), runtime.c_str());
        const double initSeconds = std::chrono::duration<double>(Clock::now() - initStart).count();
        if (!engine || !api.isLoaded(engine)) {
            std::fprintf(stderr, "engine not loaded for %s\n", set.c_str());
            return 1;
        }
        // Further instances show the cost of one more, without the
        // libraries' one-time start-up.
        const double afterFirst = heapMiB();
        constexpr int kExtra = 4;
        void *extra[kExtra];
        for (void *&e : extra)
            e = api.init(set.c_str(), config.c_str(), runtime.c_str());
        const double perInstanceMiB = (heapMiB() - afterFirst) / kExtra;
        for (void *e : extra)
            api.cleanup(e);
        api.setTopN(engine, 10);

        int found = 0, top1 = 0, top10 = 0, merged = 0, extras = 0;
        Calibration calibration(static_cast<int>(truths.size()));
        std::vector<double> times, cpuTimes;
        for (const Truth &t : truths) {
            std::ifstream in(plates / set / t.file, std::ios::binary);
            std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            const cv::Mat picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
            const double cpuStart = threadCpuMs();
            char *answer = api.recognizeEncoded(engine, bytes.data(), static_cast<long long>(bytes.size()),
                                                AlprCRegionOfInterest{0, 0, picture.cols, picture.rows});
            cpuTimes.push_back(threadCpuMs() - cpuStart);
            const auto json = nlohmann::json::parse(answer);
            api.freeResponse(answer);
            times.push_back(json["processing_time_ms"].get<double>());
            bool isFound = false, isTop10 = false;
            std::string first;
            for (const auto &r : json["results"]) {
                int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
                for (const auto &c : r["coordinates"]) {
                    x0 = std::min(x0, c["x"].get<int>());
                    y0 = std::min(y0, c["y"].get<int>());
                    x1 = std::max(x1, c["x"].get<int>());
                    y1 = std::max(y1, c["y"].get<int>());
                }
                isFound = isFound || iou(cv::Rect(x0, y0, x1 - x0, y1 - y0), t.box) > 0.4;
                for (const auto &c : r["candidates"])
                    isTop10 = isTop10 || c["plate"].get<std::string>() == t.plate;
                if (first.empty()) {
                    first = r["plate"].get<std::string>();
                    calibration.add(r["confidence"].get<double>(), r["matches_template"].get<int>() == 1,
                                    first == t.plate, mergeO(first) == mergeO(t.plate));
                }
            }
            found += isFound;
            // Every result but the one on the picture's plate is extra; a
            // missed plate makes all of them extra.
            const int others = static_cast<int>(json["results"].size()) - (isFound ? 1 : 0);
            extras += others;
            top10 += isTop10;
            top1 += first == t.plate;
            merged += !first.empty() && mergeO(first) == mergeO(t.plate);
            if (verbose)
                std::printf("%s\t%s\t%s\t%s%s\t%d extra\t%.1f ms\t%.1f%%\n", t.file.c_str(), t.plate.c_str(),
                            first.c_str(), isFound ? "found" : "MISSED", isTop10 ? " top10" : "", others,
                            times.back(),
                            json["results"].empty() ? 0.0 : json["results"][0]["confidence"].get<double>());
        }
        api.cleanup(engine);
        const double n = static_cast<double>(truths.size());
        std::printf("| %s | %zu | %.1f%% | %.1f%% | %.1f%% | %.1f%% | %.2f | %.1f | %.1f | %.3f | %.1f |\n",
                    set.c_str(), truths.size(), 100 * found / n, 100 * top1 / n, 100 * top10 / n,
                    100 * merged / n, extras / n, median(times), median(cpuTimes), initSeconds,
                    perInstanceMiB);
        calibrations.emplace_back(set, calibration);
    }
    // The capture window's default threshold for a trusted (green) reading.
    for (const auto &[set, calibration] : calibrations)
        calibration.print(set, 86);
    return 0;
}
