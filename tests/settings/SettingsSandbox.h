#pragma once

#include "ErrorReport.h"
#include "SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A settings file of the test's own, in a fresh temporary folder, and the
// error reports collected instead of shown. Build one before any dialog: the
// dialog reads the file in its constructor. The real settings path is never
// used; when the sandbox goes, the path points into its deleted folder.
class SettingsSandbox
{
public:
    SettingsSandbox()
    {
        rtl::setSettingsFileOverride(path());
        m_previousReporter = rtl::setErrorReporter([this](const QString &text) { errors.append(text); });
    }
    ~SettingsSandbox() { rtl::setErrorReporter(m_previousReporter); }

    SettingsSandbox(const SettingsSandbox &) = delete;
    SettingsSandbox &operator=(const SettingsSandbox &) = delete;

    QString folder() const { return m_dir.path(); }
    QString path() const { return m_dir.filePath(QStringLiteral("MORVASK_OCR.ini")); }

    // Moves the settings file to another place inside the sandbox.
    void usePath(const QString &path) { rtl::setSettingsFileOverride(path); }

    void writeFile(const QByteArray &bytes) const
    {
        QFile file(path());
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // The file's bytes; a null array when there is no file.
    QByteArray readFile() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }
    // The file's text with its lines ended by "\n", whatever the platform's
    // endings (a new file gets CRLF on Windows).
    QByteArray readText() const { return readFile().replace("\r\n", "\n"); }

    QStringList errors;

private:
    QTemporaryDir m_dir;
    rtl::ErrorReporter m_previousReporter;
};
