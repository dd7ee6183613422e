#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// An ini file in the format of the Windows profile functions, held in memory
// between load() and save().
//
// Reading: section and key names match without regard to case; blanks around
// keys and values are trimmed; a value enclosed in one pair of matching quotes
// (" or ') is read without them; the first matching section and key win.
// Writing: an existing key's value is replaced where it stands; a missing key
// goes to the end of its section, a missing section to the end of the file.
// Every other line is written back unchanged, byte for byte.
//
// Encoding: UTF-8 (a byte-order mark is kept); a file that is not valid UTF-8
// comes from an older Windows tool and is read as Windows-1252, and written
// back so unless a new value needs characters that code page lacks, in which
// case the whole file becomes UTF-8 (so too when the body would otherwise
// read back as UTF-8 with another text). A UTF-8 byte-order mark is kept in
// every case. A file with a UTF-16 byte-order mark stays UTF-16. On Windows
// a file of plain ASCII without a mark, and a new one, is taken for
// Windows-1252, as the hosts' ini routines write it. Line endings stay as
// found; a new file gets the platform's. Whatever the file, what is
// read after a save is what was read or written before it.
class IniFile
{
public:
    // Binds the object to a file; nothing is read yet.
    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    // Reads the file as it is now; a missing file reads as an empty one.
    // Throws rtl::Error naming the file and the reason when the file exists
    // but cannot be read.
    void load();

    // Replaces the content with that of a file holding these bytes.
    void setContent(const QByteArray &bytes);
    // The bytes save() writes.
    QByteArray content() const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A missing, empty or non-integer value yields the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // An integer value is true unless it is 0; anything else yields the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Change the content in memory; save() puts it into the file. A value that
    // holds a line break cannot be stored and is refused with rtl::Error.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // Puts content() into the file as FileStore::replace does: in one step
    // where the folder allows it, keeping the file's owner and mode; a new
    // file is private to its owner. The folder is never created. On failure
    // rtl::Error names the file and the reason.
    void save() const;

private:
    enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };

    struct KeyLine {
        int index = -1;           // line number, -1 when absent
        qsizetype valueStart = 0; // where the value's text begins in that line
    };

    int findSection(const QString &section) const;
    int sectionEnd(int header) const;
    KeyLine findKey(const QString &section, const QString &key) const;
    void insertLine(int index, const QString &text);
    void ensureEncodable(const QString &text);

    QString m_fileName;
    QStringList m_lines;   // decoded text of each line, without its ending
    QStringList m_endings; // "\r\n", "\n", or "" for a last line without one
    QString m_newline;     // ending given to new lines
    // A new file's: on Windows the code page the hosts' ini routines use.
#ifdef Q_OS_WIN
    Encoding m_encoding = Encoding::Windows1252;
#else
    Encoding m_encoding = Encoding::Utf8;
#endif
    bool m_byteOrderMark = false;
};
