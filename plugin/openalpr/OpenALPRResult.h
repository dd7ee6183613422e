#pragma once

// The result model of a recognition: the plates the engine found, each with
// its corners and candidate readings, read from the engine's JSON answer.

#include <QPoint>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// Four corner points in picture pixels, in the engine's order.
using TPlateCoordinates = std::array<QPoint, 4>;

class TOpenALPRPlateCandidate
{
public:
    TOpenALPRPlateCandidate(QString APlate, float AConfidence, bool AMatchesTemplate)
        : FPlate(std::move(APlate)), FConfidence(AConfidence), FMatchesTemplate(AMatchesTemplate)
    {
    }

    const QString &Plate() const { return FPlate; }
    float Confidence() const { return FConfidence; }
    bool MatchesTemplate() const { return FMatchesTemplate; }

private:
    QString FPlate;
    float FConfidence;
    bool FMatchesTemplate;
};

class TOpenALPRPlate
{
public:
    QString Plate;
    float Confidence = 0;
    bool MatchesTemplate = false;
    int PlateIndex = 0;
    QString Region;
    float RegionConfidence = 0;
    float ProcessingTimeMs = 0;
    TPlateCoordinates Coordinates{};

    void AddCandidate(const QString &APlate, float AConfidence, bool AMatchesTemplate);
    const std::vector<std::unique_ptr<TOpenALPRPlateCandidate>> &Candidates() const { return FCandidates; }

private:
    std::vector<std::unique_ptr<TOpenALPRPlateCandidate>> FCandidates;
};

// One recognition's answer: the plates in the engine's order.
class TOpenALPRResult
{
public:
    float ProcessingTimeMs() const { return FProcessingTimeMs; }
    const std::vector<std::unique_ptr<TOpenALPRPlate>> &Plates() const { return FPlates; }

    // Reads an engine response and appends its plates. Empty text or a
    // response that is not "alpr_results" leaves the result as it was;
    // malformed content raises rtl::Error naming the member.
    void ParseJSON(const QString &AJSON);

private:
    float FProcessingTimeMs = 0;
    std::vector<std::unique_ptr<TOpenALPRPlate>> FPlates;
};
