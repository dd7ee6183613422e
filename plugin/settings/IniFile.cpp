#include "settings/IniFile.h"

#include "Error.h"
#include "settings/FileStore.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <utility>

namespace
{

// Windows-1252 at 0x80..0x9F; the five bytes the code page leaves undefined
// map to the C1 controls of the same number, as Windows itself does, so that
// every byte decodes and encodes back unchanged.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b)));
    }
    return text;
}

// Returns false when a character has no byte in the code page.
bool encodeCp1252(const QString &text, QByteArray *bytes)
{
    if (bytes)
        bytes->reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int b = -1;
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = u;
        } else {
            for (int i = 0; i < 32; ++i) {
                if (kCp1252High[i] == u) {
                    b = 0x80 + i;
                    break;
                }
            }
        }
        if (b < 0)
            return false;
        if (bytes)
            bytes->append(static_cast<char>(b));
    }
    return true;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Trims spaces and tabs, the blanks of the profile functions.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool isEmptyOrComment(const QString &line)
{
    const QString text = trimBlanks(line);
    return text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#');
}

// The name of a section header line "[name]", or a null string.
QString sectionNameOf(const QString &line)
{
    const QString text = trimBlanks(line);
    if (!text.startsWith(u'['))
        return QString();
    const qsizetype close = text.indexOf(u']');
    return trimBlanks(text.mid(1, close < 0 ? -1 : close - 1));
}

// For a "key=value" line: the key, and where the value begins (after the
// blanks that follow the equals sign). A null key for any other line.
QString keyOf(const QString &line, qsizetype *valueStart)
{
    if (isEmptyOrComment(line) || !sectionNameOf(line).isNull())
        return QString();
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return QString();
    const QString key = trimBlanks(line.left(equals));
    if (key.isEmpty())
        return QString();
    qsizetype start = equals + 1;
    while (start < line.size() && isBlank(line.at(start)))
        ++start;
    *valueStart = start;
    return key;
}

// Blanks at either end would be trimmed on reading, and a value already
// enclosed in matching quotes would lose them: quote such values so that
// what is read back is what was written.
QString storedForm(const QString &value)
{
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    const QChar last = value.back();
    const bool quoted = value.size() >= 2 && first == last && isQuote(first);
    if (isBlank(first) || isBlank(last) || quoted)
        return u'"' + value + u'"';
    return value;
}

QString readFailure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("No se pudo leer el archivo de configuración \"%1\": %2").arg(fileName, reason);
}

const QString &platformNewline()
{
#ifdef Q_OS_WIN
    static const QString newline = QStringLiteral("\r\n");
#else
    static const QString newline = QStringLiteral("\n");
#endif
    return newline;
}

// Plain ASCII without a mark is the code page's as much as UTF-8's: on
// Windows it is taken for the code page, which the hosts' own ini routines
// read and write.
bool plainAsciiIsCodePage([[maybe_unused]] const QByteArray &body, [[maybe_unused]] bool byteOrderMark)
{
#ifdef Q_OS_WIN
    return !byteOrderMark && std::all_of(body.cbegin(), body.cend(), [](char c) { return c >= 0; });
#else
    return false;
#endif
}

} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)), m_newline(platformNewline()) {}

void IniFile::load()
{
    const QFileInfo info(m_fileName);
    if (!info.exists()) {
        setContent(QByteArray());
        return;
    }
    if (info.isDir())
        throw rtl::Error(readFailure(m_fileName, QStringLiteral("es una carpeta, no un archivo")));
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw rtl::Error(readFailure(m_fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw rtl::Error(readFailure(m_fileName, file.errorString()));
    try {
        setContent(bytes);
    } catch (const rtl::Error &e) {
        throw rtl::Error(readFailure(m_fileName, e.message()));
    }
}

void IniFile::setContent(const QByteArray &bytes)
{
    // Decoded first, so that refused content leaves the object as it was.
    Encoding encoding = Encoding::Utf8;
    bool byteOrderMark = false;
    QByteArray body = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        byteOrderMark = true;
        body = bytes.mid(3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        byteOrderMark = true;
        encoding = bytes.startsWith('\xFF') ? Encoding::Utf16LE : Encoding::Utf16BE;
        body = bytes.mid(2);
    }

    QString text;
    const auto flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    if (encoding == Encoding::Utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8, flags);
        text = decoder(body);
        if (decoder.hasError()) {
            encoding = Encoding::Windows1252;
            text = decodeCp1252(body);
        } else if (plainAsciiIsCodePage(body, byteOrderMark)) {
            encoding = Encoding::Windows1252;
        }
    } else {
        QStringDecoder decoder(
            encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE, flags);
        text = decoder(body);
        if (decoder.hasError() || body.size() % 2 != 0)
            throw rtl::Error(QStringLiteral("its text is not valid UTF-16"));
    }

    m_encoding = encoding;
    m_byteOrderMark = byteOrderMark;
    m_lines.clear();
    m_endings.clear();
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype newline = text.indexOf(u'\n', start);
        if (newline < 0) {
            m_lines.append(text.mid(start));
            m_endings.append(QString());
            break;
        }
        const bool crlf = newline > start && text.at(newline - 1) == u'\r';
        const qsizetype end = crlf ? newline - 1 : newline;
        m_lines.append(text.mid(start, end - start));
        m_endings.append(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        start = newline + 1;
    }

    m_newline = platformNewline();
    for (const QString &ending : std::as_const(m_endings)) {
        if (!ending.isEmpty()) {
            m_newline = ending;
            break;
        }
    }
}

QByteArray IniFile::content() const
{
    QString text;
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        text += m_lines.at(i) + m_endings.at(i);

    QByteArray bytes;
    switch (m_encoding) {
    case Encoding::Utf8:
        if (m_byteOrderMark)
            bytes = QByteArrayLiteral("\xEF\xBB\xBF");
        bytes += text.toUtf8();
        break;
    case Encoding::Windows1252: {
        // Every write checked that its text fits the code page. The mark a
        // UTF-8 editor left before the body is kept, so the file reads the
        // same (without it, a body opening with "\xFF\xFE" reads as UTF-16).
        QByteArray body;
        encodeCp1252(text, &body);
        if (m_byteOrderMark)
            bytes = QByteArrayLiteral("\xEF\xBB\xBF");
        // Once the bytes that made the file non-UTF-8 are gone, the reader
        // takes it for UTF-8; then it is written as UTF-8, keeping its text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString asUtf8 = decoder(body);
        bytes += decoder.hasError() || asUtf8 == text ? body : text.toUtf8();
        break;
    }
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool little = m_encoding == Encoding::Utf16LE;
        QStringEncoder encoder(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                               QStringEncoder::Flag::Stateless);
        bytes = little ? QByteArrayLiteral("\xFF\xFE") : QByteArrayLiteral("\xFE\xFF");
        bytes += QByteArray(encoder(text));
        break;
    }
    }
    return bytes;
}

int IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionNameOf(m_lines.at(i));
        if (!name.isNull() && name.compare(section, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    for (qsizetype i = header + 1; i < m_lines.size(); ++i) {
        if (!sectionNameOf(m_lines.at(i)).isNull())
            return int(i);
    }
    return int(m_lines.size());
}

IniFile::KeyLine IniFile::findKey(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    if (header < 0)
        return {};
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        qsizetype valueStart = 0;
        const QString name = keyOf(m_lines.at(i), &valueStart);
        if (!name.isNull() && name.compare(key, Qt::CaseInsensitive) == 0)
            return {i, valueStart};
    }
    return {};
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const KeyLine line = findKey(section, key);
    if (line.index < 0)
        return defaultValue;
    QString value = trimBlanks(m_lines.at(line.index).mid(line.valueStart));
    if (value.size() >= 2 && value.front() == value.back() && isQuote(value.front()))
        value = value.mid(1, value.size() - 2);
    return value;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = readString(section, key, QString());
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::ensureEncodable(const QString &text)
{
    if (m_encoding == Encoding::Windows1252 && !encodeCp1252(text, nullptr)) {
        // The old code page cannot hold the new text: the whole file moves to
        // UTF-8, every line keeping its text.
        m_encoding = Encoding::Utf8;
    }
}

void IniFile::insertLine(int index, const QString &text)
{
    if (index > 0 && m_endings.at(index - 1).isEmpty()) {
        // A bare CR ending the text would join a following LF into one line
        // end and drop out of the text: a CR LF after it keeps it.
        m_endings[index - 1] = m_lines.at(index - 1).endsWith(u'\r') ? QStringLiteral("\r\n") : m_newline;
    }
    m_lines.insert(index, text);
    m_endings.insert(index, m_newline);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw rtl::Error(
            QStringLiteral(
                "El valor de %1 tiene un salto de línea, que el archivo de configuración no puede guardar. "
                "Quítelo y vuelva a grabar.")
                .arg(key));
    ensureEncodable(section + key + value);
    const QString stored = storedForm(value);

    const KeyLine existing = findKey(section, key);
    if (existing.index >= 0) {
        m_lines[existing.index] = m_lines.at(existing.index).left(existing.valueStart) + stored;
        return;
    }

    const QString line = key + u'=' + stored;
    const int header = findSection(section);
    if (header < 0) {
        if (!m_lines.isEmpty() && !trimBlanks(m_lines.last()).isEmpty())
            insertLine(int(m_lines.size()), QString());
        insertLine(int(m_lines.size()), u'[' + section + u']');
        insertLine(int(m_lines.size()), line);
        return;
    }
    // After the section's last entry, so that blank lines and comments that
    // lead into the next section stay with it.
    const int end = sectionEnd(header);
    int at = header + 1;
    for (int i = header + 1; i < end; ++i) {
        if (!isEmptyOrComment(m_lines.at(i)))
            at = i + 1;
    }
    insertLine(at, line);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::save() const
{
    FileStore::replace(m_fileName, content());
}
