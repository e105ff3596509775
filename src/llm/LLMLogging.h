#pragma once

#include <QLoggingCategory>

// Diagnostics of the language-model clients: which request failed and why.
// Never carries a key, a prompt or an answer.
Q_DECLARE_LOGGING_CATEGORY(lcLLM)
