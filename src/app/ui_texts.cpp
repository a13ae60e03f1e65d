/*
 * Serves UI texts by key from a constant array, through a hash built on first use. Loading a
 * locale registers the table under the names that match it and then makes the locale's name the
 * default. Each lookup derives candidate names from that default and returns the caller's own text
 * if no registered one matches or the key is absent. The registered names and the default locale
 * are shared by all callers under one mutex, while the table never changes once built and is read
 * without it.
 */
#include "app/ui_texts.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <array>
#include <atomic>

namespace quenlo::app {

namespace {

struct Entry {
    const char16_t* key;
    const char16_t* before;
    const char16_t* after;  // null for a constant entry
};

// The key's spelling becomes its lookup string. The null third field marks a constant entry, and
// lookupUiText tests that pointer to decide whether an argument is inserted.
#define QUENLO_UI_TEXT_ENTRY(key, text) {u"" #key, u"" text, nullptr},
#define QUENLO_UI_TEXT_ENTRY1(key, before, after) {u"" #key, u"" before, u"" after},
constexpr Entry kEntries[] = {QUENLO_UI_TEXTS(QUENLO_UI_TEXT_ENTRY, QUENLO_UI_TEXT_ENTRY1)};
#undef QUENLO_UI_TEXT_ENTRY
#undef QUENLO_UI_TEXT_ENTRY1
// Adding or removing a text stops the build until this count is changed too.
static_assert(std::size(kEntries) == 120);

const QString kTableName = QStringLiteral("zh");
const QString kFallbackName = QStringLiteral("fallback");

const QHash<QString, const Entry*>& table() {
    // Built once, on the first call, even with several threads calling. The values point into
    // kEntries, which lives as long as the program.
    static const QHash<QString, const Entry*> map = [] {
        QHash<QString, const Entry*> m;
        for (const Entry& e : kEntries) m.insert(QString::fromUtf16(e.key), &e);
        return m;
    }();
    return map;
}

// The process's message registry: the locale names registered so far and the default locale.
struct Registry {
    QMutex mutex;
    QSet<QString> registered;                         // guarded by mutex
    QString defaultLocale = QStringLiteral("en_US");  // guarded by mutex
    // Atomic because it is read and written outside the mutex.
    std::atomic<bool> loaded{false};
};

Registry& registry() {
    static Registry r;
    return r;
}

const UiTexts kTexts;

// The names tried for a locale name, in order.
QStringList candidateNames(const QString& name) {
    // "zh_CN" gives zh_CN, zh_CN, zh, fallback; the repeat is harmless because callers stop at the
    // first match.
    return {name, canonicalLocaleName(name), name.left(2).toLower(), kFallbackName};
}

// Languages whose old codes the toolkit replaces before comparing.
QString replaceDeprecatedLanguage(const QString& code) {
    static const QHash<QString, QString> kReplaced = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return kReplaced.value(code, code);
}

QString localeName(const UiLocale& locale) {
    if (locale.regionCode.isEmpty()) return locale.languageCode;
    return locale.languageCode + QLatin1Char('_') + locale.regionCode;
}

}  // namespace

QString canonicalLocaleName(const QString& name) {
    if (name == QLatin1String("C")) return QStringLiteral("en_ISO");
    // The size test comes first so that name[2] exists. A rest of four or more characters keeps
    // its case: "zh-Hans" becomes "zh_Hans", while "zh" and "yue_HK" come back unchanged.
    if (name.size() >= 5 && (name[2] == QLatin1Char('-') || name[2] == QLatin1Char('_'))) {
        const QString rest = name.mid(3);
        return name.left(2) + QLatin1Char('_') + (rest.size() < 4 ? rest.toUpper() : rest);
    }
    return name;
}

bool hasUiTextTable(const QString& localeName) {
    return localeName == kTableName;
}

// Stops at the first candidate that has a table: "zh_CN" registers "zh", while "en_US" finds none
// and returns false.
bool registerUiTextTables(const QString& name) {
    // The loader registry has one entry, the "zh" table, whose load completes at once.
    for (const QString& candidate : candidateNames(name)) {
        if (!hasUiTextTable(candidate)) continue;
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        r.registered.insert(candidate);
        r.registered.insert(canonicalLocaleName(candidate));
        return true;
    }
    return false;
}

QString lookupUiText(const QString& defaultText, const QString& key, const QStringList& arguments) {
    bool found = false;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        // Registration alone is not enough: with "zh" registered but "en_US" as default, no
        // candidate matches and the default text is returned.
        for (const QString& candidate : candidateNames(r.defaultLocale))
            if (r.registered.contains(candidate) && hasUiTextTable(candidate)) {
                found = true;
                break;
            }
    }
    if (!found) return defaultText;
    const Entry* entry = table().value(key);
    if (!entry) return defaultText;
    QString text = QString::fromUtf16(entry->before);
    // A missing argument counts as an empty string, and arguments after the first are ignored.
    if (entry->after) text += arguments.value(0) + QString::fromUtf16(entry->after);
    return text;
}

bool UiTextsDelegate::isSupported(const UiLocale& locale) {
    return replaceDeprecatedLanguage(locale.languageCode) == kTableName;
}

const UiTexts& UiTextsDelegate::loadUiTexts(const UiLocale& locale) {
    const QString name = canonicalLocaleName(localeName(locale));
    // Must run before the lock below is taken, since it locks the same non-recursive mutex. Its
    // result is not needed: without a table, lookups return their default texts.
    registerUiTextTables(name);
    Registry& r = registry();
    {
        QMutexLocker lock(&r.mutex);
        r.defaultLocale = name;
    }
    r.loaded = true;
    return kTexts;
}

const UiTexts& currentUiTexts() {
    // Checked only in builds with assertions enabled; in others the object is returned even before
    // loading.
    Q_ASSERT_X(registry().loaded, "currentUiTexts", "UI texts read before they were loaded");
    return kTexts;
}

QString defaultUiLocaleName() {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.defaultLocale;
}

QStringList uiTextKeys() {
    QStringList keys;
    // Walks the array rather than the hash, whose order is unspecified.
    for (const Entry& e : kEntries) keys << QString::fromUtf16(e.key);
    return keys;
}

}  // namespace quenlo::app
