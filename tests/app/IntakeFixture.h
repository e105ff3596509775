#pragma once

#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/LiveCorrection.h"
#include "support/QtPrinters.h"

#include "data/DataFolder.h"
#include "llm/DeepSeekClient.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>

// The session log's messages, without their dates.
inline QStringList logMessages() {
    QFile file(DataFolder::filePath(QStringLiteral("session.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList messages;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        messages.append(line.section(QLatin1Char(' '), 3));
    }
    return messages;
}

inline QStringList logMessagesStartingWith(const QString& tag) {
    QStringList out;
    for (const QString& message : logMessages()) {
        if (message.startsWith(tag)) {
            out.append(message);
        }
    }
    return out;
}

// A state whose language model is the real cloud client, talking to the
// chat-completions service at `url`.
inline AppState& makeWithCloudClient(AppHarness& harness, const QString& url) {
    return harness.make([url](AppEnvironment& env) {
        env.makeLLMClient = [url](const LLMClientSettings&) {
            return std::make_shared<DeepSeekClient>(QStringLiteral("sk-loopback"), url,
                                                    QStringLiteral("test-model"), false, QString());
        };
    });
}

// A state on fakes with a data folder, so session-log lines are written and
// can be read back, and helpers to seed and find transcript lines.
class IntakeFixture : public ::testing::Test {
protected:
    IntakeFixture() : state(harness.make()) {}

    void SetUp() override { ASSERT_TRUE(DataFolder::ensureExists()); }

    void TearDown() override {
        // A request still held by the scripted model would keep a pool thread
        // waiting for ever; later links of a chain may still send theirs.
        if (const TaskRef& chain = state.correction()->task()) {
            chain->cancel();
        }
        if (state.retro()->task()) {
            state.retro()->task()->cancel();
        }
        for (int round = 0; round < 5; ++round) {
            while (harness.llm->release(ScriptedLLMClient::failure())) {
            }
            waitUntil([] { return false; }, 10);
        }
    }

    // Appends a settled line dated now.
    TranscriptLine seed(const QString& text, const QStringList& uncertainWords = {},
                        const std::optional<QString>& speaker = std::nullopt) {
        TranscriptLine line{.text = text,
                            .speaker = Speaker::fromText(speaker),
                            .uncertainWords = uncertainWords,
                            .date = harness.now};
        state.session()->transcript().append(line);
        return line;
    }

    TranscriptLine seedPending(const QString& text) {
        TranscriptLine line{.text = text, .pendingCorrection = true, .date = harness.now};
        state.session()->transcript().append(line);
        return line;
    }

    // The line with that id as it is now; a failed expectation when gone.
    TranscriptLine line(const QUuid& id) const {
        const std::optional<int> index = state.session()->transcript().indexOf(id);
        EXPECT_TRUE(index.has_value()) << "line gone";
        return index ? state.session()->transcript().at(*index) : TranscriptLine{};
    }

    QStringList texts() const {
        QStringList out;
        for (const TranscriptLine& l : state.session()->transcript().lines()) {
            out.append(l.text);
        }
        return out;
    }

    // Texts the model was asked to correct, in order.
    QStringList correctionsAsked() const {
        QStringList out;
        for (const ScriptedLLMClient::Call& call : harness.llm->calls()) {
            if (call.operation == QLatin1String("correct")) {
                out.append(call.text);
            }
        }
        return out;
    }

    AppHarness harness;
    AppState& state;
};
