#include "toolkit/icon_table.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>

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

// Each Remix Icon entry draws the glyph its name stands for: the code point remixicon.css gives
// that name, not one copied from elsewhere that the font maps to some other glyph.
TEST(IconTable, RemixEntriesDrawTheGlyphTheirNameGives) {
    QFile css(QStringLiteral(QUENLO_REMIXICON_CSS_PATH));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly)) << css.fileName().toStdString();
    const QString text = QString::fromUtf8(css.readAll());
    for (const IconTableEntry& entry : iconTable()) {
        if (entry.material) continue;
        const QString name =
            QString::fromUtf8(entry.fontName.data(), qsizetype(entry.fontName.size()));
        const QRegularExpression rule(
            QStringLiteral("\\.%1:before\\s*\\{\\s*content:\\s*\"\\\\([0-9a-fA-F]+)\"")
                .arg(QRegularExpression::escape(name)));
        const QRegularExpressionMatch match = rule.match(text);
        ASSERT_TRUE(match.hasMatch()) << name.toStdString() << " is not in remixicon.css";
        EXPECT_EQ(match.captured(1).toUInt(nullptr, 16), unsigned(entry.codePoint))
            << name.toStdString() << " U+" << std::hex << unsigned(entry.codePoint);
    }
}

}  // namespace
}  // namespace quenlo::toolkit
