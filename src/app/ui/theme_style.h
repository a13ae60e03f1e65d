#pragma once

#include "app/ui/theme.h"

#include <QPalette>
#include <QString>

namespace quenlo::app {

// The theme's colour roles as a widget palette: window and base from background and surface,
// text from their "on" colours, highlight from primary, and so on. A theme with a background
// picture gets a transparent window so the picture shows through the pages.
QPalette paletteOf(const AppTheme& theme);

// The application style sheet of a theme: rounded Material-like buttons, inputs, scroll bars and
// the top bar (object name "topBar") in the scheme's colours.
QString styleSheetOf(const AppTheme& theme);

// Applies palette, style sheet and the app fonts to the whole application.
void applyThemeToApplication(const AppTheme& theme);

}  // namespace quenlo::app
