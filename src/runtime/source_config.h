#pragma once

// The loaded configuration: the site sources of each content kind and the colour sets of the
// document. The parser (config_document.h) builds every record; the current configuration owns
// them through shared pointers that pages, items and categories hold; afterwards only the site
// runtime writes a site's script id. UI worker only.

#include "base/value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quenlo::runtime {

struct SiteCategory;

// One site entry of a section. Sites compare by key alone: a site list holds a key once.
struct SiteSource {
    std::optional<std::int64_t> scriptId;  // set once, when the site's script has been loaded
    QString name;
    QString key;
    QString api;  // resolved script address, or an inline script text ("//bb", "//bc")
    std::int64_t type = 0;
    bool searchable = true;
    bool indexs = false;
    base::Value ext = QString();  // passed unchanged to the script's init
    // Copies of the categories of the last home load, kept for category links; null before the
    // first load (a pointer: SiteCategory is defined in site_records.h). The copies hold no site
    // pointer, since a site owning categories that own it would never be freed;
    // findSiteCategory gives each copy its site again.
    std::shared_ptr<const std::vector<SiteCategory>> homeCategories;

    bool operator==(const SiteSource& other) const { return key == other.key; }
};

using SitePtr = std::shared_ptr<SiteSource>;
using SiteList = std::vector<SitePtr>;

struct VideoSites {
    SitePtr pushAgent;  // the video site keyed "push_agent", taken out of the list; may be null
    SiteList sites;
};
struct ReadSites {
    SiteList sites;
};
struct ComicSites {
    SiteList sites;
};
struct MusicSites {
    SiteList sites;
};
struct PanSites {
    SiteList sites;
};

// One colour-set pair of the document as it came: each member a map of colour role to colour
// text, in the document's order. The theme code builds its theme pair from entry().
struct ThemeColorMaps {
    base::ValueMap light;
    base::ValueMap dark;

    // {"light": light, "dark": dark}, the form the theme pair builder reads.
    base::Value entry() const;
    bool operator==(const ThemeColorMaps&) const = default;
};
using ThemeColorSets = std::vector<ThemeColorMaps>;

struct SourceConfig {
    VideoSites video;
    ReadSites read;
    ComicSites comic;
    MusicSites music;
    ThemeColorSets colours;
    PanSites pan;
};

// The site of the list with the given key, or null.
SitePtr findSite(const SiteList& sites, const QString& key);

}  // namespace quenlo::runtime
