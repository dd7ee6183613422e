// The capture window's detect command end to end on a 1920 x 1080 photo-like
// picture, with the engine double answering at once with one plate: JPEG
// encode, drawing, PNG save into a scratch folder. Then the PNG save alone
// at several compression values of QImageWriter, with the file sizes.
// Run by hand from a Release build; the figures are medians of repetitions.

#include "capture/FormOpenALPRImage.h"
#include "capture/ImageView.h"
#include "capture/OpenPictureDialog.h"
#include "capture/PlateImageFile.h"
#include "EngineDoubleControl.h"
#include "ErrorReport.h"
#include "PhotoLikePicture.h"
#include "settings/FormConfiguracao.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "capture_bench: %s\n", qPrintable(text));
    std::exit(1);
}

// A capture window with its settings in a scratch folder and the picture
// loaded; the engine double answers every recognition with one plate.
struct Setup {
    QTemporaryDir dir;
    QString pictures;
    QImage picture;
    std::unique_ptr<TOpenALPRImageForm> window;

    Setup()
    {
        if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("pictures")))
            fail(QStringLiteral("no scratch folder"));
        pictures = dir.filePath(QStringLiteral("pictures"));
        QFile ini(dir.filePath(QStringLiteral("MORVASK_OCR.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write the settings file"));
        ini.write(QStringLiteral("[OLPR]\nCOUNTRY=py\nCONFIG_FILE=%1/openalpr.conf\nRUNTIME_DIR=%1/runtime\n"
                                 "PORCENTAGEM_ACERTO=86\nPROC_AUTOMATICO=0\n[CAMERA]\nHOST=127.0.0.1\n"
                                 "[ARQUIVOS]\nLOCAL_IMAGEM=%2\n")
                      .arg(dir.path(), pictures)
                      .toUtf8());
        ini.close();
        TFormConfigura::setSettingsFilePath(ini.fileName());
        rtl::setErrorReporter([](const QString &text) { fail(text); });

        picture = photoLikePicture();
        const QString input = dir.filePath(QStringLiteral("input.png"));
        if (!picture.save(input, "png", 100))
            fail(QStringLiteral("cannot write the input picture"));
        EngineDouble::state().defaultResponse =
            EngineDouble::answer({{"ABC123", 91.5, true, 820, 690, 420, 140}});
        window = std::make_unique<TOpenALPRImageForm>(nullptr);
        TOpenPictureDialog::setNextFileName(input);
        window->actLoadImages->trigger();
        if (window->inputImage().size() != QSize(1920, 1080))
            fail(QStringLiteral("the input picture did not load"));
    }
};

Setup *setup = nullptr;

void BM_DetectEndToEnd(benchmark::State &state)
{
    TOpenALPRImageForm &window = *setup->window;
    qint64 bytes = 0;
    for (auto _ : state) {
        window.actDetectPlate->trigger();
        state.PauseTiming();
        // Keep the folder small: each reading writes a new file.
        bytes = QFileInfo(window.processedFileName()).size();
        if (bytes == 0 || window.processedPlate() != u"ABC-123")
            fail(QStringLiteral("the reading was not saved"));
        QFile::remove(window.processedFileName());
        state.ResumeTiming();
    }
    state.counters["png_bytes"] = double(bytes);
}

// The save alone; argument -1 leaves the compression at Qt's default.
void BM_PngSave(benchmark::State &state)
{
    const int compression = int(state.range(0));
    const QImage &picture = setup->window->imgOutput->picture();
    const QString path = setup->dir.filePath(QStringLiteral("save.png"));
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot open %1").arg(path));
        QImageWriter writer(&file, "png");
        if (compression >= 0)
            writer.setCompression(compression);
        if (!writer.write(picture))
            fail(writer.errorString());
        bytes = file.size();
    }
    state.counters["png_bytes"] = double(bytes);
    state.counters["is_product_level"] = compression == PlateImageFile::kPngCompression ? 1 : 0;
}

} // namespace

BENCHMARK(BM_DetectEndToEnd)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_PngSave)
    ->Arg(-1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(11)
    ->Arg(22)
    ->Arg(50)
    ->Arg(90)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Setup scratch;
    setup = &scratch;
    // One reading first, so the save benchmark has the drawn picture.
    scratch.window->actDetectPlate->trigger();
    QFile::remove(scratch.window->processedFileName());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setup = nullptr;
    return 0;
}
