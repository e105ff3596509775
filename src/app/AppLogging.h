#pragma once

#include <QLoggingCategory>

// Debug output of the application state that does not belong in the
// session log (it reaches the journal or stderr).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
