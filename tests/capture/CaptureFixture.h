#pragma once

// Helpers of the capture window tests: a scratch settings file and picture
// folder, the error report collected, scripted engine answers and modal runs
// driven from inside their event loop.

#include "capture/FormOpenALPRImage.h"
#include "capture/OpenPictureDialog.h"
#include "EngineDoubleControl.h"
#include "ErrorReport.h"
#include "openalpr/openalpr.h"
#include "settings/FormConfiguracao.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// One test's settings file and folders. The settings file holds every key
// the window reads; the camera is on loopback and never contacted.
class CaptureScratch
{
public:
    explicit CaptureScratch(const QString &threshold = QStringLiteral("86"))
    {
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("pictures")) ||
            !QDir(m_dir.path()).mkpath(QStringLiteral("inputs")) ||
            !QDir(m_dir.path()).mkpath(QStringLiteral("runtime_data/postprocess")))
            qFatal("cannot prepare the scratch folder");
        // The countries the settings offer.
        for (const char *country : {"py", "br"}) {
            QFile patterns(m_dir.filePath(
                QStringLiteral("runtime_data/postprocess/%1.patterns").arg(QLatin1String(country))));
            if (!patterns.open(QIODevice::WriteOnly) || patterns.write(QByteArray(country) + " @@@###\n") < 0)
                qFatal("cannot write a country's formats");
        }
        const QString ini = QStringLiteral("[OLPR]\n"
                                           "COUNTRY=py\n"
                                           "CONFIG_FILE=%1/openalpr.conf\n"
                                           "RUNTIME_DIR=%1/runtime_data\n"
                                           "PORCENTAGEM_ACERTO=%2\n"
                                           "PROC_AUTOMATICO=0\n"
                                           "[CAMERA]\n"
                                           "HOST=127.0.0.1\n"
                                           "PORT=9\n"
                                           "USER=admin\n"
                                           "PASS=secret\n"
                                           "CHANNEL=1\n"
                                           "METHOD=GET\n"
                                           "AUTHTYPE=0\n"
                                           "HOST_PATTERN=http://{host}:{port}/cgi-bin/snapshot.cgi\n"
                                           "[ARQUIVOS]\n"
                                           "LOCAL_IMAGEM=%3\n")
                                .arg(m_dir.path(), threshold, pictureFolder());
        QFile file(settingsFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ini.toUtf8()) < 0)
            qFatal("cannot write the settings file");
        file.close();
        TFormConfigura::setSettingsFilePath(settingsFile());
    }

    QString path() const { return m_dir.path(); }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("MORVASK_OCR.ini")); }
    QString pictureFolder() const { return m_dir.filePath(QStringLiteral("pictures")); }

    // Writes a PNG input picture: a plain background with a lighter block,
    // so that drawings and stretching show.
    QString writePicture(const QString &name, QSize size, const QColor &background) const
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(background);
        QPainter painter(&picture);
        painter.fillRect(QRect(QPoint(size.width() / 2, size.height() / 2), size / 4),
                         background.lighter(180));
        painter.end();
        const QString file = m_dir.filePath(QStringLiteral("inputs/") + name);
        if (!picture.save(file, "png"))
            qFatal("cannot write the input picture");
        return file;
    }

    // Writes a file of the given bytes among the inputs: a broken picture.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString file = m_dir.filePath(QStringLiteral("inputs/") + name);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write the input file");
        return file;
    }

    // The files in the picture folder, by name.
    QStringList savedPictures() const
    {
        return QDir(pictureFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

// Collects what the general error report receives while it lives: the
// operator's texts, and the details of each in the same order.
class ErrorLog
{
public:
    ErrorLog()
    {
        m_previous = rtl::setErrorReporter([this](const rtl::ErrorMessage &report) {
            texts << report.text;
            details << report.details;
        });
    }
    ~ErrorLog() { rtl::setErrorReporter(m_previous); }
    ErrorLog(const ErrorLog &) = delete;
    ErrorLog &operator=(const ErrorLog &) = delete;

    QStringList texts;
    QStringList details;

private:
    rtl::ErrorReporter m_previous;
};

// The next recognition answers with these plates (none: a result without
// plates).
inline void scriptPlates(const std::vector<EngineDouble::Plate> &plates)
{
    EngineDouble::state().responses.push_back(EngineDouble::answer(plates));
}

// A plate the engine reads, with its box.
inline EngineDouble::Plate plate(const QString &text, double confidence = 90, bool matches = true,
                                 QRect box = QRect(100, 200, 150, 40))
{
    return {text.toStdString(), confidence, matches, box.x(), box.y(), box.width(), box.height()};
}

inline bool isYellow(const QImage &picture, int x, int y)
{
    return picture.pixel(x, y) == qRgb(255, 255, 0);
}

inline int yellowPixels(const QImage &picture, const QRect &area)
{
    int count = 0;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += isYellow(picture, x, y) ? 1 : 0;
    return count;
}

// Runs the dialog modally. `during` runs inside the run once the dialog is
// the active window and is expected to end the run; a run still open after
// ten seconds ends with -1 so that a failing check cannot hang the test.
inline int runModal(QDialog &dialog, const std::function<void()> &during)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&dialog] { dialog.done(-1); });
    watchdog.start(10000);
    QTimer::singleShot(0, &dialog, [&dialog, &during] {
        QTRY_VERIFY(dialog.isVisible() && dialog.isActiveWindow());
        during();
    });
    return dialog.exec();
}

// Opens the window's settings (F12), changes them with edit and closes them
// with "Grabar" (save) or "Cancelar"; settings still open after ten seconds
// are closed so that a failing check cannot hang the test.
inline void editSettings(TOpenALPRImageForm &window, const std::function<void(TFormConfigura *)> &edit,
                         bool save)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &window, [] { FormConfigura->done(-1); });
    watchdog.start(10000);
    QTimer::singleShot(0, &window, [edit, save] {
        TFormConfigura *form = FormConfigura;
        QTRY_VERIFY(form->isVisible() && form->isActiveWindow());
        edit(form);
        QTest::mouseClick(save ? form->btnGravar : form->btnCancelar, Qt::LeftButton);
    });
    window.actConfiguration->trigger();
}

// The same, typing text into one field.
inline void editSettings(TOpenALPRImageForm &window, QLineEdit *TFormConfigura::*field, const QString &text,
                         bool save)
{
    editSettings(
        window,
        [field, text](TFormConfigura *form) {
            (form->*field)->selectAll();
            QTest::keyClicks(form->*field, text);
        },
        save);
}

// The dialog stays open after the events sent so far are handled.
inline bool staysOpen(const QDialog &dialog)
{
    QTest::qWait(50);
    return dialog.isVisible();
}

// What each test starts from: the engine double's default script, the
// default detection sizes, a scratch folder with two input pictures, the
// error report collected and no picture dialog answer left over.
class CaptureFixture
{
public:
    CaptureFixture()
    {
        EngineDouble::reset();
        MAX_DETECTION_INPUT_WIDTH = 1280;
        MAX_DETECTION_INPUT_HEIGHT = 720;
        pictureA = scratch.writePicture(QStringLiteral("a.png"), QSize(640, 480), QColor(20, 40, 90));
        pictureB = scratch.writePicture(QStringLiteral("b.png"), QSize(480, 360), QColor(30, 80, 30));
        TOpenPictureDialog::setNextFileName(QString());
        TOpenPictureDialog consume;
        consume.Execute(nullptr);
    }

    // Loads a picture file through the window's load command.
    void load(TOpenALPRImageForm &window, const QString &file)
    {
        TOpenPictureDialog::setNextFileName(file);
        window.actLoadImages->trigger();
        lastLoaded = file;
    }

    static bool busyCursorsTakenBack() { return QApplication::overrideCursor() == nullptr; }

    CaptureScratch scratch;
    ErrorLog errors;
    QString pictureA;
    QString pictureB;
    QString lastLoaded;
};

inline const QColor kWhite(255, 255, 255);
inline const QColor kGreen(0, 128, 0);
inline const QColor kRed(255, 0, 0);
inline const QString kBlankPlate;

inline QImage asRgb32(const QImage &picture)
{
    return picture.convertToFormat(QImage::Format_RGB32);
}

// A file name of the form <plate>_<0..4999>.png, the plate given.
inline bool isPictureName(const QString &fileName, const QString &plateText)
{
    static const QRegularExpression tail(QStringLiteral("^_(\\d{1,4})\\.png$"));
    if (!fileName.startsWith(plateText))
        return false;
    const QRegularExpressionMatch match = tail.match(fileName.mid(plateText.size()));
    return match.hasMatch() && match.captured(1).toInt() < 5000;
}

// Base of the capture test classes: a fresh session for each test function,
// and the busy cursor given back at its end.
class CaptureTestCase : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<CaptureFixture> m_s;

    // A window shown on screen, as the operator sees it.
    static std::unique_ptr<TOpenALPRImageForm> shownWindow()
    {
        auto window = std::make_unique<TOpenALPRImageForm>(nullptr);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window was not exposed");
        return window;
    }

private slots:
    void init() { m_s = std::make_unique<CaptureFixture>(); }
    void cleanup()
    {
        QVERIFY(m_s->busyCursorsTakenBack());
        m_s.reset();
    }
};
