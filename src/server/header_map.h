#pragma once

#include "base/value.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quenlo::server {

// ASCII letters compare without case; every other code unit must match exactly.
bool equalsIgnoreAsciiCase(QStringView a, QStringView b);

// none for none, "" for an empty list, the value for one, else the values joined by ",".
std::optional<QString> joinHeaderValues(const QStringList* values);

// The one-text-per-name view of a HeaderMap; names are looked up without letter case.
class SingleValues {
public:
    std::optional<QString> value(QStringView name) const;
    bool contains(QStringView name) const { return value(name).has_value(); }
    const std::vector<std::pair<QString, QString>>& entries() const { return m_entries; }

private:
    friend class HeaderMap;
    std::vector<std::pair<QString, QString>> m_entries;
};

// Message headers: name -> list of texts. Immutable and cheap to copy (shared data). Lookups
// ignore the letter case of names; a name keeps the spelling it was given with. Entries with an
// empty list are dropped; of names that differ only in case the later entry wins (in the place of
// the first). Building refuses (InvalidArgumentError "headers") a name that is not an HTTP token
// or a value holding CR, LF or NUL, so no message can carry a header that splits a response.
// Used on one thread at a time.
class HeaderMap {
public:
    using Entry = std::pair<QString, QStringList>;

    // The shared empty map.
    HeaderMap();
    explicit HeaderMap(std::vector<Entry> entries);

    // The shared map holding only content-length ["0"].
    static const HeaderMap& defaultHeaders();

    const QStringList* find(QStringView name) const;
    bool contains(QStringView name) const { return find(name) != nullptr; }
    // findHeader: the joined values of name, or none.
    std::optional<QString> joined(QStringView name) const { return joinHeaderValues(find(name)); }
    bool isEmpty() const { return m_data->entries.empty(); }
    qsizetype size() const { return qsizetype(m_data->entries.size()); }
    const std::vector<Entry>& entries() const { return m_data->entries; }
    auto begin() const { return m_data->entries.begin(); }
    auto end() const { return m_data->entries.end(); }

    // Built on first use and kept.
    const SingleValues& singleValues() const;

    // Whether both are the very same map (not merely equal).
    bool isSameAs(const HeaderMap& other) const { return m_data == other.m_data; }

private:
    struct Data {
        std::vector<Entry> entries;
        mutable std::unique_ptr<SingleValues> single;
    };
    explicit HeaderMap(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}
    std::shared_ptr<const Data> m_data;
};

// Loosely typed headers: each value a text or a list of texts (as a script or a caller gives
// them). A HeaderMap is used as it is.
class HeaderInput {
public:
    HeaderInput() = default;
    HeaderInput(HeaderMap map) : m_map(std::move(map)) {}
    HeaderInput(base::ValueMap loose) : m_loose(std::move(loose)) {}
    HeaderInput(std::initializer_list<base::ValueMap::Entry> loose) : m_loose(loose) {}

    // expandHeaderValues: none for no headers or an empty map; fails on a value that is neither
    // text nor a list of texts with "Expected String or List<String>, got: `v`.".
    std::optional<std::vector<HeaderMap::Entry>> expand() const;
    const std::optional<HeaderMap>& map() const { return m_map; }
    const std::optional<base::ValueMap>& loose() const { return m_loose; }

private:
    std::optional<HeaderMap> m_map;
    std::optional<base::ValueMap> m_loose;
};

// expandHeaderValue: a text becomes a one-item list, a list of texts stays.
QStringList expandHeaderValue(const base::Value& value);

// A header map from loosely typed script data: a list becomes the texts of its items, any other
// value its text.
HeaderMap headersFromLooseValues(const base::ValueMap& values);

// updateHeaders: headers with each change set (a none value removes the name), rebuilt as a
// HeaderMap so that a change under another letter case replaces the old entry.
HeaderMap updateHeaders(const HeaderMap& headers, const base::ValueMap& changes);

}  // namespace quenlo::server
