#pragma once

#include <QString>

// Where the settings file is. On Windows one fixed file, read and saved.
// Elsewhere each operator has a file of their own under the XDG configuration
// folder, and that is the file saved; until it exists, a machine-wide file an
// administrator may preset is read in its place. A test that points the
// settings at a file of its own (rtl::setSettingsFileOverride) gets that one
// file for both, with no machine-wide file and no folders created.
class SettingsFiles
{
public:
    // The file "Grabar" saves.
    static QString userFile();
    // Read while the user's file does not exist; empty on Windows and under
    // the test override.
    static QString machineFile();
    // The file whose content the settings start from: the user's file, or
    // the machine-wide one while only that exists.
    static QString fileToRead();
    // Creates the missing folders above the user's file, each private to
    // the operator; does nothing on Windows or under the test override.
    // Raises rtl::Error naming the folder and the reason.
    static void createUserFolder();

    // Tests point the machine-wide file at one of their own; an empty path
    // restores the product's.
    static void setMachineFile(const QString &path);
};
