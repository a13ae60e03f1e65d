/*
 * Builds, searches and changes header lists whose names compare without ASCII case. Loosely typed
 * input is first turned into entries of a name and its texts, and the HeaderMap constructor then
 * checks, merges and freezes them, so changes go through a rebuild. Copies of a map share one data
 * block, including the joined view that is cached in it.
 */
#include "server/header_map.h"

#include "platform/http_connection.h"
#include "server/server_error.h"

#include <unordered_map>

namespace quenlo::server {

namespace {

// Throws on the first bad name or value, so a map under construction is abandoned as a whole.
void checkHeader(const QString& name, const QStringList& values) {
    if (name.isEmpty() || !std::all_of(name.begin(), name.end(), platform::isHttpTokenChar))
        throw InvalidArgumentError(QStringLiteral("headers"),
                                   QStringLiteral("Invalid header field name"), name);
    for (const QString& v : values)
        for (QChar c : v)
            if (c == u'\r' || c == u'\n' || c == u'\0')
                throw InvalidArgumentError(
                    QStringLiteral("headers"),
                    QStringLiteral("Invalid header field value of \"%1\"").arg(name), v);
}

}  // namespace

bool equalsIgnoreAsciiCase(QStringView a, QStringView b) {
    return platform::HeaderNameEqual()(a, b);
}

std::optional<QString> joinHeaderValues(const QStringList* values) {
    if (!values) return std::nullopt;
    if (values->size() == 1) return values->front();
    return values->join(u',');
}

std::optional<QString> SingleValues::value(QStringView name) const {
    for (const auto& [n, v] : m_entries)
        if (equalsIgnoreAsciiCase(n, name)) return v;
    return std::nullopt;
}

// Default-made maps point at one static block, so they cost no allocation and isSameAs holds
// between them.
HeaderMap::HeaderMap() {
    static const std::shared_ptr<const Data> empty = std::make_shared<Data>();
    m_data = empty;
}

// Merges entries in order: A: 1, B: 2, a: 3 becomes a: 3, B: 2, the later spelling and values
// taking the first one's place.
HeaderMap::HeaderMap(std::vector<Entry> entries) {
    auto data = std::make_shared<Data>();
    auto& out = data->entries;
    // Small maps (nearly all) are searched in place; past kLinearUpTo names a hash keyed by views
    // of the names in `out` keeps building linear in the number of entries. Names are tokens once
    // checked, so ASCII folding is the whole of their case.
    constexpr size_t kLinearUpTo = 16;
    // Keys view the characters of names in `out`. They survive growth of that vector, because a
    // moved QString keeps its character buffer.
    std::unordered_map<QStringView, size_t, platform::HeaderNameHash, platform::HeaderNameEqual>
        places;
    bool indexed = false;
    for (auto& entry : entries) {
        auto& [name, values] = entry;
        // Skipped before the check and the lookup, so an empty list neither fails on a bad name
        // nor removes an earlier entry of that name.
        if (values.isEmpty()) continue;
        checkHeader(name, values);
        std::optional<size_t> at;
        if (!indexed) {
            for (size_t i = 0; i < out.size() && !at; ++i)
                if (equalsIgnoreAsciiCase(out[i].first, name)) at = i;
        } else if (const auto it = places.find(name); it != places.end()) {
            at = it->second;
            places.erase(it);  // its key views the name that is replaced below
        }
        if (at) {
            out[*at] = {std::move(name), std::move(values)};
            if (indexed) places.emplace(out[*at].first, *at);
            continue;
        }
        out.emplace_back(std::move(name), std::move(values));
        if (indexed) {
            places.emplace(out.back().first, out.size() - 1);
        } else if (out.size() > kLinearUpTo) {
            // Reached when the 17th distinct name is added; all names so far are indexed at once.
            for (size_t i = 0; i < out.size(); ++i) places.emplace(out[i].first, i);
            indexed = true;
        }
    }
    // Falls back to the shared empty block when each entry was dropped.
    if (out.empty())
        *this = HeaderMap();
    else
        m_data = std::move(data);
}

const HeaderMap& HeaderMap::defaultHeaders() {
    static const HeaderMap headers({{QStringLiteral("content-length"), {QStringLiteral("0")}}});
    return headers;
}

// The result points into the shared data and stays valid while some map holds that data.
const QStringList* HeaderMap::find(QStringView name) const {
    for (const auto& [n, values] : m_data->entries)
        if (equalsIgnoreAsciiCase(n, name)) return &values;
    return nullptr;
}

// The view is stored in the shared data, so copies of this map reuse it. It is complete before it
// is stored, so an exception midway leaves no partial view.
const SingleValues& HeaderMap::singleValues() const {
    if (!m_data->single) {
        auto single = std::make_unique<SingleValues>();
        for (const auto& [n, values] : m_data->entries)
            single->m_entries.emplace_back(n, *joinHeaderValues(&values));
        m_data->single = std::move(single);
    }
    return *m_data->single;
}

QStringList expandHeaderValue(const base::Value& value) {
    if (value.isText()) return {value.toText()};
    if (value.isList()) {
        QStringList out;
        for (const base::Value& item : value.toList()) {
            if (!item.isText()) {
                // Clearing makes the size test below fail: a text followed by a number leaves 0
                // items against 2, and the value is refused. An empty list passes as 0 against 0,
                // and the HeaderMap constructor later drops it.
                out.clear();
                break;
            }
            out << item.toText();
        }
        if (out.size() == qsizetype(value.toList().size())) return out;
    }
    throw InvalidArgumentError(
        {}, QStringLiteral("Expected String or List<String>, got: `%1`.").arg(valueText(value)));
}

// Names and characters are not checked here for loose headers; that happens when a HeaderMap is
// built from the entries.
std::optional<std::vector<HeaderMap::Entry>> HeaderInput::expand() const {
    if (m_map) {
        if (m_map->isEmpty()) return std::nullopt;
        return m_map->entries();
    }
    if (!m_loose || m_loose->empty()) return std::nullopt;
    std::vector<HeaderMap::Entry> out;
    for (const auto& [name, value] : *m_loose) out.emplace_back(name, expandHeaderValue(value));
    return out;
}

// Unlike expandHeaderValue, this refuses no type: items that are not texts are converted by
// valueText.
HeaderMap headersFromLooseValues(const base::ValueMap& values) {
    std::vector<HeaderMap::Entry> out;
    for (const auto& [name, value] : values) {
        QStringList texts;
        if (value.isList())
            for (const base::Value& item : value.toList()) texts << valueText(item);
        else
            texts << valueText(value);
        out.emplace_back(name, texts);
    }
    return HeaderMap(std::move(out));
}

// Without changes the result shares the data of the input. A changed name moves to the end: Host,
// Accept with a change to host gives Accept, host.
HeaderMap updateHeaders(const HeaderMap& headers, const base::ValueMap& changes) {
    if (changes.empty()) return headers;
    std::vector<HeaderMap::Entry> out = headers.entries();
    for (const auto& change : changes) {
        const auto& [name, value] = change;
        std::erase_if(out, [&](const HeaderMap::Entry& e) {
            return equalsIgnoreAsciiCase(e.first, change.first);
        });
        // An empty list also removes the name, since the constructor drops the entry added here.
        if (!value.isNone()) out.emplace_back(name, expandHeaderValue(value));
    }
    return HeaderMap(std::move(out));
}

}  // namespace quenlo::server
