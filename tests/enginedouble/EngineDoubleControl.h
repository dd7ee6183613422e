#pragma once

// Script and record of the engine double: a library of our own that exports
// the engine's C interface under the engine's file name. Tests link this
// control library; the double links it too, so both see one state, which
// also outlives unloading and reloading the double.

#include "alpr_c.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#define ENGINE_DOUBLE_API __attribute__((visibility("default")))

namespace EngineDouble
{

struct ENGINE_DOUBLE_API State {
    // Script.
    bool initReturnsNull = false;
    int loaded = 1;
    // Answers of the recognise calls, in order; when used up, defaultResponse.
    // An empty optional means a null pointer.
    std::deque<std::optional<std::string>> responses;
    std::optional<std::string> defaultResponse = std::string();

    // Record.
    QStringList calls;    // "name(arguments)" in call order
    int libraryLoads = 0; // times the double was mapped into the process
    int libraryUnloads = 0;
    std::set<void *> instances; // live engine instances
    std::set<char *> answers;   // answers handed out and not yet freed
    int badFrees = 0;           // frees of a pointer that was not a live answer
    QByteArray lastEncoded;     // bytes of the last recognize_encodedimage
    AlprCRegionOfInterest lastRoi{};
    QByteArray lastMask; // bytes of the last set_mask, copied at the call
    const unsigned char *lastMaskPointer = nullptr;

    // The calls whose name starts with prefix.
    QStringList callsTo(const QString &prefix) const;
};

ENGINE_DOUBLE_API State &state();

// Forgets the record and restores the default script; the load counters stay.
ENGINE_DOUBLE_API void reset();

// A plate for building engine answers in tests.
struct Plate {
    std::string plate;
    double confidence = 90;
    bool matchesTemplate = true;
    int x = 10, y = 50, width = 100, height = 30; // the four corners' box
    std::string region = "py";                    // the format region it fits
};

// A complete engine answer holding the plates in order.
ENGINE_DOUBLE_API std::string answer(const std::vector<Plate> &plates, double processingTimeMs = 12.5);

} // namespace EngineDouble
