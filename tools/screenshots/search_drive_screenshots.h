#pragma once

#include <QDir>

// Renders the search page with results, the search page's hot words and the cloud-drive browser
// in list and grid form over sample sites into PNG files in `folder`. False when one could not be
// written.
bool renderSearchAndDriveScreens(const QDir& folder);
