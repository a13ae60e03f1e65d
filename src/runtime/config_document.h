#pragma once

// The configuration document: a JSON text that lists the site sources of each content kind and
// optional colour sets, turned into a SourceConfig. UI worker only.

#include "runtime/settings_access.h"
#include "runtime/source_config.h"
#include "script/request_wrapper.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace quenlo::runtime {

// A document that cannot be a configuration: not JSON, not an object, a bad section, site,
// "hlsAds" entry or "color" element. what() names the fault in UTF-8.
class ConfigDocumentError : public std::runtime_error {
public:
    explicit ConfigDocumentError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The site keys left out of search, per section (the settings "vsf", "rsf", "csf", "msf"). The
// pan section has none.
struct SearchExclusions {
    QStringList video;
    QStringList read;
    QStringList comic;
    QStringList music;
};

// Parses a whole document; "api" addresses are resolved against `baseAddress`. One bad site fails
// the whole document (ConfigDocumentError, or base::JsonParseError for a text that is not JSON):
// never a partial configuration; an "hlsAds" pattern that does not compile is such a bad part.
// A "color" element without both colour maps is logged at error level and skipped. Time linear
// in the number of sites.
SourceConfig parseConfigDocument(const QString& text, const QString& baseAddress,
                                 const SearchExclusions& exclusions);

// What became of a configuration load, so that the caller can tell the user.
enum class ConfigOutcome {
    Loaded,          // the document was parsed
    NoAddress,       // the address setting is empty
    AddressRefused,  // the address is not of a kind the loaders admit
    NotLoaded,       // the loader gave no text (it logged why)
    Malformed,       // the text is not a configuration document
};

struct ConfigParseResult {
    ConfigOutcome outcome = ConfigOutcome::Loaded;
    // The configuration: none for NoAddress and AddressRefused, the empty configuration for
    // NotLoaded and Malformed.
    std::optional<SourceConfig> config;
    // What went wrong; empty when Loaded.
    QString problem;
    // The address that was read (with its credentials: never for the log as it is).
    QString address;
};

// A configuration or script address as the log may show it (the script layer masks the addresses
// of the scripts it loads the same way).
using script::maskedSourceAddressForLog;

// The address and loading edge of the configuration: the stored address (with its built-in
// default), the test that admits an address, and the loader that fetches its text ("" on any
// failure). The loaders fill it in.
// A loaded configuration text; when it is empty, `failure` says why when the loader knows.
struct ConfigText {
    QString text;
    QString failure;
};

struct ConfigDocumentSource {
    std::function<QCoro::Task<QString>()> readConfigAddress;
    std::function<bool(const QString&)> isAdmittedAddress;
    std::function<QCoro::Task<ConfigText>(QString)> loadConfigText;
};

// Reads the address, loads and parses the document with the stored search exclusions. Never
// fails: every problem is logged at warning level, with the address masked, and reported in the
// result. `settings` must
// outlive the call.
QCoro::Task<ConfigParseResult> parseSourceConfig(ConfigDocumentSource source,
                                                 SettingsAccess& settings);

// The four exclusion lists as stored; a stored value that is not a JSON array counts as empty
// (logged). Fails as the settings fail.
QCoro::Task<SearchExclusions> readSearchExclusions(SettingsAccess& settings);

}  // namespace quenlo::runtime
