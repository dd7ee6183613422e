#pragma once

#include <QString>

#include <cstdint>

enum TAuthentication_Type : std::uint8_t { taNONE = 0, taDIGEST = 1 };

// The fourteen settings as plain values, read from and written to the
// settings file (see SettingsFiles) under the sections and keys the file has
// always had. The capture window, plate_read and the settings dialog all
// work on values of this type; the dialog edits a copy.
struct Settings {
    QString country;         // [OLPR] COUNTRY
    QString configFile;      // [OLPR] CONFIG_FILE
    QString runtimeDir;      // [OLPR] RUNTIME_DIR
    QString threshold;       // [OLPR] PORCENTAGEM_ACERTO, as the file holds it
    bool automatic = false;  // [OLPR] PROC_AUTOMATICO
    QString host;            // [CAMERA] HOST
    QString port;            // [CAMERA] PORT
    QString user;            // [CAMERA] USER
    QString password;        // [CAMERA] PASS
    QString channel;         // [CAMERA] CHANNEL
    QString method;          // [CAMERA] METHOD
    int authentication = -1; // [CAMERA] AUTHTYPE: a TAuthentication_Type; -1 none chosen
    QString hostPattern;     // [CAMERA] HOST_PATTERN
    QString pictureFolder;   // [ARQUIVOS] LOCAL_IMAGEM

    // The product's defaults: the engine's files beside the plug-in (on
    // Windows in the program folder), the pictures in the Pictures folder.
    static Settings defaults();
    // The defaults with what the settings file holds over them: the
    // operator's file, or while there is none the machine-wide one. Raises
    // rtl::Error when the file exists but cannot be read.
    static Settings read();
    // Writes all fourteen keys into the operator's file, keeping every
    // other line of it, in one step (see FileStore). Raises rtl::Error
    // naming the file and the reason.
    void write() const;

    // No authentication chosen reads as taNONE.
    TAuthentication_Type authType() const;
    // The camera snapshot address: the address template with the camera
    // values put in for its placeholders.
    QString cameraAddress() const;
    // The threshold as a number ("." or the operator's decimal separator);
    // raises rtl::Error for text that is no finite number.
    double thresholdValue() const;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// A threshold text as a number ("." or the operator's decimal separator), as
// Settings::thresholdValue reads it; raises rtl::Error for text that is no
// finite number. For thresholds that come from elsewhere than the settings.
double thresholdFromText(const QString &text);
