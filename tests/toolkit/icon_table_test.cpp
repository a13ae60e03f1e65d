#include "toolkit/icon_table.h"

#include <QFontDatabase>
#include <QRawFont>

#include <gtest/gtest.h>

namespace quenlo::toolkit {
namespace {

// Every role is drawn by a glyph the shipped font really has (no tofu, no other font's glyph).
TEST(IconTable, EveryRoleHasAGlyphOfItsFont) {
    ASSERT_TRUE(loadIconFonts());
    for (std::size_t i = 0; i < iconTable().size(); ++i) {
        const IconTableEntry& entry = iconTable()[i];
        EXPECT_EQ(std::size_t(entry.role), i) << "entries follow the order of IconRole";
        const IconGlyph glyph = iconFor(entry.role);
        const QRawFont font = QRawFont::fromFont(glyphFont(glyph, 24));
        ASSERT_TRUE(font.isValid()) << glyph.family.toStdString();
        EXPECT_EQ(font.familyName().toLower(), glyph.family.toLower());
        EXPECT_TRUE(font.supportsCharacter(glyph.codePoint))
            << std::string(entry.fontName) << " U+" << std::hex << unsigned(glyph.codePoint);
    }
}

}  // namespace
}  // namespace quenlo::toolkit
