#pragma once

#include "app/AppEnvironment.h"

#include <QDateTime>
#include <QUrl>

// The state as a benchmark builds it: the real clock, no background work
// of its own, and an Ollama address where nothing answers, so no
// measurement waits on a local model server.
inline AppEnvironment benchEnvironment() {
    AppEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    env.ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    env.startBackgroundWork = false;
    return env;
}
