#pragma once

#include <QString>
#include <QStringList>

class TOpenALPRResult;

// What one recognition gives the operator: the plate chosen for the plate
// field, out of every plate the engine answered.
class PlateReading
{
public:
    // Chooses among the plates whose reading holds a letter or digit: those
    // matching a plate format first, then the highest confidence; the
    // engine's order settles a tie.
    static PlateReading choose(const TOpenALPRResult &result);

    bool found() const { return index >= 0; }

    // Green: the reading matches a plate format and reaches the threshold.
    bool trusted(double threshold) const { return matchesTemplate && threshold <= double(confidence); }

    // The threshold setting as a number, "." or the user's decimal separator;
    // raises rtl::Error for text that is no finite number.
    static double thresholdValue(const QString &text);

    int index = -1; // the chosen plate in the result's list; -1: none
    QString plate;  // its reading as the field shows it (PlateText::reading)
    float confidence = 0;
    bool matchesTemplate = false;
    QStringList plates; // every plate read, as shown, the chosen one first
};
