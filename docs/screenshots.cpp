// Makes the README's screenshots of the capture and help windows from a scene
// this program draws itself: a car's rear with a plate, read by the built-in
// engine. Run by scripts/make-screenshots under a display (Xvfb will do).
//
//   screenshots OUTPUT_DIR

#include "capture/FormOpenALPRImage.h"
#include "capture/OpenPictureDialog.h"
#include "capture/QtTranslationScope.h"
#include "settings/FormConfiguracao.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace
{

// A grey car's rear on a road, its white plate with dark characters.
QImage scene(const QString &plateText)
{
    QImage picture(QSize(1280, 800), QImage::Format_RGB32);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(150, 160, 170));
    sky.setColorAt(1, QColor(70, 72, 75));
    p.fillRect(picture.rect(), sky);
    QPainterPath body;
    body.addRoundedRect(QRectF(240, 180, 800, 460), 60, 60);
    p.fillPath(body, QColor(88, 96, 110));
    p.fillRect(QRectF(300, 220, 680, 150), QColor(40, 45, 55)); // rear window
    p.fillRect(QRectF(260, 400, 130, 60), QColor(170, 30, 30)); // lamps
    p.fillRect(QRectF(890, 400, 130, 60), QColor(170, 30, 30));
    p.fillRect(QRectF(220, 600, 840, 60), QColor(35, 35, 38)); // bumper
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(58);
    p.setFont(font);
    const int width = QFontMetrics(font).horizontalAdvance(plateText) + 70;
    const QRect plate(640 - width / 2, 480, width, 92);
    p.fillRect(plate, Qt::white);
    p.setPen(QPen(Qt::black, 4));
    p.drawRect(plate.adjusted(3, 3, -4, -4));
    p.drawText(plate, Qt::AlignCenter, plateText);
    return picture;
}

void save(QWidget *widget, const QString &file)
{
    QApplication::processEvents();
    if (!widget->grab().save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // As an operator in Paraguay sees it: Spanish numbers and Qt's texts.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Paraguay));
    QtTranslationScope spanish;
    QTemporaryDir work;
    const QString bin = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    const QString pictures = work.filePath(QStringLiteral("Pictures"));
    QDir().mkpath(pictures);
    QFile ini(work.filePath(QStringLiteral("MORVASK_OCR.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[OLPR]\nCOUNTRY=py\nCONFIG_FILE=%1/openalpr.conf\nRUNTIME_DIR=%1/runtime_data\n"
                             "[ARQUIVOS]\nLOCAL_IMAGEM=%2\n")
                  .arg(bin, pictures)
                  .toUtf8());
    ini.close();
    TFormConfigura::setSettingsFilePath(ini.fileName());
    const QString picture = work.filePath(QStringLiteral("scene.png"));
    scene(QStringLiteral("ABC 123")).save(picture);

    TOpenALPRImageForm window(nullptr);
    window.resize(1000, 720);
    window.show();
    TOpenPictureDialog::setNextFileName(picture);
    window.actLoadImages->trigger();
    window.actDetectPlate->trigger();
    save(&window, out.filePath(QStringLiteral("capture-window.png")));

    // The same reading against a threshold it does not reach: red, and why.
    FormConfigura->setPORCENTAGEM_ACERTO(QStringLiteral("100"));
    window.actDetectPlate->trigger();
    save(&window, out.filePath(QStringLiteral("capture-window-red.png")));

    // Help (F1) and the settings (F12), modal windows: grabbed from inside
    // their runs.
    const auto grabModal = [&out](const QString &name) {
        QTimer::singleShot(300, [&out, name] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                save(modal, out.filePath(name));
                modal->close();
            }
        });
    };
    grabModal(QStringLiteral("help-window.png"));
    window.actAjuda->trigger();
    FormConfigura->setPORCENTAGEM_ACERTO(QStringLiteral("86"));
    grabModal(QStringLiteral("settings-dialog.png"));
    window.actConfiguration->trigger();
    return 0;
}
