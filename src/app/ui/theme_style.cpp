/*
 * Turns one AppTheme into a Qt palette and a style sheet and installs both on the application.
 * Both builders only read the theme, taking colours from its scheme by role. Both honour
 * transparentBackground: the palette clears its window colour and the style sheet clears the top
 * bar. The palette is filled from a table of role pairs and then refined by later writes, so the
 * order of those writes matters.
 */
#include "app/ui/theme_style.h"

#include "toolkit/css_color.h"
#include "toolkit/icon_font.h"

#include <QApplication>

namespace quenlo::app {

using toolkit::cssColor;

namespace {

// Which role fills each palette role; one table read by one loop.
struct PaletteRole {
    QPalette::ColorRole palette;
    ColorRole scheme;
};
// A palette role without a row keeps the colour of a default-constructed QPalette. One scheme role
// may fill several rows, as Primary does for ButtonText, Highlight and Link.
constexpr PaletteRole kPaletteRoles[] = {
    {QPalette::Window, ColorRole::Background},
    {QPalette::WindowText, ColorRole::OnBackground},
    {QPalette::Base, ColorRole::Surface},
    {QPalette::AlternateBase, ColorRole::SurfaceVariant},
    {QPalette::Text, ColorRole::OnSurface},
    {QPalette::PlaceholderText, ColorRole::OnSurfaceVariant},
    {QPalette::Button, ColorRole::SecondaryContainer},
    {QPalette::ButtonText, ColorRole::Primary},
    {QPalette::BrightText, ColorRole::Error},
    {QPalette::Highlight, ColorRole::Primary},
    {QPalette::HighlightedText, ColorRole::OnPrimary},
    {QPalette::ToolTipBase, ColorRole::InverseSurface},
    {QPalette::ToolTipText, ColorRole::OnInverseSurface},
    {QPalette::Link, ColorRole::Primary},
    {QPalette::LinkVisited, ColorRole::Tertiary},
    {QPalette::Light, ColorRole::SurfaceVariant},
    {QPalette::Midlight, ColorRole::OutlineVariant},
    {QPalette::Mid, ColorRole::Outline},
    {QPalette::Dark, ColorRole::OnSurfaceVariant},
    {QPalette::Shadow, ColorRole::Shadow},
};

}  // namespace

QPalette paletteOf(const AppTheme& theme) {
    QPalette palette;
    // QPalette::All writes the active, inactive and disabled groups alike, so the overrides below
    // must follow this loop or it would undo them.
    for (const PaletteRole& r : kPaletteRoles)
        palette.setColor(QPalette::All, r.palette, theme.scheme.color(r.scheme));
    if (theme.transparentBackground)
        palette.setColor(QPalette::All, QPalette::Window, Qt::transparent);
    // Disabled text is OnSurface at 38 % opacity, an alpha of about 97 out of 255.
    QColor disabled = theme.scheme.color(ColorRole::OnSurface);
    disabled.setAlphaF(0.38f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

QString styleSheetOf(const AppTheme& theme) {
    const ColorScheme& s = theme.scheme;
    const QColor barBackground =
        theme.transparentBackground ? QColor(Qt::transparent) : s.color(ColorRole::Surface);
    const QColor barForeground =
        theme.topBarForeground.value_or(s.color(ColorRole::OnSurfaceVariant));
    // The arguments fill %1 to %9 in order, so a colour inserted midway renumbers the rest. %3
    // occurs twice: it outlines the inputs and fills the scroll handle.
    return QStringLiteral(
               "QPushButton { border: none; border-radius: 18px; padding: 8px 16px; "
               "background: transparent; color: %1; }\n"
               "QPushButton:hover { background: %2; }\n"
               "QLineEdit, QTextEdit, QPlainTextEdit { border: 1px solid %3; border-radius: 4px; "
               "padding: 6px; background: %4; color: %5; selection-background-color: %1; }\n"
               "QScrollBar:vertical { width: 6px; background: transparent; }\n"
               "QScrollBar::handle:vertical { background: %3; border-radius: 3px; min-height: "
               "24px; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n"
               "QToolTip { background: %6; color: %7; border: none; }\n"
               "#topBar { background: %8; color: %9; }\n")
        .arg(cssColor(s.color(ColorRole::Primary)),
             cssColor(s.color(ColorRole::SecondaryContainer)),
             cssColor(s.color(ColorRole::Outline)), cssColor(s.color(ColorRole::Surface)),
             cssColor(s.color(ColorRole::OnSurface)), cssColor(s.color(ColorRole::InverseSurface)),
             cssColor(s.color(ColorRole::OnInverseSurface)), cssColor(barBackground),
             cssColor(barForeground));
}

void applyThemeToApplication(const AppTheme& theme) {
    toolkit::applyAppFont();
    QApplication::setPalette(paletteOf(theme));
    // qApp is dereferenced here, so the QApplication object must exist before this call.
    qApp->setStyleSheet(styleSheetOf(theme));
}

}  // namespace quenlo::app
