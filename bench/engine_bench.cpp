// Accuracy and speed of the plate engine on photos with ground truth.
// Usage: engine_bench [PLATES_DIR] [--verbose] [--conditions[=NAME,...]]
// PLATES_DIR holds sets (eu, br, us) of pictures, each with a .txt line:
// file, x, y, width, height, plate (tab-separated). The engine is loaded like
// the plug-in loads it: by file, through its C interface.
// --conditions reads every picture again as cameras make it worse (blurred,
// smaller, more compressed, turned, darker, a gate camera's mix), made in
// memory and re-encoded as JPEG, and prints top-1 per condition against
// "original" (the picture only re-encoded), which is always read. Names:
// original, blur-1.2, scale-0.8, scale-0.65, jpeg-40, turned-5, half-bright,
// gate; without names, all of them.

#include "EngineLibrary.h"

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr const char *kSets[] = {"eu", "br", "us"};
// The capture window's default threshold for a trusted (green) reading.
constexpr double kGreen = 86;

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

std::vector<unsigned char> readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// What the engine made of one picture, judged against its truth.
struct PictureReading {
    bool found = false; // a plate's box overlaps the truth's
    bool top10 = false; // the truth among some plate's candidates
    std::string first;  // the first plate's text, empty without one
    double confidence = 0;
    bool fitsFormat = false;
    bool top1 = false;
    bool top1OZero = false; // right when the letter O and the digit 0 count as one
    int others = 0;         // results but the one on the picture's plate
    double ms = 0;
    double cpuMs = 0;
};

cv::Rect resultBox(const nlohmann::json &result)
{
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto &c : result["coordinates"]) {
        x0 = std::min(x0, c["x"].get<int>());
        y0 = std::min(y0, c["y"].get<int>());
        x1 = std::max(x1, c["x"].get<int>());
        y1 = std::max(y1, c["y"].get<int>());
    }
    return cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

// Reads one encoded picture of the given size, whose plate is at box.
PictureReading readPicture(const EngineLibrary &api, void *engine, std::vector<unsigned char> &bytes,
                           cv::Size size, const cv::Rect &box, const std::string &plate)
{
    PictureReading out;
    const double cpuStart = threadCpuMs();
    char *answer = api.recognizeEncoded(engine, bytes.data(), static_cast<long long>(bytes.size()),
                                        AlprCRegionOfInterest{0, 0, size.width, size.height});
    out.cpuMs = threadCpuMs() - cpuStart;
    const auto json = nlohmann::json::parse(answer);
    api.freeResponse(answer);
    out.ms = json["processing_time_ms"].get<double>();
    for (const auto &r : json["results"]) {
        out.found = out.found || iou(resultBox(r), box) > 0.4;
        for (const auto &c : r["candidates"])
            out.top10 = out.top10 || c["plate"].get<std::string>() == plate;
        if (out.first.empty()) {
            out.first = r["plate"].get<std::string>();
            out.confidence = r["confidence"].get<double>();
            out.fitsFormat = r["matches_template"].get<int>() == 1;
        }
    }
    out.top1 = out.first == plate;
    out.top1OZero = !out.first.empty() && mergeO(out.first) == mergeO(plate);
    // Every result but the one on the picture's plate is extra; a missed
    // plate makes all of them extra.
    out.others = static_cast<int>(json["results"].size()) - (out.found ? 1 : 0);
    return out;
}

void printVerbose(const std::string &prefix, const Truth &t, const PictureReading &r)
{
    std::printf("%s%s\t%s\t%s\t%s%s\t%d extra\t%.1f ms\t%.1f%%\n", prefix.c_str(), t.file.c_str(),
                t.plate.c_str(), r.first.c_str(), r.found ? "found" : "MISSED", r.top10 ? " top10" : "",
                r.others, r.ms, r.confidence);
}

// Counts over the pictures of one set.
struct Tally {
    explicit Tally(int pictures) : pictures(pictures) {}

    int pictures;
    int found = 0, top1 = 0, top10 = 0, merged = 0, extras = 0;
    std::vector<double> times, cpuTimes;

    double share(int count) const { return pictures ? 100.0 * count / pictures : 0; }
};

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
        std::printf("\n");
        printGreen(threshold);
        std::printf("\n");
    }

    // The share of pictures read green (a plate that fits a format and
    // reaches the threshold), and of pictures green but wrong.
    void printGreen(double threshold) const
    {
        int green = 0, wrong = 0, wrongOZero = 0;
        for (const Reading &r : m_readings)
            if (r.fitsFormat && r.confidence >= threshold) {
                ++green;
                wrong += !r.right;
                wrongOZero += !r.rightOZero;
            }
        const double n = m_pictures ? m_pictures : 1;
        std::printf("fits a format and reaches %.0f: %.1f%% of pictures; wrong: %.1f%% of pictures "
                    "(%.1f%% with O = 0)\n",
                    threshold, 100.0 * green / n, 100.0 * wrong / n, 100.0 * wrongOZero / n);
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

void record(const PictureReading &r, Tally &tally, Calibration &calibration)
{
    tally.found += r.found;
    tally.top1 += r.top1;
    tally.top10 += r.top10;
    tally.merged += r.top1OZero;
    tally.extras += r.others;
    tally.times.push_back(r.ms);
    tally.cpuTimes.push_back(r.cpuMs);
    if (!r.first.empty())
        calibration.add(r.confidence, r.fitsFormat, r.top1, r.top1OZero);
}

// A picture made worse as a camera makes it, its plate's box moved along.
struct Degraded {
    cv::Mat picture;
    cv::Rect box;
};

using Step = std::function<void(Degraded &)>;

Step blurred(double sigma)
{
    return [sigma](Degraded &d) {
        cv::Mat out;
        cv::GaussianBlur(d.picture, out, cv::Size(), sigma);
        d.picture = out;
    };
}

// The whole picture smaller: the plate has fewer pixels.
Step scaled(double factor)
{
    return [factor](Degraded &d) {
        const cv::Size size(std::max(1, cvRound(d.picture.cols * factor)),
                            std::max(1, cvRound(d.picture.rows * factor)));
        const double sx = static_cast<double>(size.width) / d.picture.cols;
        const double sy = static_cast<double>(size.height) / d.picture.rows;
        cv::Mat out;
        cv::resize(d.picture, out, size, 0, 0, cv::INTER_AREA);
        d.picture = out;
        d.box = cv::Rect(cvRound(d.box.x * sx), cvRound(d.box.y * sy), cvRound(d.box.width * sx),
                         cvRound(d.box.height * sy));
    };
}

// Turned about the centre; the box becomes the bounding rectangle of its
// turned corners.
Step turned(double degrees)
{
    return [degrees](Degraded &d) {
        const cv::Point2f centre(d.picture.cols / 2.0f, d.picture.rows / 2.0f);
        const cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
        cv::Mat out;
        cv::warpAffine(d.picture, out, m, d.picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        d.picture = out;
        const cv::Rect &b = d.box;
        std::vector<cv::Point2f> corners{cv::Point2f(b.x, b.y), cv::Point2f(b.x + b.width, b.y),
                                         cv::Point2f(b.x + b.width, b.y + b.height),
                                         cv::Point2f(b.x, b.y + b.height)};
        cv::transform(corners, corners, m);
        d.box = cv::boundingRect(corners);
    };
}

Step brightened(double factor)
{
    return [factor](Degraded &d) {
        cv::Mat out;
        d.picture.convertTo(out, -1, factor);
        d.picture = out;
    };
}

// One camera condition: steps on the decoded picture, then a JPEG of the
// given quality.
struct Condition {
    std::string name;
    std::vector<Step> steps;
    int quality = 95;
};

std::vector<Condition> allConditions()
{
    return {
        {"original", {}, 95},
        {"blur-1.2", {blurred(1.2)}, 95},
        {"scale-0.8", {scaled(0.8)}, 95},
        {"scale-0.65", {scaled(0.65)}, 95},
        {"jpeg-40", {}, 40},
        {"turned-5", {turned(5)}, 95},
        {"half-bright", {brightened(0.5)}, 95},
        // A gate camera: a small plate, a little soft, compressed hard.
        {"gate", {scaled(0.65), blurred(0.8)}, 50},
    };
}

// The conditions named in a comma list, "original" always first; empty
// with an unknown name.
std::vector<Condition> chooseConditions(const std::string &names)
{
    std::vector<Condition> all = allConditions();
    if (names.empty())
        return all;
    std::vector<Condition> out{all.front()};
    std::istringstream list(names);
    std::string name;
    while (std::getline(list, name, ',')) {
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const Condition &c) { return c.name == name; });
        if (it == all.end()) {
            std::fprintf(stderr, "unknown condition '%s'; known:", name.c_str());
            for (const Condition &c : all)
                std::fprintf(stderr, " %s", c.name.c_str());
            std::fprintf(stderr, "\n");
            return {};
        }
        if (std::none_of(out.begin(), out.end(), [&](const Condition &c) { return c.name == name; }))
            out.push_back(*it);
    }
    return out;
}

struct Options {
    fs::path plates = fs::path(MORVASK_SOURCE_DIR) / ".." / "shared" / "plates";
    bool verbose = false;
    std::vector<Condition> conditions; // empty: the files read as they are
};

bool parseOptions(int argc, char **argv, Options &options)
{
    const std::string conditionsFlag = "--conditions";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose") {
            options.verbose = true;
        } else if (a == conditionsFlag || a.starts_with(conditionsFlag + "=")) {
            options.conditions = chooseConditions(a.substr(std::min(a.size(), conditionsFlag.size() + 1)));
            if (options.conditions.empty())
                return false;
        } else {
            options.plates = a;
        }
    }
    return true;
}

// The engine's files beside its library, and an instance reading one set.
struct EngineSetup {
    const EngineLibrary &api;
    std::string config;
    std::string runtime;

    void *open(const std::string &set) const
    {
        void *engine = api.init(set.c_str(), config.c_str(), runtime.c_str());
        if (!engine || !api.isLoaded(engine)) {
            std::fprintf(stderr, "engine not loaded for %s\n", set.c_str());
            if (engine)
                api.cleanup(engine);
            return nullptr;
        }
        api.setTopN(engine, 10);
        return engine;
    }
};

// Heap taken by further instances: the cost of one more, without the
// libraries' one-time start-up.
double perInstanceMiB(const EngineSetup &setup, const std::string &set)
{
    const double before = heapMiB();
    constexpr int kExtra = 4;
    void *extra[kExtra];
    for (void *&e : extra)
        e = setup.api.init(set.c_str(), setup.config.c_str(), setup.runtime.c_str());
    const double perInstance = (heapMiB() - before) / kExtra;
    for (void *e : extra)
        setup.api.cleanup(e);
    return perInstance;
}

// The files as they are: one table row per set, then the calibration.
int benchFiles(const EngineSetup &setup, const Options &options)
{
    std::printf("| set | pictures | plate found | top-1 | top-10 | top-1 O=0 | extra plates per picture | "
                "median ms | "
                "median CPU ms | init s | MiB/instance |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<std::string, Calibration>> calibrations;
    for (const std::string set : kSets) {
        const auto truths = readSet(options.plates / set);
        if (truths.empty())
            continue;
        const auto initStart = Clock::now();
        void *engine = setup.open(set);
        const double initSeconds = std::chrono::duration<double>(Clock::now() - initStart).count();
        if (!engine)
            return 1;
        const double instanceMiB = perInstanceMiB(setup, set);
        Tally tally{static_cast<int>(truths.size())};
        Calibration calibration(tally.pictures);
        for (const Truth &t : truths) {
            auto bytes = readFile(options.plates / set / t.file);
            const cv::Mat picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
            const PictureReading r = readPicture(setup.api, engine, bytes, picture.size(), t.box, t.plate);
            record(r, tally, calibration);
            if (options.verbose)
                printVerbose("", t, r);
        }
        setup.api.cleanup(engine);
        const double n = tally.pictures;
        std::printf("| %s | %d | %.1f%% | %.1f%% | %.1f%% | %.1f%% | %.2f | %.1f | %.1f | %.3f | %.1f |\n",
                    set.c_str(), tally.pictures, tally.share(tally.found), tally.share(tally.top1),
                    tally.share(tally.top10), tally.share(tally.merged), tally.extras / n,
                    median(tally.times), median(tally.cpuTimes), initSeconds, instanceMiB);
        calibrations.emplace_back(set, calibration);
    }
    for (const auto &[set, calibration] : calibrations)
        calibration.print(set, kGreen);
    return 0;
}

// One condition's counts on one set.
struct SetScore {
    std::string set;
    Tally tally;
    Calibration calibration;
};

// Reads one picture under every condition; scores[c] ends with the set's
// score under conditions[c].
void readConditioned(const EngineSetup &setup, void *engine, const Options &options, const fs::path &folder,
                     const Truth &t, std::vector<std::vector<SetScore>> &scores)
{
    const cv::Mat picture = cv::imdecode(readFile(folder / t.file), cv::IMREAD_COLOR);
    if (picture.empty()) {
        std::fprintf(stderr, "cannot decode %s: counted as not read\n", (folder / t.file).c_str());
        return;
    }
    for (std::size_t c = 0; c < options.conditions.size(); ++c) {
        const Condition &condition = options.conditions[c];
        Degraded d{picture, t.box};
        for (const Step &step : condition.steps)
            step(d);
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", d.picture, bytes, {cv::IMWRITE_JPEG_QUALITY, condition.quality});
        const PictureReading r = readPicture(setup.api, engine, bytes, d.picture.size(), d.box, t.plate);
        record(r, scores[c].back().tally, scores[c].back().calibration);
        if (options.verbose)
            printVerbose(condition.name + "\t", t, r);
    }
}

// Top-1 per condition and set, with the points it loses against the
// reference condition (the first), and the share of plates found.
void printConditionTable(const std::vector<Condition> &conditions,
                         const std::vector<std::vector<SetScore>> &scores)
{
    std::printf("| condition |");
    for (const SetScore &s : scores.front())
        std::printf(" %s top-1 %% |", s.set.c_str());
    for (const SetScore &s : scores.front())
        std::printf(" %s found %% |", s.set.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < 2 * scores.front().size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (std::size_t c = 0; c < conditions.size(); ++c) {
        std::printf("| %s |", conditions[c].name.c_str());
        for (std::size_t s = 0; s < scores[c].size(); ++s) {
            const double top1 = scores[c][s].tally.share(scores[c][s].tally.top1);
            const double reference = scores.front()[s].tally.share(scores.front()[s].tally.top1);
            if (c == 0)
                std::printf(" %.1f |", top1);
            else
                std::printf(" %.1f (%+.1f) |", top1, top1 - reference);
        }
        for (const SetScore &s : scores[c])
            std::printf(" %.1f |", s.tally.share(s.tally.found));
        std::printf("\n");
    }
}

// Every picture read under each condition; a table of what each costs, then
// each condition's green readings.
int benchConditions(const EngineSetup &setup, const Options &options)
{
    const std::vector<Condition> &conditions = options.conditions;
    std::vector<std::vector<SetScore>> scores(conditions.size());
    for (const std::string set : kSets) {
        const fs::path folder = options.plates / set;
        const auto truths = readSet(folder);
        if (truths.empty())
            continue;
        void *engine = setup.open(set);
        if (!engine)
            return 1;
        const int n = static_cast<int>(truths.size());
        for (auto &perCondition : scores)
            perCondition.push_back({set, Tally{n}, Calibration(n)});
        std::fprintf(stderr, "%s: %d pictures, %zu conditions\n", set.c_str(), n, conditions.size());
        for (const Truth &t : truths)
            readConditioned(setup, engine, options, folder, t, scores);
        setup.api.cleanup(engine);
    }
    if (scores.front().empty()) {
        std::fprintf(stderr, "no sets in %s\n", options.plates.c_str());
        return 1;
    }
    printConditionTable(conditions, scores);
    std::printf("\n");
    for (std::size_t c = 0; c < conditions.size(); ++c)
        for (const SetScore &s : scores[c]) {
            std::printf("%s, %s: ", conditions[c].name.c_str(), s.set.c_str());
            s.calibration.printGreen(kGreen);
        }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
        return 2;
    const fs::path library = ENGINE_LIBRARY;
    const EngineLibrary api(library.string());
    if (!api.isBound()) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), api.error().c_str());
        return 1;
    }
    const fs::path folder = library.parent_path();
    const EngineSetup setup{api, (folder / "openalpr.conf").string(), (folder / "runtime_data").string()};
    return options.conditions.empty() ? benchFiles(setup, options) : benchConditions(setup, options);
}
