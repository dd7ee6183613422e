/*
 * The constructor loads the file through rtl::loader, keeps the loader's reason in m_error on
 * failure, and otherwise looks each symbol up by its exported name. If a lookup fails, the object
 * falls back to the state of a failed load: null handle, null pointers, error text set. isBound()
 * is the one check callers need before calling any pointer, and the destructor frees only a handle
 * that is still held.
 */
#pragma once

// The engine's C interface bound from a library file, for tests and
// benches: loaded by path (UTF-8) through the platform loader, every entry
// point bound or none, closed again when the binding goes.

#include "alpr_c.h"
#include "LibraryLoader.h"

#include <string>

// The entry points, typed from the C interface's header.
struct EngineEntryPoints {
    // Each pointer takes its type from the header's declaration, so a change of signature in
    // alpr_c.h changes the pointer's type here; all stay null until bound.
    decltype(&openalpr_init) init = nullptr;
    decltype(&openalpr_is_loaded) isLoaded = nullptr;
    decltype(&openalpr_set_country) setCountry = nullptr;
    decltype(&openalpr_set_prewarp) setPrewarp = nullptr;
    decltype(&openalpr_set_mask) setMask = nullptr;
    decltype(&openalpr_set_detect_region) setDetectRegion = nullptr;
    decltype(&openalpr_set_topn) setTopN = nullptr;
    decltype(&openalpr_set_default_region) setDefaultRegion = nullptr;
    decltype(&openalpr_recognize_rawimage) recognizeRaw = nullptr;
    decltype(&openalpr_recognize_encodedimage) recognizeEncoded = nullptr;
    decltype(&openalpr_free_response_string) freeResponse = nullptr;
    decltype(&openalpr_cleanup) cleanup = nullptr;
};

class EngineLibrary : public EngineEntryPoints
{
public:
    explicit EngineLibrary(const std::string &path)
    {
        QString reason;
        m_handle = rtl::loader::loadLibrary(QString::fromStdString(path), &reason);
        if (!m_handle) {
            m_error = "cannot load " + path + ": " + reason.toStdString();
            return;
        }
        if (!bindAll()) {
            // Resetting the base part clears the pointers bound before the missing one, so none is
            // left pointing into the library freed next.
            static_cast<EngineEntryPoints &>(*this) = EngineEntryPoints();
            rtl::loader::freeLibrary(m_handle);
            m_handle = nullptr;
        }
    }
    ~EngineLibrary()
    {
        if (m_handle)
            rtl::loader::freeLibrary(m_handle);
    }
    // Copies would share one handle and free it twice in their destructors.
    EngineLibrary(const EngineLibrary &) = delete;
    EngineLibrary &operator=(const EngineLibrary &) = delete;

    bool isBound() const { return m_handle != nullptr; }
    // Why the library is not bound; empty when it is.
    const std::string &error() const { return m_error; }

private:
    template <typename F> bool bind(F &target, const char *name)
    {
        // The cast trusts the header's signature; the loader only finds the symbol by name and
        // checks nothing about its type.
        target = reinterpret_cast<F>(rtl::loader::findSymbol(m_handle, name));
        if (!target)
            m_error = std::string("the engine library lacks ") + name;
        return target != nullptr;
    }

    bool bindAll()
    {
        // The && chain stops at the first missing symbol, so m_error names only that one and later
        // pointers are never looked up.
        return bind(init, "openalpr_init") && bind(isLoaded, "openalpr_is_loaded") &&
               bind(setCountry, "openalpr_set_country") && bind(setPrewarp, "openalpr_set_prewarp") &&
               bind(setMask, "openalpr_set_mask") && bind(setDetectRegion, "openalpr_set_detect_region") &&
               bind(setTopN, "openalpr_set_topn") && bind(setDefaultRegion, "openalpr_set_default_region") &&
               bind(recognizeRaw, "openalpr_recognize_rawimage") &&
               bind(recognizeEncoded, "openalpr_recognize_encodedimage") &&
               bind(freeResponse, "openalpr_free_response_string") && bind(cleanup, "openalpr_cleanup");
    }

    // Null both before loading and after either kind of failure.
    void *m_handle = nullptr;
    std::string m_error;
};
