#include "openalpr/ResponseReader.h"

#include "Error.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace ResponseReader
{

namespace
{

// The operator can only try again; the details are for whoever looks into it.
const QString kInvalidResponse = QStringLiteral("El motor de reconocimiento dio una respuesta no válida. "
                                                "Vuelva a intentarlo.");

[[noreturn]] void fail(std::string_view name, const char *expected)
{
    throw rtl::Error(kInvalidResponse, QStringLiteral("Invalid engine response: member \"%1\" %2")
                                           .arg(QString::fromUtf8(name.data(), qsizetype(name.size())),
                                                QLatin1String(expected)));
}

// A decimal in JSON number syntax with "." as separator; false when the
// text is not one whole number.
bool parseDecimal(const std::string &text, double &value)
{
    const char *first = text.data();
    const char *last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    return error == std::errc() && end == last && std::isfinite(value);
}

// The engine's answer is four levels deep; far deeper nesting is no answer.
constexpr std::size_t kMaxDepth = 64;

// Builds the document from the parser's events. Only the innermost open
// container is ever appended to, so pointers along the open path stay valid.
class Builder : public nlohmann::json_sax<nlohmann::json>
{
public:
    Value root;

    bool null() override { return add(Value{}); }
    bool boolean(bool value) override
    {
        Value v;
        v.kind = Value::Kind::Boolean;
        v.text = value ? "true" : "false";
        return add(std::move(v));
    }
    bool number_integer(number_integer_t value) override { return addNumber(std::to_string(value), true); }
    bool number_unsigned(number_unsigned_t value) override { return addNumber(std::to_string(value), true); }
    bool number_float(number_float_t, const string_t &literal) override
    {
        // The lexer hands the literal with "." replaced by the C library's
        // decimal point (a comma under pt_BR); give it back as written.
        std::string text = literal;
        for (char &c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != 'e' && c != 'E')
                c = '.';
        }
        return addNumber(std::move(text), false);
    }
    bool string(string_t &value) override
    {
        Value v;
        v.kind = Value::Kind::String;
        v.text = std::move(value);
        return add(std::move(v));
    }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return open(Value::Kind::Object); }
    bool key(string_t &name) override
    {
        m_key = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override
    {
        throw rtl::Error(kInvalidResponse,
                         QStringLiteral("Invalid engine response: %1").arg(QString::fromUtf8(error.what())));
    }

private:
    std::vector<Value *> m_open;
    std::string m_key;

    bool addNumber(std::string literal, bool integral)
    {
        Value v;
        v.kind = Value::Kind::Number;
        v.text = std::move(literal);
        v.integral = integral;
        return add(std::move(v));
    }

    Value *place(Value &&value)
    {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Value &parent = *m_open.back();
        if (parent.kind == Value::Kind::Object) {
            parent.members.emplace_back(std::move(m_key), std::move(value));
            return &parent.members.back().second;
        }
        parent.items.push_back(std::move(value));
        return &parent.items.back();
    }

    bool add(Value &&value)
    {
        place(std::move(value));
        return true;
    }

    bool open(Value::Kind kind)
    {
        if (m_open.size() >= kMaxDepth)
            throw rtl::Error(
                QStringLiteral("Invalid engine response: nested deeper than %1 levels").arg(kMaxDepth));
        Value v;
        v.kind = kind;
        m_open.push_back(place(std::move(v)));
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }
};

} // namespace

Value::~Value()
{
    // Children are taken apart level by level on a heap stack, so that no
    // document, however deep, exhausts the call stack.
    std::vector<Value> pending;
    auto adopt = [&pending](Value &value) {
        for (Value &item : value.items)
            pending.push_back(std::move(item));
        for (auto &member : value.members)
            pending.push_back(std::move(member.second));
        value.items.clear();
        value.members.clear();
    };
    adopt(*this);
    while (!pending.empty()) {
        Value value = std::move(pending.back());
        pending.pop_back();
        adopt(value);
    }
}

const Value *Value::member(std::string_view name) const
{
    for (const auto &[key, value] : members) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

const Value &Value::required(std::string_view name) const
{
    if (const Value *value = member(name))
        return *value;
    fail(name, "is missing");
}

QString Value::asText(std::string_view name) const
{
    if (kind != Kind::String && kind != Kind::Number)
        fail(name, "is not a text");
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

float Value::asDecimal(std::string_view name) const
{
    double value = 0;
    if ((kind != Kind::Number && kind != Kind::String) || !parseDecimal(text, value))
        fail(name, "is not a number");
    // Converting a double beyond the float range is undefined behaviour.
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        fail(name, "is out of range");
    return static_cast<float>(value);
}

int Value::asWhole(std::string_view name) const
{
    double value = 0;
    if (kind != Kind::Number || !parseDecimal(text, value) || value != std::trunc(value) ||
        value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail(name, "is not a whole number");
    if (integral) { // exact, also beyond the 53 bits a double holds
        long long exact = 0;
        std::from_chars(text.data(), text.data() + text.size(), exact);
        return static_cast<int>(exact);
    }
    return static_cast<int>(value);
}

const std::vector<Value> &Value::asArray(std::string_view name) const
{
    if (kind != Kind::Array)
        fail(name, "is not an array");
    return items;
}

const Value &Value::asObject(std::string_view name) const
{
    if (kind != Kind::Object)
        fail(name, "holds an element that is not an object");
    return *this;
}

Value parse(const QByteArray &json)
{
    Builder builder;
    nlohmann::json::sax_parse(json.constBegin(), json.constEnd(), &builder);
    return std::move(builder.root);
}

} // namespace ResponseReader
