#pragma once

#include "app/ViewParts.h"
#include "ui/panel/PanelController.h"

class ShellPort;

// What a panel window hands its panel: the parts the panel shows, and the
// program's restart and quit, which go through `shell` (or, with none, the
// application). The shell outlives every panel.
PanelController::Parts panelPartsOf(const ViewParts& parts, ShellPort* shell);
