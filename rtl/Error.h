#pragma once

#include "rtl_global.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace rtl
{

// The system's general error class: every failure the system raises itself is
// one of these, carrying the text the operator (or a host) sees.
class RTL_EXPORT Error : public std::exception
{
public:
    explicit Error(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text of any exception: the message of ours, the UTF-8 what() of others.
RTL_EXPORT QString errorText(const std::exception &e);

} // namespace rtl
