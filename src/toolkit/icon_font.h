#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QToolButton>

namespace quenlo::toolkit {

// The family names Qt reports for the two icon fonts.
inline const QString kRemixIconFamily = QStringLiteral("remixicon");
inline const QString kMaterialIconsFamily = QStringLiteral("Material Icons");

// One glyph of an icon font.
struct IconGlyph {
    char32_t codePoint = 0;
    QString family = kRemixIconFamily;
    bool operator==(const IconGlyph&) const = default;
};

// Registers the icon fonts with the application (once; later calls only report). Returns whether
// both families are available afterwards. UI thread, after the QGuiApplication exists.
bool loadIconFonts();

// The glyph's text and a font of the glyph's family at `pixelSize`.
QString glyphText(const IconGlyph& glyph);
QFont glyphFont(const IconGlyph& glyph, int pixelSize);
// A label that shows the glyph at `pixelSize` in `color` (the palette's text colour if invalid).
QLabel* makeGlyphLabel(const IconGlyph& glyph, int pixelSize, QColor color = {},
                       QWidget* parent = nullptr);

// A flat tool button that shows the glyph at `pixelSize`.
QToolButton* makeGlyphButton(const IconGlyph& glyph, int pixelSize, QWidget* parent = nullptr);

// The app's text families, in fallback order; Chinese text takes the Simplified Chinese forms.
QStringList appFontFamilies();
// Sets the application's default font to those families, keeping its size.
void applyAppFont();

}  // namespace quenlo::toolkit
