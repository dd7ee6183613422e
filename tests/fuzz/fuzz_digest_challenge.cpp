// WWW-Authenticate values, one a line: every challenge parsed, and every
// usable digest challenge answered. An answer is refused with rtl::Error or
// holds no control byte but tab.

#include "camera/DigestAuth.h"
#include "Error.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<httpauth::AuthChallenge> challenges = httpauth::parseChallenges(bytes.split('\n'));
    const httpauth::DigestCredentials credentials{"user", "pass", "GET", "/cgi-bin/snapshot.cgi"};
    for (const httpauth::AuthChallenge &challenge : challenges) {
        const auto digest = httpauth::usableDigestChallenge(challenge);
        if (!digest)
            continue;
        try {
            const QByteArray header = httpauth::digestAuthorization(*digest, credentials, 1, "0a4f113b");
            for (const char c : header) {
                const auto u = static_cast<unsigned char>(c);
                FUZZ_CHECK(u == '\t' || (u >= 0x20 && u != 0x7F));
            }
        } catch (const rtl::Error &) {
        }
    }
    return 0;
}
