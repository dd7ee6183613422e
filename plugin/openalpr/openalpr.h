#pragma once

// The engine facade TOpenALPR, the only place that talks to the OpenALPR
// engine. Its callers get the result model and the picture files with it.

#include "alpr_c.h"
#include "openalpr/OpenALPRResult.h"
#include "openalpr/PictureFile.h"
#include "openalpr/PixelConversion.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

// The region of interest handed to the engine by value; null pointer = none.
struct TAlprCRegionOfInterest : AlprCRegionOfInterest {
    static TAlprCRegionOfInterest CreateROI(int Ax, int Ay, int Awidth, int Aheight)
    {
        return TAlprCRegionOfInterest{{Ax, Ay, Awidth, Aheight}};
    }
};
using PAlprCRegionOfInterest = const TAlprCRegionOfInterest *;

// Detection sizes from the engine configuration file, shared by every facade
// in the process; the default region width and height of RecognizeFile.
extern int MAX_DETECTION_INPUT_WIDTH;
extern int MAX_DETECTION_INPUT_HEIGHT;

// One engine instance, bound at run time by library name, all twelve entry
// points or none.
class TOpenALPR
{
public:
    TOpenALPR();
    ~TOpenALPR();
    TOpenALPR(const TOpenALPR &) = delete;
    TOpenALPR &operator=(const TOpenALPR &) = delete;

    // The engine library's file name, as the platform loader searches it.
    static QString LibraryName();

    // Binds the library if needed, starts the engine and scans its
    // configuration file; returns the engine's loaded state.
    bool Initialize(const QString &ACountry, const QString &AConfigFile, const QString &ARuntimeDir);
    bool IsLoaded() const;

    void SetTopN(int ATopN);
    void SetDetectRegion(bool ADetectRegion);
    void SetDefaultRegion(const QString &ADefaultRegion);
    void SetPrewarp(const QString &APrewarp);
    void SetCountry(const QString &ACountry);

    // Each recognition returns a new result; an empty one without an engine.
    std::unique_ptr<TOpenALPRResult> RecognizeFile(const QString &AFileName,
                                                   PAlprCRegionOfInterest AROI = nullptr);
    std::unique_ptr<TOpenALPRResult> RecognizeBitmap(const QImage &ABitmap,
                                                     PAlprCRegionOfInterest AROI = nullptr);
    // The picture's own bytes where it has them, else RecognizeBitmap.
    std::unique_ptr<TOpenALPRResult> RecognizePicture(const EncodedPicture &APicture,
                                                      PAlprCRegionOfInterest AROI = nullptr);
    std::unique_ptr<TOpenALPRResult> RecognizeBuffer(const void *ABuffer, int AImageWidth, int AImageHeight,
                                                     int ABytesPerPixel,
                                                     PAlprCRegionOfInterest AROI = nullptr);

    void SetMask(const QString &AFileName);
    void SetMask(const QImage &ABitmap);

    static std::unique_ptr<TOpenALPRResult> parceJSON(const QString &AJSON);

    // The pixel and JPEG forms the engine gets (PixelConversion).
    static QByteArray BitmapToPixelData(const QImage &ABitmap, int &ABytesPerPixel);
    static QByteArray EncodeJpeg(const QImage &ABitmap);
    static constexpr int JpegQuality = PixelConversion::kJpegQuality;

protected:
    void *FOpenALPRInstance = nullptr;
    void *FLibOpenALPR = nullptr;
    QByteArray FDetectionMask;

private:
    bool InitOpenAlprLib();
    void FreeOpenAlprLib();
    QString JSONBufferToString(char *AResponse) const;
    void ScanEngineConfiguration(const QString &AConfigFile);
    std::unique_ptr<TOpenALPRResult> RecognizeEncoded(const QByteArray &ABytes,
                                                      const AlprCRegionOfInterest &ARoi);

    decltype(&::openalpr_init) openalpr_init = nullptr;
    decltype(&::openalpr_is_loaded) openalpr_is_loaded = nullptr;
    decltype(&::openalpr_set_country) openalpr_set_country = nullptr;
    decltype(&::openalpr_set_prewarp) openalpr_set_prewarp = nullptr;
    decltype(&::openalpr_set_mask) openalpr_set_mask = nullptr;
    decltype(&::openalpr_set_detect_region) openalpr_set_detect_region = nullptr;
    decltype(&::openalpr_set_topn) openalpr_set_topn = nullptr;
    decltype(&::openalpr_set_default_region) openalpr_set_default_region = nullptr;
    decltype(&::openalpr_recognize_rawimage) openalpr_recognize_rawimage = nullptr;
    decltype(&::openalpr_recognize_encodedimage) openalpr_recognize_encodedimage = nullptr;
    decltype(&::openalpr_free_response_string) openalpr_free_response_string = nullptr;
    decltype(&::openalpr_cleanup) openalpr_cleanup = nullptr;
};
