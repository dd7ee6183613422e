#include "settings/StrUriParams.h"

#include <utility>

TStrUriParams::TStrUriParams(QString ABase) : base(std::move(ABase)) {}

TStrUriParams *TStrUriParams::builder(const QString &base)
{
    return new TStrUriParams(base);
}

TStrUriParams *TStrUriParams::paramValue(const QString &param, const QString &value)
{
    // QString::replace scans the text as it was, so an inserted value is not
    // searched again within this step.
    if (!param.isEmpty())
        base.replace(param, value, Qt::CaseInsensitive);
    return this;
}

QString TStrUriParams::toString()
{
    QString text = std::move(base);
    delete this;
    return text;
}
