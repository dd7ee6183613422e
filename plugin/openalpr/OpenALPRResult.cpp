/*
 * Builds a TOpenALPRResult from the engine's JSON text through ResponseReader's Value tree.
 * ParseJSON checks the top-level object and its data_type, then hands each element of results to
 * readPlate. readPlate fills one TOpenALPRPlate member by member and adds its corners and
 * candidate readings. Each accessor gets the member's name for the error it raises when the member
 * is missing or of another kind.
 */
#include "openalpr/OpenALPRResult.h"

#include "Error.h"
#include "openalpr/ResponseReader.h"

namespace
{

using ResponseReader::Value;

// Corners after the fourth are not read at all, whatever they hold.
void readCoordinates(const Value &item, TPlateCoordinates &coordinates)
{
    const std::vector<Value> &points = item.required("coordinates").asArray("coordinates");
    // Fewer than four points leave the remaining corners at the zero points the plate was created
    // with.
    for (std::size_t corner = 0; corner < points.size() && corner < coordinates.size(); ++corner) {
        const Value &xy = points[corner].asObject("coordinates");
        const int x = xy.required("x").asWhole("x");
        const int y = xy.required("y").asWhole("y");
        coordinates[corner] = QPoint(x, y);
    }
}

void readCandidates(const Value &item, TOpenALPRPlate &plate)
{
    for (const Value &element : item.required("candidates").asArray("candidates")) {
        const Value &candidate = element.asObject("candidates");
        const float confidence = candidate.required("confidence").asDecimal("confidence");
        // Any non-zero number counts as a match.
        const bool matches = candidate.required("matches_template").asWhole("matches_template") != 0;
        plate.AddCandidate(candidate.required("plate").asText("plate"), confidence, matches);
    }
}

// The members are read in the engine's order, so an error names the first
// one that does not fit.
std::unique_ptr<TOpenALPRPlate> readPlate(const Value &element)
{
    const Value &item = element.asObject("results");
    // Owned here until it is complete: a throw below frees it, and it is never appended.
    auto plate = std::make_unique<TOpenALPRPlate>();
    plate->Plate = item.required("plate").asText("plate");
    plate->Confidence = item.required("confidence").asDecimal("confidence");
    plate->MatchesTemplate = item.required("matches_template").asWhole("matches_template") != 0;
    plate->PlateIndex = item.required("plate_index").asWhole("plate_index");
    plate->Region = item.required("region").asText("region");
    plate->RegionConfidence = item.required("region_confidence").asDecimal("region_confidence");
    plate->ProcessingTimeMs = item.required("processing_time_ms").asDecimal("processing_time_ms");
    readCoordinates(item, plate->Coordinates);
    readCandidates(item, *plate);
    return plate;
}

} // namespace

void TOpenALPRPlate::AddCandidate(const QString &APlate, float AConfidence, bool AMatchesTemplate)
{
    // Candidates keep the order of the JSON array.
    FCandidates.push_back(std::make_unique<TOpenALPRPlateCandidate>(APlate, AConfidence, AMatchesTemplate));
}

void TOpenALPRResult::ParseJSON(const QString &AJSON)
{
    if (AJSON.isEmpty())
        return;
    const Value document = ResponseReader::parse(AJSON.toUtf8());
    if (!document.isObject())
        throw rtl::Error(QStringLiteral("El motor de reconocimiento dio una respuesta no válida. Vuelva a "
                                        "intentarlo."),
                         QStringLiteral("Invalid engine response: the top level is not an object"));
    // member returns null when the member is absent, unlike required, so a missing data_type is no
    // error.
    const Value *dataType = document.member("data_type");
    if (dataType == nullptr || dataType->asText("data_type") != QLatin1String("alpr_results"))
        return;

    // Overwritten on each call, while the plates accumulate.
    FProcessingTimeMs = document.required("processing_time_ms").asDecimal("processing_time_ms");
    // A plate that does not fit raises; those before it stay appended.
    for (const Value &element : document.required("results").asArray("results"))
        FPlates.push_back(readPlate(element));
}
