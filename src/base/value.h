#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace quenlo::base {

class Value;

// A value that the script layer attaches to a `Value` (an encoded error, a remote function, a host
// object, a future). Handles are immutable once made and shared between copies, so a handle type
// must be safe to read from any thread.
class Handle {
public:
    virtual ~Handle() = default;
    // A short name of the handle's kind, for diagnostics and type checks ("error", "function",
    // ...).
    virtual QString kind() const = 0;
};
using HandlePtr = std::shared_ptr<const Handle>;

using ValueList = std::vector<Value>;

class ValueMap;

// The deepest nesting of lists and maps that a value may have where it comes in from outside (a
// document, a script's reply, a message between workers): far above any real site's data, and low
// enough that the recursive walks over values (copies, comparison, printing, writing) stay well
// inside a thread's stack. Each entry point counts the levels and refuses a deeper value with
// kValueTooDeepMessage; a value that comes in whole never exceeds the bound.
constexpr int kMaxValueDepth = 1000;
inline constexpr char kValueTooDeepMessage[] = "the value is nested too deeply";

namespace detail {
// Called as a list or map is destroyed: moves nested lists and maps out and destroys them one at a
// time, so that destroying a value never recurses as deep as the value is nested.
void dismantleNested(ValueList& list);
void dismantleNested(ValueMap& map);
}  // namespace detail

// The system's one dynamic value: none, bool, int64, double (never merged with int64), text,
// bytes, list, map with ordered text keys, and handles that the script layer adds. Copies are deep
// (handles are shared and immutable), so a Value may be handed to another thread by copy.
class Value {
public:
    enum class Type { None, Bool, Int, Double, Text, Bytes, List, Map, Handle };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : m_data(v) {}
    Value(int v) : m_data(std::int64_t(v)) {}
    Value(unsigned v) : m_data(std::int64_t(v)) {}
    Value(long v) : m_data(std::int64_t(v)) {}
    Value(long long v) : m_data(std::int64_t(v)) {}
    Value(double v) : m_data(v) {}
    Value(const QString& v) : m_data(v) {}
    Value(QString&& v) : m_data(std::move(v)) {}
    Value(const char* utf8) : m_data(QString::fromUtf8(utf8)) {}
    Value(const QByteArray& v) : m_data(v) {}
    Value(ValueList v);
    Value(ValueMap v);
    Value(HandlePtr v) : m_data(std::move(v)) {}
    // Deleted so that a pointer never silently becomes a bool.
    Value(const void*) = delete;

    Type type() const { return Type(m_data.index()); }
    bool isNone() const { return type() == Type::None; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isText() const { return type() == Type::Text; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }
    bool isHandle() const { return type() == Type::Handle; }

    // Typed reads. Each asserts the type in debug builds; use the `...Or` forms for input that may
    // be of another type.
    bool toBool() const { return std::get<bool>(m_data); }
    std::int64_t toInt() const { return std::get<std::int64_t>(m_data); }
    double toDouble() const { return std::get<double>(m_data); }
    const QString& toText() const { return std::get<QString>(m_data); }
    const QByteArray& toBytes() const { return std::get<QByteArray>(m_data); }
    const ValueList& toList() const { return *std::get<Boxed<ValueList>>(m_data); }
    ValueList& toList() { return *std::get<Boxed<ValueList>>(m_data); }
    const ValueMap& toMap() const { return *std::get<Boxed<ValueMap>>(m_data); }
    ValueMap& toMap() { return *std::get<Boxed<ValueMap>>(m_data); }
    const HandlePtr& toHandle() const { return std::get<HandlePtr>(m_data); }

    bool boolOr(bool fallback) const { return isBool() ? toBool() : fallback; }
    std::int64_t intOr(std::int64_t fallback) const { return isInt() ? toInt() : fallback; }
    // A number of either kind as double.
    double numberOr(double fallback) const;
    QString textOr(const QString& fallback) const { return isText() ? toText() : fallback; }

    // Member of a map value, or none when this is not a map or has no such key.
    const Value& operator[](const QString& key) const;
    const Value& operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }

    // Structural equality: same type and equal contents (an int is never equal to a double);
    // handles are equal when they are the same object.
    bool operator==(const Value& other) const;

    static const Value& none();

    // Whether this is a list or map that still holds its contents (a moved-from one does not).
    bool holdsContainer() const;

private:
    // Owns a T on the heap so that Value can hold lists and maps of itself; copies are deep.
    template <class T>
    class Boxed {
    public:
        explicit Boxed(T v) : m_ptr(std::make_unique<T>(std::move(v))) {}
        Boxed(const Boxed& o) : m_ptr(std::make_unique<T>(*o.m_ptr)) {}
        Boxed(Boxed&&) noexcept = default;
        // The old contents go only once the new ones are in hand: the source may lie inside them.
        Boxed& operator=(const Boxed& o) {
            if (this != &o) replace(std::make_unique<T>(*o.m_ptr));
            return *this;
        }
        Boxed& operator=(Boxed&& o) noexcept {
            if (this != &o) replace(std::move(o.m_ptr));
            return *this;
        }
        ~Boxed() {
            if (m_ptr) detail::dismantleNested(*m_ptr);
        }
        T& operator*() const { return *m_ptr; }
        // False once moved from.
        bool holds() const { return bool(m_ptr); }

    private:
        void replace(std::unique_ptr<T> fresh) {
            std::unique_ptr<T> old = std::exchange(m_ptr, std::move(fresh));
            if (old) detail::dismantleNested(*old);
        }

        std::unique_ptr<T> m_ptr;
    };

    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, Boxed<ValueList>,
                 Boxed<ValueMap>, HandlePtr>
        m_data;
};

// A map with text keys that keeps the order in which keys were first inserted. Lookups are linear
// for small maps and go through a hash index once the map grows.
class ValueMap {
public:
    using Entry = std::pair<QString, Value>;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);
    ValueMap(const ValueMap& other);
    ValueMap(ValueMap&& other) noexcept;
    ValueMap& operator=(const ValueMap& other);
    ValueMap& operator=(ValueMap&& other) noexcept;
    ~ValueMap();

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }

    // Pointer to the value under key, or null when absent. Valid until the map changes.
    const Value* find(const QString& key) const;
    Value* find(const QString& key);
    // The value under key, or a none value when absent.
    const Value& at(const QString& key) const;
    // The value under key, inserted as none at the end when absent.
    Value& operator[](const QString& key);

    // Room for n entries in all, so that filling a map of known size allocates once.
    void reserve(qsizetype n) { m_entries.reserve(size_t(n)); }
    // Sets key to value: in place when present, else appended.
    void insert(const QString& key, Value value);
    // Removes key; later entries keep their order. Returns whether it was present.
    bool remove(const QString& key);
    void clear();

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }

    bool operator==(const ValueMap& other) const;

private:
    qsizetype indexOf(const QString& key) const;
    void rebuildIndex();

    std::vector<Entry> m_entries;
    // Key -> position in m_entries; kept only once the map is large enough to need it.
    std::unique_ptr<QHash<QString, qsizetype>> m_index;
};

inline Value::Value(ValueList v) : m_data(Boxed<ValueList>(std::move(v))) {}
inline Value::Value(ValueMap v) : m_data(Boxed<ValueMap>(std::move(v))) {}

}  // namespace quenlo::base
