#include "ReadingOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <array>
#include <cstdio>

namespace ReadingOutput
{

const char *const kFields[8] = {"picture",  "plate",  "confidence", "trusted",
                                "evidence", "plates", "ms",         "error"};

namespace
{

// A number rounded to a number of decimals, as JSON prints it (93.14, 93).
double rounded(double value, int decimals)
{
    const double scale = decimals == 2 ? 100 : 10;
    return double(qRound64(value * scale)) / scale;
}

// One value as JSON text.
QByteArray json(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The fields' values in kFields' order. The evidence is null when it
// could not be saved, "" when none was to be saved.
std::array<QJsonValue, 8> valuesOf(const PictureReader::Outcome &outcome)
{
    const bool unsaved = !outcome.error.isEmpty();
    return {outcome.picture,
            outcome.reading.plate,
            rounded(double(outcome.reading.confidence), 2),
            outcome.trusted,
            unsaved ? QJsonValue(QJsonValue::Null) : QJsonValue(outcome.evidence),
            QJsonArray::fromStringList(outcome.reading.plates),
            rounded(outcome.milliseconds, 1),
            outcome.error};
}

QByteArray jsonLine(const PictureReader::Outcome &outcome)
{
    const std::array<QJsonValue, 8> values = valuesOf(outcome);
    QByteArray line("{");
    for (std::size_t i = 0; i < values.size(); ++i) {
        // "error" only where there is one.
        if (i == values.size() - 1 && outcome.error.isEmpty())
            continue;
        if (line.size() > 1)
            line += ',';
        line += '"' + QByteArray(kFields[i]) + "\":" + json(values[i]);
    }
    return line + '}';
}

// CSV has no null: an evidence not saved is empty, and the error says why.
QString csvText(const QJsonValue &value)
{
    if (value.isArray()) {
        QStringList texts;
        for (const QJsonValue &item : value.toArray())
            texts << item.toString();
        return texts.join(u' ');
    }
    if (value.isString() || value.isNull())
        return value.toString();
    return QString::fromUtf8(json(value));
}

QByteArray csvLine(const PictureReader::Outcome &outcome)
{
    QByteArrayList fields;
    for (const QJsonValue &value : valuesOf(outcome))
        fields << csvField(csvText(value));
    return fields.join(',');
}

} // namespace

QByteArray header(Format format)
{
    if (format != Format::Csv)
        return QByteArray();
    QByteArrayList fields;
    for (const char *field : kFields)
        fields << field;
    return fields.join(',');
}

QByteArray line(Format format, const PictureReader::Outcome &outcome)
{
    return format == Format::Csv ? csvLine(outcome) : jsonLine(outcome);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "plate_read: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

void printError(const QString &subject, const QString &cause)
{
    printError(subject + QStringLiteral(": ") + cause);
}

QByteArray csvField(const QString &value)
{
    QByteArray text = value.toUtf8();
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    return '"' + text.replace("\"", "\"\"") + '"';
}

} // namespace ReadingOutput
