#pragma once

#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "data/DataFolder.h"

#include <QFile>

#include <gtest/gtest.h>

// A state on fakes that records with the remote engine (the fake factory
// makes a FakeEngine) from one known microphone, with a data folder for the
// session log.
class SessionTest : public ::testing::Test {
protected:
    static inline const AudioInputDevice usbMic{.id = 7, .uid = QStringLiteral("usb-mic"),
                                                .name = QStringLiteral("USB Mic")};

    AppState& make(const std::function<void(AppEnvironment&)>& adjust = {}) {
        harness.captures->devices = {usbMic};
        AppState& made = harness.make(adjust);
        EXPECT_TRUE(DataFolder::ensureExists());
        made.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
        return made;
    }

    AppState& state() { return harness.state(); }
    CaptureLedger& ledger() { return *harness.captures->ledger; }

    // Starts and waits until the start has done all it does.
    void startAndWait() { ASSERT_TRUE(waitFor(state().start())); }

    void startSession(const AudioSource& source) {
        state().session()->assignSource(source, AppStateTestAccess::key());
        startAndWait();
        ASSERT_EQ(state().session()->phase(), AppState::Phase::Running) << state().session()->phaseMessage().toStdString();
    }

    static QString sessionLog() {
        QFile file(DataFolder::filePath(QStringLiteral("session.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Lets posted work run for a while (for things that must not happen).
    static void settle(int ms) { waitUntil([] { return false; }, ms); }

    AppHarness harness;
};
