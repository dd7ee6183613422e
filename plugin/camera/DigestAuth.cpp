/*
 * Parses WWW-Authenticate header values into scheme-and-parameter challenges, picks a digest
 * challenge this client can answer, and builds Authorization header values for the digest and
 * basic schemes. ChallengeParser walks one header value with a single cursor and appends each
 * challenge to a list shared across all values passed to parseChallenges. usableDigestChallenge
 * reduces one parsed challenge to a DigestChallenge. digestAuthorization then hashes the
 * credentials against it through hexHash and quotes every echoed value with quotedString. A
 * control character in the user name, realm, nonce or opaque makes digestAuthorization throw
 * rather than return a header.
 */
#include "camera/DigestAuth.h"

#include "Error.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <utility>

namespace httpauth
{

namespace
{

// The tchar set of HTTP tokens is letters, digits and fifteen punctuation marks; a space, '=',
// ',', '"' or '/' ends a token.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

// Covers the token68 body only; parseInto reads the trailing '=' padding separately after this
// run.
bool isToken68Char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
}

// Reads one WWW-Authenticate header value (RFC 7235 section 4.1):
//   challenge = auth-scheme [ 1*SP ( token68 / #auth-param ) ]
//   auth-param = token BWS "=" BWS ( token / quoted-string )
// Challenges and their parameters share the comma as separator, so a new
// challenge is recognised by a token that is not followed by "=".
class ChallengeParser
{
public:
    // Holds a reference to the text, not a copy, so the parser must not outlive it;
    // parseChallenges uses each parser within a single expression.
    explicit ChallengeParser(const QByteArray &text) : s(text) {}

    // A malformed part returns early: challenges already appended stay, and the rest of this value
    // is dropped. For example, 'Basic realm="x", Digest nonce="n"' gives Basic with its realm.
    // readParams stops at 'Digest' because no '=' follows it, and the next pass reads Digest.
    void parseInto(QList<AuthChallenge> &out)
    {
        for (;;) {
            skipSeparators();
            if (atEnd())
                return;
            AuthChallenge challenge;
            // An empty scheme means the cursor is on a byte no token can start with, so nothing
            // more of this value can be read.
            challenge.scheme = readToken();
            if (challenge.scheme.isEmpty())
                return;
            skipSpaces();
            // A bare scheme, such as 'Negotiate' followed by a comma or the end, is kept with
            // neither token68 nor parameters.
            if (atEnd() || atSeparator()) {
                out.append(challenge);
                continue;
            }
            if (paramFollows()) {
                if (!readParams(challenge))
                    return;
            } else {
                // Token68 form: for 'Negotiate YII=' this reads 'YII' and then the '=' padding.
                // Anything other than spaces before the next separator makes the rest of the value
                // malformed.
                const qsizetype start = p;
                while (!atEnd() && isToken68Char(peek()))
                    ++p;
                if (p == start)
                    return;
                while (!atEnd() && peek() == '=')
                    ++p;
                challenge.token68 = s.mid(start, p - start);
                skipSpaces();
                if (!atEnd() && !atSeparator())
                    return;
            }
            out.append(challenge);
        }
    }

private:
    bool atEnd() const { return p >= s.size(); }
    char peek() const { return s.at(p); }
    // Callers test atEnd first, because peek at the end position would index past the text.
    bool atSeparator() const { return peek() == ',' || peek() == '\r' || peek() == '\n'; }

    void skipSpaces()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t'))
            ++p;
    }

    // Commas between list elements; line breaks too, where several header
    // lines were joined into one value.
    void skipSeparators()
    {
        while (!atEnd() &&
               (peek() == ' ' || peek() == '\t' || peek() == ',' || peek() == '\r' || peek() == '\n'))
            ++p;
    }

    QByteArray readToken()
    {
        const qsizetype start = p;
        while (!atEnd() && isTokenChar(peek()))
            ++p;
        return s.mid(start, p - start);
    }

    // True when the text ahead is "name = value" rather than a token68 (which
    // may end in "=" padding) or the scheme of the next challenge.
    bool paramFollows()
    {
        // Looks ahead and restores the cursor on every path. 'a==' is token68 padding and 'x= ,'
        // has nothing after the '=', so both give false; 'realm="x"' gives true.
        const qsizetype saved = p;
        bool result = false;
        if (!readToken().isEmpty()) {
            skipSpaces();
            if (!atEnd() && peek() == '=') {
                ++p;
                skipSpaces();
                result = !atEnd() && peek() != '=' && !atSeparator();
            }
        }
        p = saved;
        return result;
    }

    bool readQuoted(QByteArray &value)
    {
        // Precondition: the cursor is on the opening quote. A backslash is dropped and the byte
        // after it is kept as is, even a quote.
        ++p; // opening quote
        while (!atEnd()) {
            const char c = s.at(p++);
            if (c == '"')
                return true;
            if (c == '\\') {
                if (atEnd())
                    return false;
                value.append(s.at(p++));
            } else {
                value.append(c);
            }
        }
        // Also reached when a backslash is the last byte. An empty quoted value leaves value null,
        // which AuthChallenge::param turns into an empty array.
        return false; // unterminated
    }

    bool readParams(AuthChallenge &challenge)
    {
        // Names are lower-cased. Duplicate names are all kept in order, and param returns the
        // first of them. Any malformed pair returns false, which also drops the challenge being
        // read.
        for (;;) {
            const QByteArray name = readToken().toLower();
            skipSpaces();
            if (name.isEmpty() || atEnd() || peek() != '=')
                return false;
            ++p;
            skipSpaces();
            QByteArray value;
            if (!atEnd() && peek() == '"') {
                if (!readQuoted(value))
                    return false;
            } else {
                value = readToken();
                if (value.isEmpty())
                    return false;
            }
            challenge.params.append({name, value});
            skipSpaces();
            if (atEnd())
                return true;
            if (!atSeparator())
                return false;
            skipSeparators();
            // The cursor is left on the next challenge's scheme for parseInto's next pass.
            if (atEnd() || !paramFollows())
                return true; // the next challenge, if any, starts here
        }
    }

    const QByteArray &s;
    qsizetype p = 0;
};

QByteArray hexHash(DigestAlgorithm algorithm, const QByteArray &data)
{
    // SHA-256 serves both SHA-256 variants and MD5 serves the rest. The hex output is 64
    // characters for SHA-256 and 32 for MD5, always lower case.
    const bool sha256 = algorithm == DigestAlgorithm::SHA256 || algorithm == DigestAlgorithm::SHA256Sess;
    return QCryptographicHash::hash(data, sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Md5)
        .toHex();
}

bool isSession(DigestAlgorithm algorithm)
{
    return algorithm == DigestAlgorithm::MD5Sess || algorithm == DigestAlgorithm::SHA256Sess;
}

QByteArray nonceCountText(quint32 nonceCount)
{
    // Eight lower-case hex digits, zero-padded: a count of 1 gives 00000001 and 255 gives
    // 000000ff.
    return QByteArray::number(nonceCount, 16).rightJustified(8, '0');
}

bool hasControlCharacters(const QByteArray &text)
{
    // Flags bytes below 0x20 other than tab, and DEL. Bytes 0x80 and above pass, so UTF-8 names
    // are accepted.
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return true;
    }
    return false;
}

} // namespace

bool AuthChallenge::isScheme(const char *name) const
{
    return scheme.compare(name, Qt::CaseInsensitive) == 0;
}

QByteArray AuthChallenge::param(const QByteArray &name) const
{
    // A quoted empty value such as realm="" is stored null by readQuoted. Returning it as an empty
    // non-null array keeps hasParam true for parameters that are present.
    for (const auto &[key, value] : params) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    }
    return {};
}

bool AuthChallenge::hasParam(const QByteArray &name) const
{
    return !param(name).isNull();
}

QList<AuthChallenge> parseChallenges(const QList<QByteArray> &headerValues)
{
    QList<AuthChallenge> challenges;
    // Challenges from several header values land in one list in order; a malformed value loses
    // only its own remainder.
    for (const QByteArray &value : headerValues)
        ChallengeParser(value).parseInto(challenges);
    return challenges;
}

std::optional<DigestAlgorithm> digestAlgorithm(const AuthChallenge &challenge)
{
    // Upper-casing makes 'md5-sess' match. An absent parameter and an empty value both count as
    // MD5.
    const QByteArray name = challenge.param("algorithm").toUpper();
    if (name.isEmpty() || name == "MD5")
        return DigestAlgorithm::MD5;
    if (name == "MD5-SESS")
        return DigestAlgorithm::MD5Sess;
    if (name == "SHA-256")
        return DigestAlgorithm::SHA256;
    if (name == "SHA-256-SESS")
        return DigestAlgorithm::SHA256Sess;
    return std::nullopt;
}

// Uses the RFC spelling with lower-case '-sess' for the echoed algorithm. The final return is
// reached only for a value outside the enumerators.
QByteArray digestAlgorithmName(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::MD5:
        return "MD5";
    case DigestAlgorithm::MD5Sess:
        return "MD5-sess";
    case DigestAlgorithm::SHA256:
        return "SHA-256";
    case DigestAlgorithm::SHA256Sess:
        return "SHA-256-sess";
    }
    return {};
}

std::optional<DigestChallenge> usableDigestChallenge(const AuthChallenge &challenge)
{
    // Without a nonce there is nothing to hash against, so the challenge is skipped whatever else
    // it offers.
    if (!challenge.isScheme("Digest") || !challenge.hasParam("nonce"))
        return std::nullopt;
    const auto algorithm = digestAlgorithm(challenge);
    if (!algorithm)
        return std::nullopt;

    DigestChallenge digest;
    digest.algorithm = *algorithm;
    digest.algorithmGiven = challenge.hasParam("algorithm");
    digest.realm = challenge.param("realm");
    // An absent realm is hashed and echoed as an empty one.
    if (digest.realm.isNull())
        digest.realm = "";
    digest.nonce = challenge.param("nonce");
    // hasOpaque alone decides whether opaque is echoed, so opaque="" comes back as an empty quoted
    // value.
    digest.hasOpaque = challenge.hasParam("opaque");
    digest.opaque = challenge.param("opaque");
    // stale and userhash are true only for the value 'true' in any letter case; absent or any
    // other value is false.
    digest.stale = challenge.param("stale").compare("true", Qt::CaseInsensitive) == 0;
    digest.userHash = challenge.param("userhash").compare("true", Qt::CaseInsensitive) == 0;

    if (challenge.hasParam("qop")) {
        // qop is a comma list inside one quoted value, such as "auth, auth-int", so it is split
        // here and each item trimmed.
        const QList<QByteArray> offered = challenge.param("qop").split(',');
        for (const QByteArray &qop : offered) {
            if (qop.trimmed().compare("auth", Qt::CaseInsensitive) == 0)
                digest.qopAuth = true;
        }
        if (!digest.qopAuth)
            return std::nullopt; // only auth-int (or nothing known) offered
    }
    return digest;
}

std::optional<DigestChallenge> firstUsableDigestChallenge(const QList<AuthChallenge> &challenges)
{
    for (const auto &challenge : challenges) {
        if (auto digest = usableDigestChallenge(challenge))
            return digest;
    }
    return std::nullopt;
}

QByteArray digestResponse(const DigestChallenge &challenge, const DigestCredentials &credentials,
                          quint32 nonceCount, const QByteArray &cnonce)
{
    // HA1 = H(user:realm:password), re-hashed for -sess as H(HA1:nonce:cnonce), and HA2 =
    // H(method:uri). With qop auth the result is H(HA1:nonce:nc:cnonce:auth:HA2), otherwise
    // H(HA1:nonce:HA2). Each step hashes the previous hex text, not raw bytes.
    const DigestAlgorithm algorithm = challenge.algorithm;
    QByteArray ha1 =
        hexHash(algorithm, credentials.username + ':' + challenge.realm + ':' + credentials.password);
    if (isSession(algorithm))
        ha1 = hexHash(algorithm, ha1 + ':' + challenge.nonce + ':' + cnonce);
    const QByteArray ha2 = hexHash(algorithm, credentials.method + ':' + credentials.uri);
    if (challenge.qopAuth) {
        return hexHash(algorithm, ha1 + ':' + challenge.nonce + ':' + nonceCountText(nonceCount) + ':' +
                                      cnonce + ":auth:" + ha2);
    }
    return hexHash(algorithm, ha1 + ':' + challenge.nonce + ':' + ha2);
}

QByteArray digestAuthorization(const DigestChallenge &challenge, const DigestCredentials &credentials,
                               quint32 nonceCount, const QByteArray &cnonce)
{
    // Checked before anything is built, so a bad user name gives the configuration advice instead
    // of a header.
    if (hasControlCharacters(credentials.username))
        throw rtl::Error(QStringLiteral("El usuario de la cámara tiene caracteres no válidos. Corríjalo en "
                                        "Configuración (F12)."),
                         QStringLiteral("El usuario contiene caracteres de control y no se puede enviar."));
    // The challenge's values are echoed into the header: a control byte there
    // (a bare CR ends a header line for some servers) is refused, not sent.
    const std::pair<const char *, const QByteArray &> echoed[] = {
        {"realm", challenge.realm}, {"nonce", challenge.nonce}, {"opaque", challenge.opaque}};
    for (const auto &[name, value] : echoed) {
        if (hasControlCharacters(value))
            throw rtl::Error(QStringLiteral("La cámara envió una petición de contraseña no válida y no se le "
                                            "respondió. Compruebe que la dirección sea la de la cámara."),
                             QStringLiteral("El desafío digest de la cámara se rechazó: su %1 contiene "
                                            "caracteres de control.")
                                 .arg(QLatin1String(name)));
    }

    // With userhash the name sent is the hex H(user:realm) under the challenge's algorithm,
    // matched by the userhash=true added at the end.
    const QByteArray username =
        challenge.userHash ? hexHash(challenge.algorithm, credentials.username + ':' + challenge.realm)
                           : credentials.username;
    QByteArray header = "Digest username=" + quotedString(username);
    header += ", realm=" + quotedString(challenge.realm);
    header += ", nonce=" + quotedString(challenge.nonce);
    header += ", uri=" + quotedString(credentials.uri);
    // Left out when the server named no algorithm and MD5 was assumed.
    if (challenge.algorithmGiven)
        header += ", algorithm=" + digestAlgorithmName(challenge.algorithm);
    header += ", response=" + quotedString(digestResponse(challenge, credentials, nonceCount, cnonce));
    if (challenge.qopAuth)
        header += ", qop=auth, nc=" + nonceCountText(nonceCount);
    // The session algorithms need the client nonce even in the qop-less form.
    if (challenge.qopAuth || isSession(challenge.algorithm))
        header += ", cnonce=" + quotedString(cnonce);
    if (challenge.hasOpaque)
        header += ", opaque=" + quotedString(challenge.opaque);
    if (challenge.userHash)
        header += ", userhash=true";
    return header;
}

QByteArray basicAuthorization(const QByteArray &username, const QByteArray &password)
{
    // The user and password bytes are joined by one colon and base64-encoded; user a and password
    // b give "Basic YTpi".
    const QByteArray credentials = username + ':' + password;
    return "Basic " + credentials.toBase64();
}

QByteArray newClientNonce()
{
    quint32 words[4];
    // Four 32-bit words make 16 random bytes, which become 32 hex characters.
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

QByteArray quotedString(const QByteArray &text)
{
    // Only '"' and '\' get a preceding backslash. Other bytes, control characters included, pass
    // unchanged, which is why digestAuthorization rejects those first.
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
    return out;
}

} // namespace httpauth
