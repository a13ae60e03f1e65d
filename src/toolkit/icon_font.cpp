/*
 * Registers the two icon fonts and builds the text, fonts, buttons and labels that draw single
 * glyphs from them; it also sets the application's text font. The glyph helpers refer to a font by
 * family name, so loadIconFonts has to succeed first for the icons to show.
 */
#include "toolkit/icon_font.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace quenlo::toolkit {

namespace {
// The fonts ship under fonts/ beside the program; a developer build finds them where set-up put
// them.
bool ensureFamily(const QString& family, const QString& fileName, const char* fallbackPath) {
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return true;
    const QStringList candidates = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fonts/") + fileName),
        QString::fromUtf8(fallbackPath)};
    // addApplicationFont returns -1 for a file it cannot load, and the search then goes on to the
    // next candidate.
    for (const QString& path : candidates)
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) return true;
    return false;
}
}  // namespace

bool loadIconFonts() {
    // Both results are computed before they are combined, so a failure of the first font does not
    // keep the second from loading.
    const bool remix =
        ensureFamily(kRemixIconFamily, QStringLiteral("remixicon.ttf"), QUENLO_REMIXICON_PATH);
    const bool material =
        ensureFamily(kMaterialIconsFamily, QStringLiteral("MaterialIcons-Regular.ttf"),
                     QUENLO_MATERIAL_ICONS_PATH);
    return remix && material;
}

QString glyphText(const IconGlyph& glyph) {
    const char32_t point = glyph.codePoint;
    // A code point above 0xFFFF becomes two QChars here, as a single QChar could not hold it.
    return QString::fromUcs4(&point, 1);
}

QFont glyphFont(const IconGlyph& glyph, int pixelSize) {
    QFont font(glyph.family);
    font.setPixelSize(pixelSize);
    // Stops Qt from taking a missing glyph from some other font, which could show an unrelated
    // symbol.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QToolButton* makeGlyphButton(const IconGlyph& glyph, int pixelSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFont(glyphFont(glyph, pixelSize));
    button->setText(glyphText(glyph));
    button->setAutoRaise(true);
    return button;
}

QLabel* makeGlyphLabel(const IconGlyph& glyph, int pixelSize, QColor color, QWidget* parent) {
    auto* label = new QLabel(glyphText(glyph), parent);
    label->setFont(glyphFont(glyph, pixelSize));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(pixelSize, pixelSize);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

QStringList appFontFamilies() {
    return {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("sans-serif")};
}

void applyAppFont() {
    QFont font = QApplication::font();
    font.setFamilies(appFontFamilies());
    QApplication::setFont(font);
}

}  // namespace quenlo::toolkit
