#include "base/value.h"

namespace quenlo::base {

namespace {
// Below this many entries a linear scan beats hashing the key.
constexpr qsizetype kIndexThreshold = 16;
}  // namespace

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    reserve(qsizetype(entries.size()));
    for (const auto& [key, value] : entries) insert(key, value);
}

ValueMap::ValueMap(const ValueMap& other) : m_entries(other.m_entries) {
    if (other.m_index) m_index = std::make_unique<QHash<QString, qsizetype>>(*other.m_index);
}

ValueMap::ValueMap(ValueMap&& other) noexcept = default;

ValueMap& ValueMap::operator=(const ValueMap& other) {
    if (this != &other) {
        ValueMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ValueMap& ValueMap::operator=(ValueMap&& other) noexcept = default;
ValueMap::~ValueMap() = default;

qsizetype ValueMap::indexOf(const QString& key) const {
    if (m_index) return m_index->value(key, -1);
    for (qsizetype i = 0; i < size(); ++i)
        if (m_entries[size_t(i)].first == key) return i;
    return -1;
}

void ValueMap::rebuildIndex() {
    if (size() < kIndexThreshold) {
        m_index.reset();
        return;
    }
    if (!m_index) m_index = std::make_unique<QHash<QString, qsizetype>>();
    m_index->clear();
    m_index->reserve(size());
    for (qsizetype i = 0; i < size(); ++i) m_index->insert(m_entries[size_t(i)].first, i);
}

const Value* ValueMap::find(const QString& key) const {
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &m_entries[size_t(i)].second;
}

Value* ValueMap::find(const QString& key) {
    const qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &m_entries[size_t(i)].second;
}

const Value& ValueMap::at(const QString& key) const {
    const Value* v = find(key);
    return v ? *v : Value::none();
}

Value& ValueMap::operator[](const QString& key) {
    if (Value* v = find(key)) return *v;
    insert(key, Value());
    return m_entries.back().second;
}

void ValueMap::insert(const QString& key, Value value) {
    if (Value* v = find(key)) {
        *v = std::move(value);
        return;
    }
    m_entries.emplace_back(key, std::move(value));
    if (m_index)
        m_index->insert(key, size() - 1);
    else if (size() >= kIndexThreshold)
        rebuildIndex();
}

bool ValueMap::remove(const QString& key) {
    const qsizetype i = indexOf(key);
    if (i < 0) return false;
    m_entries.erase(m_entries.begin() + i);
    if (m_index) rebuildIndex();
    return true;
}

void ValueMap::clear() {
    m_entries.clear();
    m_index.reset();
}

bool ValueMap::operator==(const ValueMap& other) const { return m_entries == other.m_entries; }

double Value::numberOr(double fallback) const {
    if (isDouble()) return toDouble();
    if (isInt()) return double(toInt());
    return fallback;
}

const Value& Value::operator[](const QString& key) const {
    return isMap() ? toMap().at(key) : none();
}

bool Value::operator==(const Value& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
    case Type::None: return true;
    case Type::Bool: return toBool() == other.toBool();
    case Type::Int: return toInt() == other.toInt();
    case Type::Double: return toDouble() == other.toDouble();
    case Type::Text: return toText() == other.toText();
    case Type::Bytes: return toBytes() == other.toBytes();
    case Type::List: return toList() == other.toList();
    case Type::Map: return toMap() == other.toMap();
    case Type::Handle: return toHandle() == other.toHandle();
    }
    return false;
}

bool Value::holdsContainer() const {
    if (const auto* list = std::get_if<Boxed<ValueList>>(&m_data)) return list->holds();
    if (const auto* map = std::get_if<Boxed<ValueMap>>(&m_data)) return map->holds();
    return false;
}

namespace {

// Moves the nested containers among values into pending, leaving none in their place.
template <class Range, class Pick>
void takeNested(Range& values, Pick pick, std::vector<Value>& pending) {
    for (auto& entry : values) {
        Value& value = pick(entry);
        if (value.holdsContainer()) pending.push_back(std::exchange(value, Value()));
    }
}

Value& itself(Value& value) {
    return value;
}
Value& entryValue(ValueMap::Entry& entry) {
    return entry.second;
}

template <class Container, class Pick>
void dismantle(Container& top, Pick pick) {
    bool nested = false;
    for (auto& entry : top) nested = nested || pick(entry).holdsContainer();
    if (!nested) return;  // the common case: nothing to flatten, nothing allocated
    std::vector<Value> pending;
    takeNested(top, pick, pending);
    while (!pending.empty()) {
        Value value = std::move(pending.back());
        pending.pop_back();
        if (value.isList())
            takeNested(value.toList(), itself, pending);
        else
            takeNested(value.toMap(), entryValue, pending);
        // value now holds no container, so destroying it here goes one level deep.
    }
}

}  // namespace

void detail::dismantleNested(ValueList& list) {
    dismantle(list, itself);
}
void detail::dismantleNested(ValueMap& map) {
    dismantle(map, entryValue);
}

const Value& Value::none() {
    static const Value kNone;
    return kNone;
}

}  // namespace quenlo::base
