#pragma once

#include <QString>

// A single-use text builder for the camera address: created by builder(),
// changed by paramValue(), handed back and destroyed by toString().
class TStrUriParams
{
public:
    static TStrUriParams *builder(const QString &base);
    // Replaces every occurrence of param, compared without regard to case, by
    // value; an inserted value is not searched again. Returns this object.
    TStrUriParams *paramValue(const QString &param, const QString &value);
    // Returns the text and deletes this object, which must not be used after.
    QString toString();

    QString base;

private:
    explicit TStrUriParams(QString ABase);
};
