#pragma once

// Helpers shared by the engine facade tests: a facade that shows its fields,
// the engine double's record, and small files in a scratch folder.

#include "EngineDoubleControl.h"
#include "Error.h"
#include "openalpr/openalpr.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The facade with its handle, instance and retained mask readable.
class FacadeProbe : public TOpenALPR
{
public:
    using TOpenALPR::FDetectionMask;
    using TOpenALPR::FLibOpenALPR;
    using TOpenALPR::FOpenALPRInstance;
};

// Which engine folder the loader searches in this run of the executable.
inline QString engineVariant()
{
    return qEnvironmentVariable("ENGINE_DOUBLE_VARIANT", QStringLiteral("complete"));
}

// Detection sizes are process-wide; every test starts from the defaults.
inline void resetDetectionSizes()
{
    MAX_DETECTION_INPUT_WIDTH = 1280;
    MAX_DETECTION_INPUT_HEIGHT = 720;
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write the test file %s", qPrintable(path));
    return path;
}

// The text of the rtl::Error that body raises; empty when it raises none.
template <typename F> QString errorOf(F &&body)
{
    try {
        body();
    } catch (const rtl::Error &e) {
        return e.message();
    }
    return {};
}

// Every answer the double handed out was freed once, and nothing else was.
inline bool answersFreed()
{
    return EngineDouble::state().answers.empty() && EngineDouble::state().badFrees == 0;
}
