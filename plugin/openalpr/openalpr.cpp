/*
 * Binds the OpenALPR engine library at run time, starts one engine instance and routes recognition
 * requests to it. Initialize resolves the entry points (freeing the library again when any is
 * missing), starts the engine, then reads two detection sizes from the configuration file into
 * process-wide globals. Files, pictures and bitmaps end in RecognizeEncoded as original or JPEG
 * bytes, raw buffers go to the raw-image entry point, and each engine answer is copied, released
 * through the engine and parsed into a new result. The mask bytes live in a member for as long as
 * the engine may use them.
 */
#include "openalpr/openalpr.h"

#include "Error.h"
#include "LibraryLoader.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>

// Defaults until a configuration scan overwrites them; a scan by any facade changes them for all.
int MAX_DETECTION_INPUT_WIDTH = 1280;
int MAX_DETECTION_INPUT_HEIGHT = 720;

namespace
{

const QString kUnableToLoad =
    QStringLiteral("No se pudo cargar el motor de reconocimiento de chapas. Vuelva a instalar Morvask OCR.");

// The engine's texts are zero-terminated UTF-8; an empty text is "" (never null).
struct Utf8 {
    // The bytes stay alive as long as the temporary, which lasts until the end of the engine call
    // it is passed to.
    explicit Utf8(const QString &text) : bytes(text.toUtf8()) {}
    operator const char *() const { return bytes.constData(); }
    QByteArray bytes;
};

// Converts the text after "=" of a configuration line: blanks and control
// characters around it dropped, then a decimal whole number with an optional
// sign that fits 32 bits.
int configValue(const QString &line)
{
    // Without "=", indexOf gives -1 and the whole line is taken. Example:
    // "MAX_DETECTION_INPUT_WIDTH =\t800 " gives "\t800 ", trimmed to "800", read as 800.
    QString text = line.mid(line.indexOf(u'=') + 1);
    qsizetype first = 0;
    qsizetype last = text.size();
    // Code points up to 32 cover the space, tab and the other control characters.
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    text = text.mid(first, last - first);
    bool ok = false;
    // Base 10 only, so "0x20", "1.5" or a value beyond int fails and raises rtl::Error.
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw rtl::Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// Among the lines starting with the key (letter case ignored), the first in
// case-insensitive order; null when none does.
const QString *firstKeyLine(const QStringList &lines, const QString &key)
{
    const QString *found = nullptr;
    for (const QString &line : lines) {
        // The key includes " =", so a line written "max_detection_input_width=640" never matches.
        // Example: with "max_detection_input_width = 960" and "MAX_DETECTION_INPUT_WIDTH = 640",
        // the two compare equal up to the digits, and '6' before '9' makes the 640 line win.
        if (line.startsWith(key, Qt::CaseInsensitive) &&
            (found == nullptr || line.compare(*found, Qt::CaseInsensitive) < 0))
            found = &line;
    }
    return found;
}

// A given region is copied unchanged; only a null pointer falls back to the rectangle passed in.
AlprCRegionOfInterest PROIToROI(PAlprCRegionOfInterest AROI, int x, int y, int width, int height)
{
    return AROI != nullptr ? static_cast<AlprCRegionOfInterest>(*AROI)
                           : AlprCRegionOfInterest{x, y, width, height};
}

} // namespace

TOpenALPR::TOpenALPR() = default;

TOpenALPR::~TOpenALPR()
{
    // The engine is cleaned up before its library is freed, since openalpr_cleanup points into
    // that library.
    if (FOpenALPRInstance != nullptr)
        openalpr_cleanup(FOpenALPRInstance);
    FreeOpenAlprLib();
    // FDetectionMask goes last, after the engine that pointed into it.
}

QString TOpenALPR::LibraryName()
{
#if defined(_WIN32)
    return QStringLiteral("openalpr.dll");
#elif defined(__APPLE__)
    return QStringLiteral("libopenalpr.2.dylib");
#else
    return QStringLiteral("libopenalpr.so.2");
#endif
}

bool TOpenALPR::InitOpenAlprLib()
{
    // A library already bound is kept with its symbols; no second load happens.
    if (FLibOpenALPR != nullptr)
        return true;
    FLibOpenALPR = rtl::loader::loadLibrary(LibraryName());
    if (FLibOpenALPR == nullptr)
        return false;

    bool complete = true;
    // Each lookup is stored even when null; one miss clears complete, but the remaining names are
    // still looked up.
    auto bind = [this, &complete](auto &entry, const char *name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
            rtl::loader::findSymbol(FLibOpenALPR, name));
        complete = complete && entry != nullptr;
    };
    bind(openalpr_init, "openalpr_init");
    bind(openalpr_is_loaded, "openalpr_is_loaded");
    bind(openalpr_set_country, "openalpr_set_country");
    bind(openalpr_set_prewarp, "openalpr_set_prewarp");
    bind(openalpr_set_mask, "openalpr_set_mask");
    bind(openalpr_set_detect_region, "openalpr_set_detect_region");
    bind(openalpr_set_topn, "openalpr_set_topn");
    bind(openalpr_set_default_region, "openalpr_set_default_region");
    bind(openalpr_recognize_rawimage, "openalpr_recognize_rawimage");
    bind(openalpr_recognize_encodedimage, "openalpr_recognize_encodedimage");
    bind(openalpr_free_response_string, "openalpr_free_response_string");
    bind(openalpr_cleanup, "openalpr_cleanup");
    // Freeing the library on a missing symbol lets a later call try the load again from scratch.
    if (!complete)
        FreeOpenAlprLib();
    return complete;
}

void TOpenALPR::FreeOpenAlprLib()
{
    if (FLibOpenALPR == nullptr)
        return;
    rtl::loader::freeLibrary(FLibOpenALPR);
    FLibOpenALPR = nullptr;
}

bool TOpenALPR::Initialize(const QString &ACountry, const QString &AConfigFile, const QString &ARuntimeDir)
{
    if (!InitOpenAlprLib())
        throw rtl::Error(kUnableToLoad, QStringLiteral("Biblioteca del motor: %1").arg(LibraryName()));
    // A second Initialize on the same facade raises rather than starting another engine over the
    // first.
    if (FOpenALPRInstance != nullptr)
        throw rtl::Error(QStringLiteral("TOpenALPR is already initialized"));
    FOpenALPRInstance = openalpr_init(Utf8(ACountry), Utf8(AConfigFile), Utf8(ARuntimeDir));
    // When the engine cannot start, the configuration is not scanned and the instance stays null.
    if (FOpenALPRInstance == nullptr)
        return false;
    ScanEngineConfiguration(AConfigFile);
    return openalpr_is_loaded(FOpenALPRInstance) != 0;
}

void TOpenALPR::ScanEngineConfiguration(const QString &AConfigFile)
{
    // Any failure ends the scan silently; a value stored before it stays.
    try {
        if (AConfigFile.isEmpty())
            return;
        QFile file(AConfigFile);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QString content = QString::fromUtf8(file.readAll());
        // A byte order mark (editors on Windows write one) is no part of the first line.
        if (content.startsWith(QChar(0xFEFF)))
            content.remove(0, 1);
        // "\r\n" is tried first, so a Windows line ending counts as one break, not two.
        const QStringList lines = content.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        if (const QString *line = firstKeyLine(lines, QStringLiteral("max_detection_input_width =")))
            MAX_DETECTION_INPUT_WIDTH = configValue(*line);
        if (const QString *line = firstKeyLine(lines, QStringLiteral("max_detection_input_height =")))
            MAX_DETECTION_INPUT_HEIGHT = configValue(*line);
    } catch (const std::exception &) {
    }
}

bool TOpenALPR::IsLoaded() const
{
    return FOpenALPRInstance != nullptr && openalpr_is_loaded(FOpenALPRInstance) != 0;
}

void TOpenALPR::SetTopN(int ATopN)
{
    if (FOpenALPRInstance != nullptr)
        openalpr_set_topn(FOpenALPRInstance, ATopN);
}

void TOpenALPR::SetDetectRegion(bool ADetectRegion)
{
    if (FOpenALPRInstance != nullptr)
        openalpr_set_detect_region(FOpenALPRInstance, ADetectRegion ? 1 : 0);
}

void TOpenALPR::SetDefaultRegion(const QString &ADefaultRegion)
{
    if (FOpenALPRInstance != nullptr)
        openalpr_set_default_region(FOpenALPRInstance, Utf8(ADefaultRegion));
}

void TOpenALPR::SetPrewarp(const QString &APrewarp)
{
    if (FOpenALPRInstance != nullptr)
        openalpr_set_prewarp(FOpenALPRInstance, Utf8(APrewarp));
}

void TOpenALPR::SetCountry(const QString &ACountry)
{
    if (FOpenALPRInstance != nullptr)
        openalpr_set_country(FOpenALPRInstance, Utf8(ACountry));
}

QString TOpenALPR::JSONBufferToString(char *AResponse) const
{
    // A null answer gives an empty text, with nothing to release.
    if (AResponse == nullptr)
        return {};
    // The text is copied before the engine releases its own buffer.
    const QByteArray copy(AResponse, static_cast<qsizetype>(std::strlen(AResponse)));
    openalpr_free_response_string(AResponse);
    return QString::fromUtf8(copy);
}

std::unique_ptr<TOpenALPRResult> TOpenALPR::RecognizeEncoded(const QByteArray &ABytes,
                                                             const AlprCRegionOfInterest &ARoi)
{
    auto result = std::make_unique<TOpenALPRResult>();
    // The engine takes a mutable pointer but only reads the bytes.
    auto *bytes = reinterpret_cast<unsigned char *>(const_cast<char *>(ABytes.constData()));
    // No instance check here: RecognizeFile, RecognizeBitmap and RecognizePicture each check
    // before calling.
    result->ParseJSON(JSONBufferToString(openalpr_recognize_encodedimage(
        FOpenALPRInstance, bytes, static_cast<long long>(ABytes.size()), ARoi)));
    return result;
}

std::unique_ptr<TOpenALPRResult> TOpenALPR::RecognizeFile(const QString &AFileName,
                                                          PAlprCRegionOfInterest AROI)
{
    if (FOpenALPRInstance == nullptr)
        return std::make_unique<TOpenALPRResult>();
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw rtl::Error(QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file.errorString()));
    // The whole file is handed over encoded; the engine decodes it.
    const QByteArray bytes = file.readAll();
    file.close();
    // Without decoding, the picture's size is unknown, so the default region is the configured
    // detection size.
    return RecognizeEncoded(bytes,
                            PROIToROI(AROI, 0, 0, MAX_DETECTION_INPUT_WIDTH, MAX_DETECTION_INPUT_HEIGHT));
}

std::unique_ptr<TOpenALPRResult> TOpenALPR::RecognizeBitmap(const QImage &ABitmap,
                                                            PAlprCRegionOfInterest AROI)
{
    if (FOpenALPRInstance == nullptr || ABitmap.isNull())
        return std::make_unique<TOpenALPRResult>();
    // The bitmap is encoded as JPEG at kJpegQuality; the default region covers the whole bitmap.
    return RecognizeEncoded(EncodeJpeg(ABitmap), PROIToROI(AROI, 0, 0, ABitmap.width(), ABitmap.height()));
}

std::unique_ptr<TOpenALPRResult> TOpenALPR::RecognizePicture(const EncodedPicture &APicture,
                                                             PAlprCRegionOfInterest AROI)
{
    // Without original bytes the bitmap path runs, with its own instance and null checks.
    if (APicture.bytes.isEmpty())
        return RecognizeBitmap(APicture.picture, AROI);
    if (FOpenALPRInstance == nullptr)
        return std::make_unique<TOpenALPRResult>();
    // The default region takes the size of the decoded picture that accompanies the bytes.
    return RecognizeEncoded(APicture.bytes,
                            PROIToROI(AROI, 0, 0, APicture.picture.width(), APicture.picture.height()));
}

std::unique_ptr<TOpenALPRResult> TOpenALPR::RecognizeBuffer(const void *ABuffer, int AImageWidth,
                                                            int AImageHeight, int ABytesPerPixel,
                                                            PAlprCRegionOfInterest AROI)
{
    auto result = std::make_unique<TOpenALPRResult>();
    if (FOpenALPRInstance == nullptr || ABuffer == nullptr)
        return result;
    auto *pixels = static_cast<unsigned char *>(const_cast<void *>(ABuffer));
    // Bytes per pixel, width and height reach the engine as given, unchecked.
    result->ParseJSON(JSONBufferToString(
        openalpr_recognize_rawimage(FOpenALPRInstance, pixels, ABytesPerPixel, AImageWidth, AImageHeight,
                                    PROIToROI(AROI, 0, 0, AImageWidth, AImageHeight))));
    return result;
}

void TOpenALPR::SetMask(const QImage &ABitmap)
{
    if (FOpenALPRInstance == nullptr)
        return;
    int bytesPerPixel = 0;
    QByteArray pixels = BitmapToPixelData(ABitmap, bytesPerPixel);
    // A null bitmap gives no bytes, leaving any earlier mask in place.
    if (pixels.isEmpty())
        return;
    // Held in a member so the pixels outlive this call while the engine works with them.
    FDetectionMask = std::move(pixels);
    openalpr_set_mask(FOpenALPRInstance, reinterpret_cast<unsigned char *>(FDetectionMask.data()),
                      bytesPerPixel, ABitmap.width(), ABitmap.height());
}

void TOpenALPR::SetMask(const QString &AFileName)
{
    if (FOpenALPRInstance == nullptr)
        return;
    SetMask(loadPictureFile(AFileName));
}

QByteArray TOpenALPR::BitmapToPixelData(const QImage &ABitmap, int &ABytesPerPixel)
{
    return PixelConversion::toPixelData(ABitmap, ABytesPerPixel);
}

QByteArray TOpenALPR::EncodeJpeg(const QImage &ABitmap)
{
    return PixelConversion::encodeJpeg(ABitmap);
}

std::unique_ptr<TOpenALPRResult> TOpenALPR::parceJSON(const QString &AJSON)
{
    // Needs no engine: any JSON text becomes a new result.
    auto result = std::make_unique<TOpenALPRResult>();
    result->ParseJSON(AJSON);
    return result;
}
