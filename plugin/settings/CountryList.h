#pragma once

#include <QList>
#include <QString>

class QComboBox;

// The countries the engine reads plates of: one "<code>.patterns" file each
// in the postprocess folder of its runtime folder. A country is added to the
// engine by adding a file, so the list is read from the folder, not kept.
namespace CountryList
{

struct Country {
    QString code; // as the file names it
    QString name; // in Spanish; empty for a code this table does not know
};

// The folder of runtimeDir that holds the countries' plate formats.
QString formatsFolder(const QString &runtimeDir);

// The countries of the engine in runtimeDir, by code. None when the folder
// is missing or holds no plate formats.
QList<Country> read(const QString &runtimeDir);

// "py — Paraguay", or the code alone when its name is not known.
QString caption(const Country &country);

// Fills box with the countries of runtimeDir and selects code, compared
// without regard to case. A code that is not among them (an empty one too)
// is added first as "XX — desconocido" and selected, so that a setting the
// engine cannot use is shown rather than silently replaced.
void fill(QComboBox *box, const QString &runtimeDir, const QString &code);

// The code of the selected item; empty when none is selected.
QString chosenCode(const QComboBox *box);
// Whether the selected item is one of the engine's countries.
bool chosenIsListed(const QComboBox *box);

} // namespace CountryList
