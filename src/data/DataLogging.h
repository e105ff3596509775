#pragma once

#include <QLoggingCategory>

// System-log lines of the data subsystem; never carries a secret.
Q_DECLARE_LOGGING_CATEGORY(lcData)
