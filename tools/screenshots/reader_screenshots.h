#pragma once

#include <QDir>

// Renders the novel reader in the paper and the dim grey preset (the latter with its settings
// sheet open) and the comic reader over painted pages into PNG files in `folder`. False when one
// could not be written.
bool renderReaderScreens(const QDir& folder);
