// A term list or scene file that the program cannot read is never written
// over: the reload keeps the list it read last and says why, once, and every
// writer (accepting a suggestion, "+ 词库", the domain tab's save) refuses
// with a notice instead of writing a list of almost nothing over the user's.
#include "AppStateTestAccess.h"
#include "CoreTestSupport.h"

#include "app/UserFileReload.h"
#include "data/ScenePrompt.h"
#include "data/UserTerms.h"
#include "support/LogCapture.h"
#include "support/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace UnreadableFiles;

const QStringList goodList{QStringLiteral("Kafka <= 卡夫卡"), QStringLiteral("Flink")};

struct Writer {
    const char* name;
    bool writesScene; // else it writes terms.txt
    std::function<void(AppState&)> write;
};

const Writer writers[] = {
    {"suggestion accepted", false,
     [](AppState& state) {
         AppStateTestAccess::setPendingTermSuggestion(
             state, TermCorrectionSuggestion{.wrongTerm = QStringLiteral("酷伯"),
                                             .correctedTerm = QStringLiteral("Kubernetes")});
         state.editing()->acceptTermSuggestion();
     }},
    {"term card added", false,
     [](AppState& state) { state.domain()->addTerm(QStringLiteral("Kubernetes")); }},
    {"domain tab saved", false,
     [](AppState& state) {
         state.domain()->save(state.domain()->scenePrompt(),
                              state.domain()->userTerms() +
                                  QStringList{QStringLiteral("Kubernetes")});
     }},
    {"domain tab saved", true,
     [](AppState& state) {
         state.domain()->save(QStringLiteral("新的场景"), state.domain()->userTerms());
     }},
};

QString pathOf(const Writer& writer) {
    return writer.writesScene ? ScenePrompt::filePath() : UserTerms::filePath();
}

TEST(UnreadableTerms, NoWriterWritesOverAFileThatCouldNotBeRead) {
    QStringList missing;
    for (const Kind& kind : kinds()) {
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(kind.name) + " / " + writer.name +
                         (writer.writesScene ? " (scene)" : ""));
            AppHarness harness;
            ASSERT_TRUE(UserTerms::save(goodList));
            ASSERT_TRUE(ScenePrompt::save(QStringLiteral("评审")));
            AppState& state = harness.make();
            appendLines(state, {QStringLiteral("酷伯 集群 kubernetes")});
            // The file turns unreadable while the program runs.
            if (!kind.plant(pathOf(writer), UserTerms::maxFileBytes)) {
                missing.append(QString::fromLatin1(kind.name));
                continue;
            }
            ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
            ASSERT_TRUE(waitFor(state.domain()->reloadScenePrompt()));
            EXPECT_EQ(state.domain()->userTerms(), goodList) << "the last list read is kept";
            EXPECT_EQ(state.domain()->scenePrompt(), QStringLiteral("评审"));
            const Snapshot before = snapshot(pathOf(writer));

            writer.write(state);

            EXPECT_EQ(snapshot(pathOf(writer)), before);
            ASSERT_TRUE(state.session()->notice().has_value());
            EXPECT_TRUE(state.session()->notice()->contains(writer.writesScene ? QStringLiteral("scene.txt")
                                                                    : QStringLiteral("terms.txt")))
                << state.session()->notice()->toStdString();
            EXPECT_TRUE(state.session()->notice()->contains(QStringLiteral("为免覆盖原有内容未写入")))
                << state.session()->notice()->toStdString();
            if (writer.writesScene) {
                EXPECT_EQ(state.domain()->scenePrompt(), QStringLiteral("评审"));
            } else {
                EXPECT_EQ(state.domain()->userTerms(), goodList);
                EXPECT_EQ(texts(state), QStringList{QStringLiteral("酷伯 集群 kubernetes")});
            }
        }
    }
    if (!missing.isEmpty()) {
        GTEST_SKIP() << "cannot make here: " << missing.join(QStringLiteral(", ")).toStdString();
    }
}

// The first report of the fault: a 50-term list saved as GBK, one term added
// in the domain tab, and the file held that one term.
TEST(UnreadableTerms, AListInGBKAtLaunchIsNeitherLostNorWrittenOver) {
    AppHarness harness;
    ASSERT_TRUE(writeBytes(UserTerms::filePath(), gbkList()));
    AppState& state = harness.make();
    EXPECT_TRUE(state.domain()->userTerms().isEmpty());
    ASSERT_TRUE(state.session()->notice().has_value());
    EXPECT_EQ(
        *state.session()->notice(),
        QStringLiteral(
            "未能读取自定义词库：terms.txt 不是 UTF-8 编码的文本（可能以 GBK 或 UTF-16 保存）。"
            "仍使用上次读到的词库（0 词），在它可以读取之前不会改写该文件。"));

    state.domain()->save(QString(), {QStringLiteral("Kubernetes")});
    EXPECT_EQ(readBytes(UserTerms::filePath()), gbkList());
    EXPECT_TRUE(state.domain()->userTerms().isEmpty());
    EXPECT_EQ(*state.session()->notice(),
              QStringLiteral(
                  "领域场景已保存；术语词库未保存：terms.txt 不是 UTF-8 编码的文本（可能以 GBK 或 "
                  "UTF-16 保存），为免覆盖原有内容未写入该文件，仍使用原词库。"));
}

TEST(UnreadableTerms, TheReloadTellsOnceAndTakesTheFileBackWhenItIsReadable) {
    AppHarness harness;
    ASSERT_TRUE(UserTerms::save(goodList));
    AppState& state = harness.make();
    ASSERT_TRUE(writeBytes(UserTerms::filePath(), gbkList()));

    LogCapture log("quillmere.data");
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
        ASSERT_TRUE(waitFor(state.domain()->reloadScenePrompt()));
        // A change of mode alone, as the start's tightening of the data
        // folder makes on a worker at any moment, is no new list.
        ASSERT_EQ(::chmod(QFile::encodeName(UserTerms::filePath()).constData(),
                          tick % 2 == 0 ? 0640 : 0600),
                  0);
    }
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_EQ(state.domain()->userTerms(), goodList);
    // Read once: an unchanged file is not read again at the next tick.
    EXPECT_EQ(log.messages().filter(QStringLiteral("terms.txt")).size(), 1)
        << log.messages().join('\n').toStdString();
    EXPECT_EQ(sessionLogText().count(QStringLiteral("user terms not read: terms.txt 不是 UTF-8")),
              1);
    const QString shown = QStringLiteral(
        "未能读取自定义词库：terms.txt 不是 UTF-8 编码的文本（可能以 GBK 或 UTF-16 保存）。"
        "仍使用上次读到的词库（2 词），在它可以读取之前不会改写该文件。");
    EXPECT_EQ(state.session()->notice(), shown);

    // Closed by the user and edited again, still in GBK: the same fault is
    // not told again.
    state.session()->dismissNotice();
    ASSERT_TRUE(writeBytes(UserTerms::filePath(), gbkList() + "\xCA\xF5\xD3\xEF"
                                                              "50\n"));
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_FALSE(state.session()->notice().has_value());

    // Readable again: taken in as any change.
    ASSERT_TRUE(writeBytes(UserTerms::filePath(), "Kafka <= 卡夫卡\nQwen\n"));
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_EQ(state.domain()->userTerms(),
              (QStringList{QStringLiteral("Kafka <= 卡夫卡"), QStringLiteral("Qwen")}));
    EXPECT_FALSE(state.session()->notice().has_value());
    state.domain()->addTerm(QStringLiteral("Flink"));
    EXPECT_EQ(UserTerms::load(), (QStringList{QStringLiteral("Kafka <= 卡夫卡"),
                                              QStringLiteral("Qwen"), QStringLiteral("Flink")}));
}

// A list refused for want of permission is read again once a change of mode
// alone makes it readable.
TEST(UnreadableTerms, AListMadeReadableByItsModeIsTakenIn) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file whatever its mode";
    }
    AppHarness harness;
    ASSERT_TRUE(UserTerms::save(goodList));
    AppState& state = harness.make();
    const QByteArray path = QFile::encodeName(UserTerms::filePath());
    ASSERT_TRUE(writeBytes(UserTerms::filePath(), "Kafka\nQwen\n"));
    ASSERT_EQ(::chmod(path.constData(), 0), 0);
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_EQ(state.domain()->userTerms(), goodList);
    ASSERT_TRUE(state.session()->notice().has_value());
    EXPECT_TRUE(state.session()->notice()->contains(QStringLiteral("无法读取 terms.txt")));

    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_EQ(state.domain()->userTerms(),
              (QStringList{QStringLiteral("Kafka"), QStringLiteral("Qwen")}));
    EXPECT_FALSE(state.session()->notice().has_value());
}

TEST(UnreadableTerms, TheFileIsReadOffTheMainThreadAndALookOvertakenByASaveIsDropped) {
    AppHarness harness;
    ASSERT_TRUE(UserTerms::save(goodList));
    AppState& state = harness.make();
    ASSERT_TRUE(UserTerms::save({QStringLiteral("Qwen")}));

    // The reload returns before the file is read. The worker is held
    // meanwhile: a look that had finished by the time the reload attached to
    // it would be taken in at once.
    std::promise<void> hold;
    (void)UserFileReload::worker().submit([held = hold.get_future().share()] { held.wait(); });
    const QFuture<void> reload = state.domain()->reloadUserTerms();
    EXPECT_EQ(state.domain()->userTerms(), goodList);
    hold.set_value();
    // Let the look finish on its worker (the worker is serial), then, before
    // its result reaches the main thread, save a term there.
    UserFileReload::worker().waitUntilIdle();
    state.domain()->addTerm(QStringLiteral("Kubernetes"));
    const QStringList saved = goodList + QStringList{QStringLiteral("Kubernetes")};
    ASSERT_TRUE(waitFor(reload));
    EXPECT_EQ(state.domain()->userTerms(), saved)
        << "the list read before the save does not come back";

    // The next tick reads the file as the save left it: nothing changes.
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_EQ(state.domain()->userTerms(), saved);
    EXPECT_EQ(UserTerms::load(), saved);
}

} // namespace

namespace {

TEST(UnreadableTerms, TheDraftIsNotWrittenOverAPipeAndTheUserIsToldOnce) {
    AppHarness harness;
    AppState& state = harness.make();
    ASSERT_TRUE(makeFifo(draftPath()));
    const Snapshot before = snapshot(draftPath());
    const auto autosave = [&](const QString& text) {
        appendLines(state, {text});
        state.session()->assignDraftDirty(true, AppStateTestAccess::key());
        state.saveDraftIfDirty();
        SessionStore::waitForDraftWrites();
        QCoreApplication::processEvents();
    };
    autosave(QStringLiteral("第一句"));
    EXPECT_EQ(snapshot(draftPath()), before);
    EXPECT_EQ(state.session()->notice(),
              QStringLiteral("未能自动保存会话草稿 "
                             "active_draft.json：不是普通文件（设备、管道或文件夹），未写入。"));

    // Every autosave fails the same way: told once, not every 15 seconds;
    // closed by the user, it stays closed.
    state.session()->dismissNotice();
    autosave(QStringLiteral("第二句"));
    EXPECT_FALSE(state.session()->notice().has_value());
    EXPECT_EQ(snapshot(draftPath()), before);
}

} // namespace
