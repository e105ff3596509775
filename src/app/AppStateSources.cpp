#include "app/AppState.h"

QStringList AppState::hotwordList() const { return {}; }
QString AppState::sourceDisplayName() const { return {}; }
