// What the HTML export tests share: a session of a chosen size, the page's
// embedded data, a loopback chat server for the real cloud client, and the
// fixture with a page to write.
#pragma once

#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/ExportController.h"

#include "data/DataFolder.h"
#include "data/HTMLExporter.h"
#include "data/ScenePrompt.h"
#include "llm/DeepSeekClient.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <mutex>

inline const QDateTime start(QDate(2026, 3, 14), QTime(9, 30));
inline const QString scene = QStringLiteral("模型部署");

// A session under a fresh id, sized by the caller. Each line is its number between two characters
// followed by the filler, so sessionWith(3, 10) gives three lines of 13 characters, the first
// starting 第0句. Zero lines with some terms gives a session of cards alone.
inline SavedSession sessionWith(int lines, int charactersPerLine, int terms = 1) {
    SavedSession session{.id = QUuid::createUuid(), .date = start};
    session.language = QStringLiteral("auto");
    session.source = QStringLiteral("系统音频");
    for (int i = 0; i < lines; ++i) {
        // The number keeps the lines distinct even when charactersPerLine is 0.
        session.lines.append({.text = QStringLiteral("第%1句").arg(i) + QString(charactersPerLine, u'字'),
                              .date = start.addSecs(i)});
    }
    for (int i = 0; i < terms; ++i) {
        session.terms.append({QStringLiteral("RAG%1").arg(i), QStringLiteral("Retrieval-Augmented Generation"),
                              QStringLiteral("检索增强生成")});
    }
    return session;
}

// The page's embedded data, or an empty object when the file is missing or
// the block cannot be found.
inline QJsonObject dataBlock(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString page = QString::fromUtf8(file.readAll());
    // Has to match the page's tag to the character, the line break included; otherwise the block
    // counts as not found.
    const QString open = QStringLiteral("<script id=\"quillmere-data\" type=\"application/json\">\n");
    const qsizetype from = page.indexOf(open);
    if (from < 0) {
        return {};
    }
    const qsizetype begin = from + open.size();
    // The end is looked for from `begin` on, so an earlier closing script tag in the page cannot
    // cut the block short.
    const QString json = page.mid(begin, page.indexOf(QStringLiteral("\n  </script>"), begin) - begin);
    // Text that does not parse gives a null document, whose object() is empty: a test then sees
    // missing keys.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// A chat-completions server whose every answer decodes both as a chunk
// summary and as an overview. A closed gate holds each request until the
// test opens it (or the server goes away).
class ChatServer {
public:
    ChatServer() {
        // The leading `.*` lets any prefix through, so the `/v1` in baseURL() needs no route of
        // its own.
        loop.server.Post(R"(.*/chat/completions)", [this](const httplib::Request&, httplib::Response& res) {
            // Held from the count to the end of the handler, except during the wait, which lets go
            // of the mutex so that the test can call requests() or open() meanwhile.
            std::unique_lock lock(mutex_);
            // Counted before the gate, so a test can see that a request has arrived while its
            // answer is still held.
            ++requests_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !gateClosed_; });
            const QJsonObject content{
                {QStringLiteral("sections"),
                 QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("部署方案")},
                                        {QStringLiteral("summary"), QStringLiteral("讨论了部署。")},
                                        {QStringLiteral("points"), QJsonArray{QStringLiteral("先灰度")}}}}},
                {QStringLiteral("replacements"), QJsonArray{}},
                {QStringLiteral("title"), QStringLiteral("部署周会")},
                {QStringLiteral("overview"), QStringLiteral("本次会议讨论了部署。")},
                {QStringLiteral("takeaways"), QJsonArray{QStringLiteral("先灰度")}},
            };
            // The content is itself JSON, carried as a string: it is serialised here once, and
            // again as part of the reply around it.
            const QJsonObject message{
                {QStringLiteral("role"), QStringLiteral("assistant")},
                {QStringLiteral("content"), QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
            const QJsonObject reply{
                {QStringLiteral("choices"),
                 QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}};
            res.set_content(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
    }
    // The gate opens first, so that no handler is still waiting on it when the server is stopped.
    // Stopping belongs in the body: `loop` is declared first and so destroyed last, after the
    // mutex and the condition its handlers use.
    ~ChatServer() {
        open();
        loop.stop();
    }

    bool start() { return loop.start(); }
    QString baseURL() const { return loop.url(QStringLiteral("/v1")).toString(); }

    // Holds requests that reach the gate from now on; one that has already passed it is still
    // answered. Close it before starting the work that is to be held.
    void close() {
        std::scoped_lock lock(mutex_);
        gateClosed_ = true;
    }
    // The flag changes under the mutex, so a handler between its check and its sleep cannot miss
    // it. The lock is dropped before the notify, so that woken handlers can take it at once.
    void open() {
        {
            std::scoped_lock lock(mutex_);
            gateClosed_ = false;
        }
        changed_.notify_all();
    }
    // Includes requests still held at the gate.
    int requests() const {
        std::scoped_lock lock(mutex_);
        return requests_;
    }

private:
    LoopbackServer loop;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Open to begin with: a test that never calls close() gets its answers without waiting.
    bool gateClosed_ = false;
    int requests_ = 0;
};

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DataFolder::ensureExists());
        ScenePrompt::save(scene);
        // Only the folder is made, not the page, so a file found at this path was written by the
        // export.
        file = harness.home() + QStringLiteral("/out/page.html");
        ASSERT_TRUE(QDir().mkpath(harness.home() + QStringLiteral("/out")));
    }

    // The state on the real cloud client, pointed at `server`.
    AppState& makeWithServer(ChatServer& server) {
        // Started before its address is read below. EXPECT, because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(server.start());
        AppState& state = harness.make([](AppEnvironment& env) {
            // Everything the client needs comes from the settings handed in, so one made after the
            // assignments below has this server's address, key and model.
            env.makeLLMClient = [](const LLMClientSettings& settings) -> std::shared_ptr<const LLMClient> {
                return std::make_shared<DeepSeekClient>(settings.deepSeekKey, settings.cloudBaseURL,
                                                        settings.deepSeekModel, settings.deepSeekThinking,
                                                        settings.deepSeekEffort);
            };
        });
        state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
        state.backends()->assignDeepSeekKey(QStringLiteral("sk-test"), AppStateTestAccess::key());
        state.backends()->assignCloudBaseURL(server.baseURL(), AppStateTestAccess::key());
        state.backends()->assignDeepSeekModel(QStringLiteral("deepseek-chat"),
                                              AppStateTestAccess::key());
        // The same text SetUp() saved, so the state and the stored prompt agree.
        state.domain()->assignScenePrompt(scene, AppStateTestAccess::key());
        return state;
    }

    // The target is always `file`; only the two flags vary. choice(false, true) asks for a page
    // without a summary, opened afterwards.
    HTMLExporter::SaveChoice choice(bool summary, bool open = false) const {
        return {QUrl::fromLocalFile(file), summary, open};
    }

    // Every value exportProgressText takes from now on, absent as "<none>".
    void recordProgress(AppState& state) {
        // With the state as context the connection ends when the state does, so the lambda never
        // reads one that is gone. The text is read as each signal arrives; a value set before this
        // call is not recorded.
        QObject::connect(
            state.exports(), &ExportController::exportProgressTextChanged, &state, [this, &state] {
                progress.append(
                    state.exports()->exportProgressText().value_or(QStringLiteral("<none>")));
            });
    }

    // Nothing of an export is left: not running, no id, no progress text, no context. This also
    // holds before the first export, so wait on it only after starting one.
    bool idle(const AppState& state) const {
        return !state.exports()->isRunning() && !state.exports()->activeExportID() &&
               !state.exports()->exportProgressText() && !state.exports()->activeExportContext();
    }

    AppHarness harness;
    QString file;
    QStringList progress;
};
