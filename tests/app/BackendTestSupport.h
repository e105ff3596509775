#pragma once

#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "data/DataFolder.h"
#include "data/Preferences.h"
#include "platform/LongJobs.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

// Lets every worker finish, the long jobs' and the global pool's, and then
// runs what they posted back, so a result that the state would drop has had
// its chance to land.
inline void settle() {
    LongJobs::pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The state on the program's own language-model clients, with Ollama
// requests going to `ollama`, and an empty cloud address standing for the
// same server's /v1 instead of the vendor's endpoint. The data folder exists
// first, so that session log lines are kept.
inline AppState& makeWithRealClients(AppHarness& harness, const QUrl& ollama) {
    QDir().mkpath(DataFolder::path());
    return harness.make([&](AppEnvironment& env) {
        env.makeLLMClient = AppEnvironment::live().makeLLMClient;
        env.ollamaBaseURL = ollama;
        QUrl cloud = ollama;
        cloud.setPath(QStringLiteral("/v1"));
        env.cloudDefaultBaseURL = cloud;
    });
}

inline QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QString sessionLogText() {
    return readText(DataFolder::filePath(QStringLiteral("session.log")));
}

// The preferences file as it is on disk.
inline QString preferencesFileText() {
    auto settings = Preferences::open();
    settings->sync();
    return readText(settings->fileName());
}
