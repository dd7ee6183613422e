#pragma once

// Reader of the engine's JSON response into a small document that keeps each
// number's literal text, so that a member read as text gets the number as the
// engine wrote it (12.50 stays "12.50"), and decimals are read with "."
// whatever the user's locale.

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ResponseReader
{

class Value
{
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    Kind kind = Kind::Null;
    std::string text;      // a string's UTF-8 value, a number's literal, "true"/"false"
    bool integral = false; // a number written without fraction or exponent
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    Value() = default;
    Value(const Value &) = default;
    Value(Value &&) noexcept = default;
    Value &operator=(const Value &) = default;
    Value &operator=(Value &&) noexcept = default;
    // Frees nested values without recursion.
    ~Value();

    bool isObject() const { return kind == Kind::Object; }

    // The member of that name (exact letter case), or null.
    const Value *member(std::string_view name) const;

    // Readers by the kind a member must hold; each raises rtl::Error naming
    // the member when the value does not fit.
    const Value &required(std::string_view name) const;
    QString asText(std::string_view name) const;
    float asDecimal(std::string_view name) const;
    int asWhole(std::string_view name) const;
    const std::vector<Value> &asArray(std::string_view name) const;
    const Value &asObject(std::string_view name) const;
};

// Parses a JSON text; raises rtl::Error for text that is not valid JSON.
Value parse(const QByteArray &json);

} // namespace ResponseReader
