/*
 * Builds errors that keep a UTF-8 copy of their message for what(), and reads message and details
 * out of any exception.
 */
#include "Error.h"

namespace rtl
{

// m_utf8 is encoded from m_message after the move; this relies on m_message being declared first.
Error::Error(QString message, QString details)
    : m_message(std::move(message)), m_details(std::move(details)), m_utf8(m_message.toUtf8())
{
}

QString errorText(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

QString errorDetails(const std::exception &e)
{
    if (auto *own = dynamic_cast<const Error *>(&e))
        return own->details();
    return QString();
}

} // namespace rtl
