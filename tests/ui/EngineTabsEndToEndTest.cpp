// The two connection tests as a user runs them from the settings window:
// keys typed into the tabs, the buttons clicked, and the program's own
// clients talking to loopback servers that speak chat completions and a
// transcription endpoint, each answering once with success and once with a
// failure that the tab must show.
#include "app/BackendTestSupport.h"
#include "app/RecordingServer.h"
#include "app/WindowController.h"
#include "support/QtPrinters.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"
#include "ui/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using Tab = AppState::SettingsTab;

// The first item named `name` under `root`, depth first.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    // Accepting null lets one search feed the next: when the outer item is missing, the inner
    // search gives null too and the caller needs only one check.
    if (root == nullptr) {
        return nullptr;
    }
    // These are the visual children, the tree that Qt Quick draws, which can differ from the
    // QObject children. A child is compared before its own descendants, and the starting item
    // itself is never compared.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Both handlers record a request and answer with the status held in the fixture. A test can
// therefore click, change the status, and click again in the same window to see the other outcome.
class EngineTabsEndToEnd : public ShellFixture<> {
protected:
    void SetUp() override {
        // The pattern leaves the start of the path open, so the /v1 of the configured address is
        // accepted. The status is read at each request, not when the handler is registered.
        server.loop.server.Post(".*/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.status = chatStatus;
            res.set_content(chatStatus == 200 ? Replies::completion(QStringLiteral("我们今天测试 LiteLLM 网关。"))
                                              : std::string(R"({"error":{"message":"invalid key"}})"),
                            "application/json");
        });
        server.loop.server.Post(".*/audio/transcriptions", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            // An empty upload is not valid speech: a working endpoint says so.
            res.status = transcriptionStatus;
            // The body is the same for every status, so the different verdicts in the tab can come
            // only from the status code.
            res.set_content(R"({"error":"no file"})", "application/json");
        });
        // The server has to run before the shell is built, because the environment below takes its
        // address.
        ASSERT_TRUE(server.start());

        // The program's own language-model clients, and its windows; the
        // data folder first, so that the session log is kept.
        QDir().mkpath(DataFolder::path());
        makeWithShell({.useTray = false}, [this](AppEnvironment& env) {
            // The live factory is put in so that the test button sends a real HTTP request, which
            // the loopback server can record.
            env.makeLLMClient = AppEnvironment::live().makeLLMClient;
            env.ollamaBaseURL = server.url();
        });
    }

    // Gives null if there is no settings window or it does not become active in time, so callers
    // have to check before they use it.
    QQuickWindow* openOn(Tab tab) {
        state->windows()->openSettings(tab);
        auto* manager = dynamic_cast<SettingsWindowManager*>(state->windows()->windowManager());
        QQuickWindow* window = manager != nullptr ? manager->window() : nullptr;
        if (window != nullptr) {
            // Tall enough that the whole tab shows without scrolling.
            window->resize(840, 1150);
            // Typed keys go to the item with focus in the active window, so nothing may be typed
            // before this succeeds.
            if (!QTest::qWaitForWindowActive(window)) {
                return nullptr;
            }
        }
        return window;
    }
    // The search takes two steps because inner names repeat: cloudKey and remoteKey each hold a
    // keyField.
    QQuickItem* item(QQuickWindow* window, const QString& within, const QString& name) {
        return findItem(findItem(window->contentItem(), within), name);
    }
    void click(QQuickWindow* window, QQuickItem* target) {
        // A failed assertion leaves only this helper. The calling test goes on, and its later
        // checks then fail too.
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        // The click needs window coordinates, while the item knows its size only in its own, so
        // its centre is mapped first.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    // Keys as a keyboard sends them, one character at a time (ASCII only).
    static void typeKeys(QQuickWindow* window, const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(window, c.toLatin1());
        }
    }
    void type(QQuickWindow* window, QQuickItem* field, const QString& text) {
        // The click gives the field focus. The keys then add to whatever it already holds, so a
        // filled field has to be selected first.
        click(window, field);
        typeKeys(window, text);
    }
    // The outcome line's text once `line` shows one that starts with `start`.
    QString outcomeStartingWith(QQuickItem* line, const QString& start) {
        QQuickItem* text = findItem(line, QStringLiteral("resultText"));
        if (text == nullptr) {
            return {};
        }
        // The wait ends after 15 seconds at most and its outcome is ignored: the text is returned
        // either way, so a failing check can print what the tab really showed. Looking for the
        // start of the text also keeps an earlier outcome, still on screen, from being taken for
        // the new one.
        waitUntil([&] { return line->isVisible() && text->property("text").toString().startsWith(start); }, 15000);
        return text->property("text").toString();
    }
    // The item's line property arrives as a map, in which the tone is a word such as "success".
    QString tone(QQuickItem* line) { return line->property("line").toMap().value(QStringLiteral("tone")).toString(); }

    RecordingServer server;
    int chatStatus = 200;
    // With 422 the endpoint has understood the request and refused only its content, which the tab
    // counts as a working connection.
    int transcriptionStatus = 422;
};

TEST_F(EngineTabsEndToEnd, TheLanguageModelTestReportsSuccessAndFailureInTheTab) {
    state->backends()->setLLMBackend(AppState::LLMBackend::DeepSeek);
    // The address stops at /v1, and the client adds the rest of the path that the chat handler
    // matches.
    state->backends()->setCloudBaseURL(server.url(QStringLiteral("/v1")).toString());
    QQuickWindow* window = openOn(Tab::AI);
    ASSERT_NE(window, nullptr);

    const QString key = QStringLiteral("sk-e2e-cloud-41d7");
    type(window, item(window, QStringLiteral("cloudKey"), QStringLiteral("keyField")), key);
    // Checked before the click, so that lost keystrokes are not mistaken for a failing connection
    // test.
    ASSERT_EQ(state->backends()->deepSeekKey(), key);

    QQuickItem* button = item(window, QStringLiteral("cloudCard"), QStringLiteral("llmTestButton"));
    QQuickItem* line = item(window, QStringLiteral("cloudCard"), QStringLiteral("llmTestLine"));
    ASSERT_NE(line, nullptr);
    click(window, button);
    const QString success = outcomeStartingWith(line, QStringLiteral("连接成功！"));
    // The elapsed time differs from run to run, so the text is compared only up to that point.
    EXPECT_TRUE(success.startsWith(QStringLiteral("连接成功！模型 deepseek-chat 响应正常（耗时 "))) << success.toStdString();
    EXPECT_EQ(tone(line), QStringLiteral("success"));
    // One click makes exactly one request. This has to be an assertion that stops the test, since
    // front() needs an element.
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen().front().header("Authorization"), "Bearer " + key.toStdString());

    // Only the server's answer changes; the window, the address and the key stay as they were.
    chatStatus = 401;
    click(window, button);
    const QString failure = outcomeStartingWith(line, QStringLiteral("连接失败："));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("连接失败："))) << failure.toStdString();
    EXPECT_EQ(tone(line), QStringLiteral("error"));
    // After a failure the button has to be usable again, so that the user can correct the key and
    // retry.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(server.seen().size(), 2u);
    // The check comes last so that it covers the log of both the success and the failure.
    EXPECT_FALSE(sessionLogText().contains(key));
}

TEST_F(EngineTabsEndToEnd, TheTranscriptionTestReportsSuccessAndFailureInTheTab) {
    state->backends()->setASRBackend(AppState::ASRBackend::Remote);
    QQuickWindow* window = openOn(Tab::Audio);
    ASSERT_NE(window, nullptr);

    QQuickItem* url = item(window, QStringLiteral("remoteForm"), QStringLiteral("remoteURLField"));
    ASSERT_NE(url, nullptr);
    click(window, url);
    // Selecting everything first makes the typed address replace the field's text. Without it the
    // keys would be added to that text and the comparison below would fail.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    typeKeys(window, server.url(QStringLiteral("/v1")).toString());
    ASSERT_EQ(state->backends()->remoteASRURL(), server.url(QStringLiteral("/v1")).toString());
    const QString key = QStringLiteral("sk-e2e-asr-93b0");
    type(window, item(window, QStringLiteral("remoteKey"), QStringLiteral("keyField")), key);
    ASSERT_EQ(state->backends()->remoteASRKey(), key);

    QQuickItem* button = item(window, QStringLiteral("remoteForm"), QStringLiteral("remoteTestButton"));
    QQuickItem* line = item(window, QStringLiteral("remoteForm"), QStringLiteral("remoteTestLine"));
    ASSERT_NE(line, nullptr);
    // Before the first run the transcription form shows no line at all, unlike the language
    // model's card with its hint.
    EXPECT_FALSE(line->isVisible());
    click(window, button);
    const QString reachable = outcomeStartingWith(line, QStringLiteral("接口连通正常"));
    // The server answered 422 here, and the tab still reports a reachable endpoint, naming the
    // host and the time taken.
    EXPECT_TRUE(reachable.startsWith(QStringLiteral("接口连通正常（127.0.0.1 响应 "))) << reachable.toStdString();
    EXPECT_EQ(tone(line), QStringLiteral("success"));
    ASSERT_EQ(server.seen().size(), 1u);
    // The client has joined /audio/transcriptions to the typed address without losing or doubling
    // /v1.
    EXPECT_EQ(server.seen().front().path, "/v1/audio/transcriptions");
    EXPECT_EQ(server.seen().front().header("Authorization"), "Bearer " + key.toStdString());

    transcriptionStatus = 500;
    click(window, button);
    const QString fault = outcomeStartingWith(line, QStringLiteral("服务端异常"));
    // This message holds no time, so it can be compared whole.
    EXPECT_EQ(fault, QStringLiteral("服务端异常（HTTP 500）。"));
    // A transcription failure is a warning, where the language model's tab shows an error.
    EXPECT_EQ(tone(line), QStringLiteral("warning"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(sessionLogText().contains(key));
}

} // namespace
