// The ini reader and writer: for any content the reader accepts, keys are
// written into its first sections and into a new one; after a save every key
// reads back as it read before, or as it was written.

#include "Error.h"
#include "FuzzCheck.h"
#include "settings/IniFile.h"

#include <QList>
#include <QPair>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>

namespace
{

// Section and key names as a loose scan of the text finds them: what the
// reader makes of them is what is compared, so the scan need not be exact.
QList<QPair<QString, QString>> namesIn(const QString &text)
{
    QList<QPair<QString, QString>> names;
    QString section;
    for (const QString &line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            section = trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
        } else if (line.contains(u'=') && names.size() < 64) {
            names.append({section, line.left(line.indexOf(u'=')).trimmed()});
        }
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniFile ini(QStringLiteral("fuzz.ini"));
    try {
        ini.setContent(bytes);
    } catch (const rtl::Error &) {
        return 0; // refused content is not part of the property
    }
    QStringDecoder latin1(QStringDecoder::Latin1);
    const auto names = namesIn(latin1(bytes)) + namesIn(QString::fromUtf8(bytes));

    const QString kMissing = QStringLiteral("\x01missing");
    QList<QPair<QPair<QString, QString>, QString>> expected;
    for (const auto &[section, key] : names)
        expected.append({{section, key}, ini.readString(section, key, kMissing)});

    // A value from the input's tail: any text without line breaks.
    QString value = QString::fromUtf8(bytes.right(12));
    value.remove(u'\r');
    value.remove(u'\n');
    QStringList sections;
    for (const auto &[section, key] : names)
        if (!sections.contains(section, Qt::CaseInsensitive) && sections.size() < 2)
            sections << section;
    sections << QStringLiteral("FuzzSection");
    for (const QString &section : sections) {
        if (section.contains(u'\r') || section.contains(u'\n') || section.contains(u']'))
            continue;
        ini.writeString(section, QStringLiteral("FuzzKey"), value);
        for (auto &[name, read] : expected)
            if (name.first.compare(section, Qt::CaseInsensitive) == 0 &&
                name.second.compare(QStringLiteral("FuzzKey"), Qt::CaseInsensitive) == 0)
                read = value;
        expected.append({{section, QStringLiteral("FuzzKey")}, value});
    }

    IniFile reread(QStringLiteral("fuzz.ini"));
    reread.setContent(ini.content());
    for (const auto &[name, read] : expected)
        FUZZ_CHECK(reread.readString(name.first, name.second, kMissing) == read);
    FUZZ_CHECK(reread.content() == ini.content());
    return 0;
}
