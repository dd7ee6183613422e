// The engine's JSON answer: read into the document, and into the result
// model as the facade does. Malformed answers raise rtl::Error, nothing else.

#include "Error.h"
#include "openalpr/openalpr.h"
#include "openalpr/ResponseReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        ResponseReader::parse(bytes);
    } catch (const rtl::Error &) {
    }
    TOpenALPRResult result;
    try {
        result.ParseJSON(QString::fromUtf8(bytes));
    } catch (const rtl::Error &) {
    }
    return 0;
}
