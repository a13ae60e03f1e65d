/*
 * Hashes a subtitle look over the same fields that its equality compares, colours reduced to their
 * 32-bit RGBA values, so equal looks hash alike.
 */
#include "app/value_records.h"

#include <QHash>

namespace quenlo::app {

std::size_t qHash(const SubtitleViewConfig& c, std::size_t seed) {
    return qHashMulti(seed, c.visible, c.textColor.rgba(), c.backgroundColor.rgba(), c.fontSize,
                      c.fontWeight, c.letterSpacing, c.wordSpacing, c.lineHeight, int(c.alignment),
                      c.paddingLeft, c.paddingTop, c.paddingRight, c.paddingBottom);
}

}  // namespace quenlo::app
