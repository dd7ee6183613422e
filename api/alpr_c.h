#pragma once

// The OpenALPR engine's C interface, as the engine library exports it. The
// facade binds these names at run time; the built-in engine and the test
// double implement them.
//
// Threads (the built-in engine): instances share nothing, so a thread per
// instance runs in parallel. An instance may also be shared: its calls
// (recognition and setters) then take turns, one at a time, so they are
// safe but not parallel; decoding encoded bytes happens before the turn.
// openalpr_cleanup must not overlap any other call on its instance.

#if defined(_WIN32)
#define ALPR_C_EXPORT __declspec(dllexport)
#else
#define ALPR_C_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct AlprCRegionOfInterest {
    int x;
    int y;
    int width;
    int height;
};

// country: a country code ("br") or a comma-separated list of them ("br,ar",
// blanks around codes ignored): plates are read with the formats of every
// listed country, and a result's region names the format it fits. An empty
// or null configFile or runtimeDir means the openalpr.conf or runtime_data
// beside the engine library. An unknown country, here, leaves the instance
// not loaded (openalpr_is_loaded 0) until a known one is set.
ALPR_C_EXPORT void *openalpr_init(const char *country, const char *configFile, const char *runtimeDir);
ALPR_C_EXPORT int openalpr_is_loaded(void *instance);
// The same list as openalpr_init. A list with an unknown or empty code is
// refused as a whole: the countries in force stay, the instance stays
// loaded and reads as before. The built-in engine keeps the reason (see
// Engine::error()) and prints nothing.
ALPR_C_EXPORT void openalpr_set_country(void *instance, const char *country);
// A fixed camera's view straightened before detection:
// "planar,w,h,rotationx,rotationy,rotationz,stretchX,dist,panX,panY" (w x h:
// the picture size the values were set for, scaled to each picture's own;
// rotations in degrees about x, y, z; stretchX the horizontal stretch; dist
// the viewing distance in pixels, above 0; panX, panY a shift). Results'
// coordinates stay in the picture as given. Empty or null turns it off. A
// malformed string is refused and the prewarp in force stays, as with
// openalpr_set_country.
ALPR_C_EXPORT void openalpr_set_prewarp(void *instance, const char *prewarp_config);
ALPR_C_EXPORT void openalpr_set_mask(void *instance, unsigned char *pixelData, int bytesPerPixel,
                                     int imgWidth, int imgHeight);
// Kept for compatibility and has no effect in the built-in engine: every
// result names its region (the country format it fits) either way.
ALPR_C_EXPORT void openalpr_set_detect_region(void *instance, int detectRegion);
ALPR_C_EXPORT void openalpr_set_topn(void *instance, int topN);
ALPR_C_EXPORT void openalpr_set_default_region(void *instance, const char *region);
// Raw pixels: bytesPerPixel 1 (grey), 3 (blue, green, red) or 4 (and alpha),
// rows without padding, shown as they are.
ALPR_C_EXPORT char *openalpr_recognize_rawimage(void *instance, unsigned char *pixelData, int bytesPerPixel,
                                                int imgWidth, int imgHeight,
                                                struct AlprCRegionOfInterest roi);
// JPEG, PNG or BMP bytes. A JPEG's EXIF orientation is applied, as image
// decoders do: the region, img_width, img_height and the plates'
// coordinates are in the upright picture's pixels. Large pictures are read
// reduced (see engine/PictureDecoder.h), still answered in their own
// pixels; a header claiming more than 250 megapixels gives no results.
ALPR_C_EXPORT char *openalpr_recognize_encodedimage(void *instance, unsigned char *bytes, long long length,
                                                    struct AlprCRegionOfInterest roi);
ALPR_C_EXPORT void openalpr_free_response_string(char *response);
ALPR_C_EXPORT void openalpr_cleanup(void *instance);

#ifdef __cplusplus
}
#endif
