#pragma once

#include <QColor>
#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>

namespace quenlo::app {

// The hash of a record that is identified by two texts: the hash of their plain concatenation
// (no separator, so "ab"+"c" and "a"+"bc" collide; equality still tells them apart). Records
// that serve as keys (items, categories, episodes, history records) hash through this so that
// equal records always hash alike.
inline std::size_t identityHash(const QString& first, const QString& second) {
    return qHash(first + second);
}

// One entry of a play list: a video episode or a book chapter. Identified by its list name and
// its index in the list as parsed; name and address take no part in equality.
struct VodEpisode {
    QString flag;  // name of its play list
    int index = 0;
    QString name;
    QString url;

    bool operator==(const VodEpisode& other) const {
        return flag == other.flag && index == other.index;
    }
};

inline std::size_t qHash(const VodEpisode& e, std::size_t = 0) {
    return identityHash(e.flag, QString::number(e.index));
}

// The look of the subtitle text inside the player's video view. Compares and hashes by every
// field.
struct SubtitleViewConfig {
    bool visible = true;
    QColor textColor = QColor::fromRgba(0xFFFFFFFFu);
    QColor backgroundColor = QColor::fromRgba(0xAA000000u);
    double fontSize = 32.0;
    int fontWeight = 400;
    double letterSpacing = 0.0;
    double wordSpacing = 0.0;
    double lineHeight = 1.4;  // times the font size
    Qt::Alignment alignment = Qt::AlignHCenter;
    double paddingLeft = 16.0;
    double paddingTop = 0.0;
    double paddingRight = 16.0;
    double paddingBottom = 24.0;

    bool operator==(const SubtitleViewConfig&) const = default;
};

std::size_t qHash(const SubtitleViewConfig& config, std::size_t seed = 0);

}  // namespace quenlo::app

template <>
struct std::hash<quenlo::app::VodEpisode> {
    std::size_t operator()(const quenlo::app::VodEpisode& e) const { return quenlo::app::qHash(e); }
};
