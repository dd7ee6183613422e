#pragma once

#include "ReadingOutput.h"
#include "settings/Settings.h"

#include "Error.h"

#include <QStringList>

#include <optional>

// plate_read's command line over the settings file's values.
namespace ReadOptions
{

struct Options {
    Settings settings;      // the settings file's, with the command line over them
    QString evidenceFolder; // empty: no evidence is saved
    QStringList pictures;
    int unreadable = 0; // pictures found but not to be read (reported already)
    int jobs = 1;
    ReadingOutput::Format format = ReadingOutput::Format::Json;
};

// A command line that cannot be followed: plate_read exits with 1.
class UsageError : public rtl::Error
{
public:
    using rtl::Error::Error;
};

// The options of arguments (the program's name first); none when the help
// was asked for and printed. Raises UsageError for a wrong command line and
// rtl::Error, in English, for settings that cannot be used.
std::optional<Options> parse(const QStringList &arguments);

} // namespace ReadOptions
