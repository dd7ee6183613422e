#pragma once

#include "rtl_global.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace rtl
{

// The system's general error class: every failure the system raises itself is
// one of these, carrying the text the operator (or a host) sees and, apart,
// the technical detail behind it (an address, a status, a system message).
class RTL_EXPORT Error : public std::exception
{
public:
    explicit Error(QString message, QString details = QString());

    const QString &message() const noexcept { return m_message; }
    const QString &details() const noexcept { return m_details; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_details;
    QByteArray m_utf8;
};

// The text of any exception: the message of ours, the UTF-8 what() of others.
RTL_EXPORT QString errorText(const std::exception &e);

// The technical detail of any exception: the details of ours, none of others.
RTL_EXPORT QString errorDetails(const std::exception &e);

} // namespace rtl
