#pragma once

#include "ErrorReport.h"
#include "settings/SettingsFiles.h"
#include "SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// A fresh operator account for the settings' own places: HOME and
// XDG_CONFIG_HOME in a temporary folder, the machine-wide file there too, no
// test override, and the error reports collected. Everything is restored
// when it goes; the real home and /etc are never reached.
class AccountSandbox
{
public:
    AccountSandbox()
        : m_override(rtl::settingsFileOverride()), m_home(saved("HOME")), m_config(saved("XDG_CONFIG_HOME"))
    {
        QDir root(m_dir.path());
        if (!root.mkpath(QStringLiteral("home")) || !root.mkpath(QStringLiteral("config")) ||
            !root.mkpath(QStringLiteral("etc")))
            qFatal("cannot prepare the account");
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        rtl::setSettingsFileOverride(QString());
        SettingsFiles::setMachineFile(machineFile());
        m_previousReporter = rtl::setErrorReporter([this](const QString &text) { errors.append(text); });
    }
    ~AccountSandbox()
    {
        rtl::setErrorReporter(m_previousReporter);
        SettingsFiles::setMachineFile(QString());
        rtl::setSettingsFileOverride(m_override);
        restore("HOME", m_home);
        restore("XDG_CONFIG_HOME", m_config);
    }

    AccountSandbox(const AccountSandbox &) = delete;
    AccountSandbox &operator=(const AccountSandbox &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }
    QString machineFile() const { return m_dir.filePath(QStringLiteral("etc/MORVASK_OCR.ini")); }
    // Where the operator's file is with XDG_CONFIG_HOME as the sandbox sets it.
    QString userFile() const
    {
        return configHome() + QStringLiteral("/morvask/plugins/caldern/ocr/MORVASK_OCR.ini");
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // The file's bytes; a null array when it cannot be read.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList errors;

private:
    static std::optional<QByteArray> saved(const char *name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    static void restore(const char *name, const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    QTemporaryDir m_dir;
    QString m_override;
    std::optional<QByteArray> m_home;
    std::optional<QByteArray> m_config;
    rtl::ErrorReporter m_previousReporter;
};
