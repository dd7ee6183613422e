#pragma once

// The engine facade TOpenALPR, the only place that talks to the OpenALPR
// engine, and the result model its recognitions return.

#include "alpr_c.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <array>
#include <memory>
#include <vector>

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

// Decodes a picture file (BMP, JPEG, PNG, GIF, ...); raises rtl::Error naming
// the file and the reason when it cannot be read or decoded.
QImage loadPictureFile(const QString &AFileName);

// A picture with the encoded bytes it was decoded from, where the engine can
// read those bytes as they are: a JPEG or PNG picture with no orientation to
// apply. Reading them spares the picture a second JPEG encoding and what
// that loses of small characters; without them the bitmap is encoded.
struct EncodedPicture {
    QImage picture;
    QByteArray bytes; // empty: the engine gets the bitmap

    static EncodedPicture fromBytes(QImage picture, QByteArray bytes);
};

// loadPictureFile, keeping the file's bytes where the engine can read them.
EncodedPicture loadEncodedPictureFile(const QString &AFileName);

// Four corner points in picture pixels, in the engine's order.
using TPlateCoordinates = std::array<QPoint, 4>;

class TOpenALPRPlateCandidate
{
public:
    TOpenALPRPlateCandidate(QString APlate, float AConfidence, bool AMatchesTemplate)
        : FPlate(std::move(APlate)), FConfidence(AConfidence), FMatchesTemplate(AMatchesTemplate)
    {
    }

    const QString &Plate() const { return FPlate; }
    float Confidence() const { return FConfidence; }
    bool MatchesTemplate() const { return FMatchesTemplate; }

private:
    QString FPlate;
    float FConfidence;
    bool FMatchesTemplate;
};

class TOpenALPRPlate
{
public:
    QString Plate;
    float Confidence = 0;
    bool MatchesTemplate = false;
    int PlateIndex = 0;
    QString Region;
    float RegionConfidence = 0;
    float ProcessingTimeMs = 0;
    TPlateCoordinates Coordinates{};

    void AddCandidate(const QString &APlate, float AConfidence, bool AMatchesTemplate);
    const std::vector<std::unique_ptr<TOpenALPRPlateCandidate>> &Candidates() const { return FCandidates; }

private:
    std::vector<std::unique_ptr<TOpenALPRPlateCandidate>> FCandidates;
};

// One recognition's answer: the plates in the engine's order.
class TOpenALPRResult
{
public:
    float ProcessingTimeMs() const { return FProcessingTimeMs; }
    const std::vector<std::unique_ptr<TOpenALPRPlate>> &Plates() const { return FPlates; }

    // Reads an engine response and appends its plates. Empty text or a
    // response that is not "alpr_results" leaves the result as it was;
    // malformed content raises rtl::Error naming the member.
    void ParseJSON(const QString &AJSON);

private:
    float FProcessingTimeMs = 0;
    std::vector<std::unique_ptr<TOpenALPRPlate>> FPlates;
};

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

    // Rows from the top, width x bytes-per-pixel bytes each, pixels in blue,
    // green, red (, fourth) order; raises "Unsupported bitmap format".
    static QByteArray BitmapToPixelData(const QImage &ABitmap, int &ABytesPerPixel);

    // The JPEG bytes handed to the engine for a bitmap.
    static QByteArray EncodeJpeg(const QImage &ABitmap);
    static constexpr int JpegQuality = 95;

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
