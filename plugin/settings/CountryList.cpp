/*
 * Lists the countries whose plate-format files lie in the engine's runtime folder, names the known
 * ones in Spanish and fills a combo box with them. Each item keeps its code and whether it came
 * from the folder in item data roles, which chosenCode and chosenIsListed read back. A code absent
 * from the folder is still shown, first and marked unknown, so the stored choice stays selected.
 */
#include "settings/CountryList.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

namespace CountryList
{

namespace
{

// The Spanish names of the countries whose plate formats the engine may
// have; the engine's own files only give their codes.
struct KnownName {
    const char *code;
    const char *name;
};

// Matched ignoring letter case; an unknown code gets an empty name, and its caption is the code
// alone.
constexpr KnownName kNames[] = {
    {"py", "Paraguay"}, {"br", "Brasil"}, {"ar", "Argentina"}, {"uy", "Uruguay"},
    {"bo", "Bolivia"},  {"cl", "Chile"},  {"eu", "Europa"},    {"us", "Estados Unidos"},
};

const QString kSuffix = QStringLiteral(".patterns");
constexpr int kCodeRole = Qt::UserRole;
constexpr int kListedRole = Qt::UserRole + 1;

QString nameOf(const QString &code)
{
    for (const KnownName &known : kNames) {
        if (code.compare(QLatin1String(known.code), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(known.name);
    }
    return QString();
}

} // namespace

QString formatsFolder(const QString &runtimeDir)
{
    return QDir(runtimeDir).filePath(QStringLiteral("postprocess"));
}

QList<Country> read(const QString &runtimeDir)
{
    QList<Country> countries;
    if (runtimeDir.trimmed().isEmpty())
        return countries;
    const QDir folder(formatsFolder(runtimeDir));
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        // "br.patterns" gives "br"; a file named just ".patterns" gives an empty code and is
        // skipped.
        const QString code = file.fileName().chopped(kSuffix.size());
        if (!code.isEmpty())
            countries.append({code, nameOf(code)});
    }
    return countries;
}

QString caption(const Country &country)
{
    if (country.name.isEmpty())
        return country.code;
    return country.code + QStringLiteral(" — ") + country.name;
}

void fill(QComboBox *box, const QString &runtimeDir, const QString &code)
{
    // Clearing and refilling emit no change signals while this blocker lives.
    const QSignalBlocker quiet(box);
    box->clear();
    int chosen = -1;
    for (const Country &country : read(runtimeDir)) {
        // The first match ignoring case, so "BR" selects the "br" item.
        if (chosen < 0 && country.code.compare(code, Qt::CaseInsensitive) == 0)
            chosen = box->count();
        box->addItem(caption(country), country.code);
        box->setItemData(box->count() - 1, true, kListedRole);
    }
    if (chosen < 0) {
        const QString shown = code.isEmpty() ? QStringLiteral("(vacío)") : code;
        // Example: code "xx" with no file gives "xx — desconocido" at index 0, its code stored
        // under kCodeRole; an empty code shows "(vacío) — desconocido".
        box->insertItem(0, shown + QStringLiteral(" — desconocido"), code);
        box->setItemData(0, false, kListedRole);
        chosen = 0;
    }
    box->setCurrentIndex(chosen);
}

QString chosenCode(const QComboBox *box)
{
    return box->currentData(kCodeRole).toString();
}

bool chosenIsListed(const QComboBox *box)
{
    return box->currentData(kListedRole).toBool();
}

} // namespace CountryList
