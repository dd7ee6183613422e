/*
 * Chooses the plate for the plate field from an engine result and lists every reading as the field
 * shows it. Choosing compares raw readings; only the final texts get the region-dependent hyphen.
 */
#include "capture/PlateReading.h"

#include "capture/PlateText.h"
#include "Error.h"
#include "openalpr/openalpr.h"
#include "settings/Settings.h"

#include <QLocale>

#include <cmath>

namespace
{

// A plate's reading as the field shows it: hyphenated only where it fits a
// format written with one.
QString shown(const TOpenALPRPlate &plate)
{
    return PlateText::reading(plate.Plate,
                              plate.MatchesTemplate && PlateText::hyphenatedRegion(plate.Region));
}

} // namespace

PlateReading PlateReading::choose(const TOpenALPRResult &result)
{
    PlateReading reading;
    const auto &plates = result.Plates();
    for (int i = 0; i < int(plates.size()); ++i) {
        const TOpenALPRPlate &candidate = *plates[std::size_t(i)];
        // A plate whose text holds no letter or digit can never be chosen.
        if (PlateText::reading(candidate.Plate, false).isEmpty())
            continue;
        // A plate that matches a template always displaces one that does not, and never the
        // reverse. Among equals only a strictly higher confidence wins, so the earlier plate keeps
        // a tie.
        const bool better = !reading.found() || (candidate.MatchesTemplate && !reading.matchesTemplate) ||
                            (candidate.MatchesTemplate == reading.matchesTemplate &&
                             candidate.Confidence > reading.confidence);
        if (better) {
            reading.index = i;
            reading.confidence = candidate.Confidence;
            reading.matchesTemplate = candidate.MatchesTemplate;
        }
    }
    if (!reading.found())
        return reading;
    reading.plate = shown(*plates[std::size_t(reading.index)]);
    reading.plates << reading.plate;
    // The others follow in engine order. Empty readings are skipped, but identical texts are not
    // merged.
    for (int i = 0; i < int(plates.size()); ++i) {
        const QString text = shown(*plates[std::size_t(i)]);
        if (i != reading.index && !text.isEmpty())
            reading.plates << text;
    }
    return reading;
}

double PlateReading::thresholdValue(const QString &text)
{
    return thresholdFromText(text);
}
