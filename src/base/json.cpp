#include "base/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quenlo::base {

namespace {

// Builds a Value straight from nlohmann's SAX events, so key order and int/real survive without
// an intermediate DOM.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    Value result;
    std::string error;

    bool null() override { return put(Value()); }
    bool boolean(bool v) override { return put(Value(v)); }
    bool number_integer(number_integer_t v) override { return put(Value(std::int64_t(v))); }
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= number_unsigned_t(std::numeric_limits<std::int64_t>::max()))
            return put(Value(std::int64_t(v)));
        return put(Value(double(v)));
    }
    bool number_float(number_float_t v, const string_t&) override { return put(Value(double(v))); }
    bool string(string_t& v) override {
        return put(Value(QString::fromUtf8(v.data(), qsizetype(v.size()))));
    }
    bool binary(binary_t&) override { return put(Value()); }

    bool start_object(std::size_t) override {
        if (!deeper()) return false;
        m_stack.push_back({Value(ValueMap()), QString()});
        return true;
    }
    bool key(string_t& k) override {
        m_stack.back().pendingKey = QString::fromUtf8(k.data(), qsizetype(k.size()));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (!deeper()) return false;
        m_stack.push_back({Value(ValueList()), QString()});
        return true;
    }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        error = ex.what();
        return false;
    }

private:
    struct Frame {
        Value container;
        QString pendingKey;
    };

    // Whether one more level of nesting is allowed; sets the error when not.
    bool deeper() {
        if (m_stack.size() < size_t(kMaxValueDepth)) return true;
        error = kValueTooDeepMessage;
        return false;
    }

    bool put(Value v) {
        if (m_stack.empty()) {
            result = std::move(v);
            return true;
        }
        Frame& top = m_stack.back();
        if (top.container.isList())
            top.container.toList().push_back(std::move(v));
        else
            top.container.toMap().insert(top.pendingKey, std::move(v));
        return true;
    }

    bool close() {
        Value done = std::move(m_stack.back().container);
        m_stack.pop_back();
        return put(std::move(done));
    }

    std::vector<Frame> m_stack;
};

bool needsEscape(unsigned c) {
    return c < 0x20 || c == '"' || c == '\\';
}

// Appends one unit that JSON requires escaped (a quote, a backslash, a control character), the
// common ones by their short names.
void writeEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
    }
}

// A string's JSON text, written straight from its UTF-16 units while they are ASCII (the common
// case: keys, names, addresses), the rest through QString's own UTF-8 conversion, which also
// decides what a lone surrogate becomes. Units that need no escape go out in runs; every byte of a
// UTF-8 sequence stands as it is.
void writeString(std::string& out, const QString& text) {
    const ushort* units = text.utf16();
    const qsizetype size = text.size();
    out.reserve(out.size() + std::size_t(size) + 2);
    out += '"';
    char run[64];
    std::size_t length = 0;
    qsizetype i = 0;
    for (; i < size && units[i] < 0x80; ++i) {
        const auto c = static_cast<unsigned char>(units[i]);
        if (needsEscape(c)) {
            out.append(run, length);
            length = 0;
            writeEscaped(out, c);
            continue;
        }
        run[length++] = char(c);
        if (length == sizeof run) {
            out.append(run, length);
            length = 0;
        }
    }
    out.append(run, length);
    if (i < size) {
        const QByteArray rest = QStringView(text).sliced(i).toUtf8();
        qsizetype from = 0;
        for (qsizetype k = 0; k < rest.size(); ++k) {
            const auto c = static_cast<unsigned char>(rest[k]);
            if (!needsEscape(c)) continue;
            out.append(rest.constData() + from, std::size_t(k - from));
            writeEscaped(out, c);
            from = k + 1;
        }
        out.append(rest.constData() + from, std::size_t(rest.size() - from));
    }
    out += '"';
}

void writeDouble(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // nlohmann prints the shortest text that reads back to the same double, keeping ".0".
    out += nlohmann::json(d).dump();
}

void write(std::string& out, const Value& v, int depth) {
    if ((v.isList() || v.isMap()) && depth >= kMaxValueDepth)
        throw std::length_error(kValueTooDeepMessage);
    switch (v.type()) {
        case Value::Type::None:
        case Value::Type::Handle:
            out += "null";
            break;
        case Value::Type::Bool:
            out += v.toBool() ? "true" : "false";
            break;
        case Value::Type::Int:
            out += std::to_string(v.toInt());
            break;
        case Value::Type::Double:
            writeDouble(out, v.toDouble());
            break;
        case Value::Type::Text:
            writeString(out, v.toText());
            break;
        case Value::Type::Bytes: {
            out += '[';
            const QByteArray& b = v.toBytes();
            for (qsizetype i = 0; i < b.size(); ++i) {
                if (i) out += ',';
                out += std::to_string(int(quint8(b[i])));
            }
            out += ']';
            break;
        }
        case Value::Type::List: {
            out += '[';
            bool first = true;
            for (const Value& item : v.toList()) {
                if (!first) out += ',';
                first = false;
                write(out, item, depth + 1);
            }
            out += ']';
            break;
        }
        case Value::Type::Map: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : v.toMap()) {
                if (!first) out += ',';
                first = false;
                writeString(out, key);
                out += ':';
                write(out, item, depth + 1);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

Value parseJson(const QByteArray& utf8) {
    // The parser takes a NUL for the end of the input, so "{}\0rest" would pass; JSON holds no
    // NUL anywhere, not even inside a string.
    if (const qsizetype nul = utf8.indexOf('\0'); nul >= 0)
        throw JsonParseError("parse error at byte " + std::to_string(nul) + ": a NUL byte");
    ValueBuilder builder;
    const bool ok = nlohmann::json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(),
                                              &builder, nlohmann::json::input_format_t::json, true);
    if (!ok) throw JsonParseError(builder.error.empty() ? "invalid JSON" : builder.error);
    return std::move(builder.result);
}

Value parseJson(const QString& text) {
    return parseJson(text.toUtf8());
}

QByteArray toJson(const Value& value) {
    std::string out;
    write(out, value, 0);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString toJsonText(const Value& value) {
    return QString::fromUtf8(toJson(value));
}

}  // namespace quenlo::base
