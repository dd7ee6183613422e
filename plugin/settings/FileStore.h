#pragma once

#include <QByteArray>
#include <QString>

// Writing the files the operator keeps: the settings file and the folders
// above it and the pictures. Failures raise rtl::Error in Spanish, naming the
// path and the system's reason.
namespace FileStore
{

// Who may enter a folder that createFolders makes: the operator alone, or
// everyone the process's umask allows.
enum class Access { Private, Shared };

// Replaces the file's content with bytes. Where the folder allows it the
// replacement is atomic: a temporary file beside the target, given the old
// file's owner and mode, written, flushed and renamed over it. Where the file
// is writable but its folder is not (or the owner could not be kept), the
// file is rewritten in place once the new content is complete. A new file
// is readable by its owner alone. A symbolic link is followed, and stays.
// The folder is never created.
void replace(const QString &path, const QByteArray &bytes);

// Creates the folder and any missing folder above it; those that exist are
// left as they are.
void createFolders(const QString &folder, Access access);

} // namespace FileStore
