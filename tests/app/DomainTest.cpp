/*
 * Checks how the scene prompt and the term list travel from a save or an added term to the files
 * on disk, the fields in memory, the engine's hotwords, the transcript and the notice. A field
 * follows its own file: when a write fails, the old value stays, and a failed term list reaches
 * neither the engine nor the transcript. Tests that begin with a stored list write it before
 * make(), because the state reads it at start. Transcript lines are rewritten on a worker, so a
 * test must wait before it compares changed text.
 */
#include "CoreTestSupport.h"

#include "app/DomainSettings.h"
#include "data/ScenePrompt.h"
#include "data/UserTerms.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

TEST(Domain, SavingMergesTrimsAndApplies) {
    AppHarness harness;
    AppState& state = harness.make();
    auto engine = std::make_shared<FakeEngine>();
    AppStateTestAccess::setEngine(state, engine);
    appendLines(state, {QStringLiteral("部署到酷伯集群")});

    // The two entries name the same term in different case and are merged: the first spelling wins
    // and the aliases are joined, giving "Kubernetes <= 酷伯, K8S". The notice therefore counts one
    // term, not two.
    state.domain()->save(
        QStringLiteral("\n\n  云原生运维评审  \n\n"),
        {QStringLiteral("Kubernetes <= 酷伯"), QStringLiteral("kubernetes <= K8S")});
    EXPECT_EQ(state.session()->notice(), QStringLiteral("领域场景与术语词库（1 词）已保存并即时生效。"));
    EXPECT_EQ(state.domain()->scenePrompt(), QStringLiteral("云原生运维评审"));
    EXPECT_EQ(ScenePrompt::load(), QStringLiteral("云原生运维评审"));
    const QStringList merged{QStringLiteral("Kubernetes <= 酷伯, K8S")};
    EXPECT_EQ(state.domain()->userTerms(), merged);
    EXPECT_EQ(UserTerms::load(), merged);
    // The engine gets the bare term; the aliases serve only to rewrite text.
    EXPECT_EQ(engine->hotwords(), QStringList{QStringLiteral("Kubernetes")});
    // The lines are rewritten on a worker.
    ASSERT_TRUE(waitUntil(
        [&] { return state.session()->transcript().at(0).text != QStringLiteral("部署到酷伯集群"); }));
    EXPECT_EQ(texts(state), QStringList{QStringLiteral("部署到Kubernetes集群")});
    // The rewrite changed the transcript, so the draft now differs from what was stored and has to
    // be marked.
    EXPECT_TRUE(state.session()->draftDirty());
}

// A list of megabytes would hold the start for seconds: it is read on the
// reload's worker and taken in once read; one of a settings' size is there
// at once, as before.
TEST(Domain, ALongTermListIsReadOffTheMainThreadAtStart) {
    // The two lengths lie on either side of startReadLimit, so both ways of reading the list are
    // run.
    for (const int lines : {10, 20000}) {
        SCOPED_TRACE(lines);
        AppHarness harness;
        QStringList list;
        for (int i = 0; i < lines; ++i) {
            // arg() fills both places marked %1, so entry 7 reads "Term7 <= 术语7号". No two entries
            // share a term, so nothing is merged and the loaded list can be compared with this one
            // as it is.
            list.append(QStringLiteral("Term%1 <= 术语%1号").arg(i));
        }
        ASSERT_TRUE(UserTerms::save(list));
        AppState& state = harness.make();
        const bool inline_ =
            QFileInfo(UserTerms::filePath()).size() <= DomainSettings::startReadLimit;
        // Guards the premise of the test: if the limit or the entries changed so that both files
        // fell on the same side, one path would silently go untested.
        ASSERT_EQ(inline_, lines == 10);
        // Has to come before any waiting, as the long list is still expected to be empty at this
        // point.
        EXPECT_EQ(state.domain()->userTerms().size(), inline_ ? lines : 0);
        ASSERT_TRUE(waitUntil([&] { return state.domain()->userTerms() == list; }));
        // The reload that comes first waits for it and finds nothing new.
        EXPECT_TRUE(waitFor(state.domain()->reloadUserTerms()));
        EXPECT_EQ(state.domain()->userTerms(), list);
    }
}

TEST(Domain, AnEmptyListIsSavedAsZeroTerms) {
    AppHarness harness;
    ASSERT_TRUE(UserTerms::save({QStringLiteral("Kafka")}));
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("kafka 集群")});
    state.domain()->save(QString(), {});
    EXPECT_EQ(state.session()->notice(), QStringLiteral("领域场景与术语词库（0 词）已保存并即时生效。"));
    EXPECT_TRUE(state.domain()->userTerms().isEmpty());
    EXPECT_TRUE(UserTerms::load().isEmpty());
    // With no terms left there is nothing to apply, so the lower-case kafka stays and the draft is
    // not marked.
    EXPECT_FALSE(state.session()->draftDirty());
}

TEST(Domain, AFileThatCannotBeWrittenKeepsItsField) {
    AppHarness harness;
    ASSERT_TRUE(UserTerms::save({QStringLiteral("Kafka")}));
    AppState& state = harness.make();
    auto engine = std::make_shared<FakeEngine>();
    AppStateTestAccess::setEngine(state, engine);
    appendLines(state, {QStringLiteral("部署到酷伯集群")});
    // Blocked only after make(), so that Kafka has already been loaded and can be seen to survive
    // the failed save.
    blockWritesTo(UserTerms::filePath());

    state.domain()->save(QStringLiteral("新的场景"), {QStringLiteral("Kubernetes <= 酷伯")});
    ASSERT_TRUE(state.session()->notice().has_value());
    EXPECT_FALSE(state.session()->notice()->contains(QStringLiteral("即时生效")));
    EXPECT_TRUE(state.session()->notice()->contains(QStringLiteral("terms.txt")));
    EXPECT_EQ(state.domain()->userTerms(), QStringList{QStringLiteral("Kafka")});
    EXPECT_EQ(texts(state), QStringList{QStringLiteral("部署到酷伯集群")});
    // Not even the old list is sent to the engine: a failed write skips that step altogether.
    EXPECT_TRUE(engine->hotwords().isEmpty());
    // The scene file was written, so its field follows it (the reload from
    // disk would otherwise change it a little later).
    EXPECT_EQ(state.domain()->scenePrompt(), QStringLiteral("新的场景"));

    // Neither file: nothing changes at all.
    blockWritesTo(ScenePrompt::filePath());
    state.domain()->save(QStringLiteral("再一个场景"), {QStringLiteral("Flink")});
    // Both failures go into one notice, the scene file first, each with its own reason.
    EXPECT_EQ(state.session()->notice(), QStringLiteral("领域场景与术语词库均未保存：scene.txt "
                                             "不是普通文件（可能是文件夹、设备、管道或指向它们的链"
                                             "接），为免覆盖原有内容未写入该文件；terms.txt "
                                             "不是普通文件（可能是文件夹、设备、管道或指向它们的链"
                                             "接），为免覆盖原有内容未写入该文件。"));
    // This is the value from the first, half successful save, not an empty prompt.
    EXPECT_EQ(state.domain()->scenePrompt(), QStringLiteral("新的场景"));
    EXPECT_EQ(state.domain()->userTerms(), QStringList{QStringLiteral("Kafka")});
}

TEST(Domain, AddingATerm) {
    AppHarness harness;
    ASSERT_TRUE(UserTerms::save({QStringLiteral("Kafka <= 卡夫卡")}));
    AppState& state = harness.make();
    auto engine = std::make_shared<FakeEngine>();
    AppStateTestAccess::setEngine(state, engine);
    appendLines(state, {QStringLiteral("卡夫卡 和 light m 和 night lm")});

    // Already listed in another case, or blank: silent, the file untouched.
    const QString before = readText(UserTerms::filePath());
    state.domain()->addTerm(QStringLiteral("KAFKA"));
    state.domain()->addTerm(QStringLiteral("   "));
    // A line that starts with # is a comment in the term file and no entry, so it is ignored like
    // a blank one.
    state.domain()->addTerm(QStringLiteral("# 注释"));
    EXPECT_FALSE(state.session()->notice().has_value());
    EXPECT_EQ(readText(UserTerms::filePath()), before);

    // Only the new entry's aliases are applied to what is on screen.
    state.domain()->addTerm(QStringLiteral("LiteLLM <= light m, night lm"));
    // The notice names the term without its aliases and gives the size of the whole list: Kafka
    // plus the new entry.
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已将「LiteLLM」加入自定义词库（共 2 词）。"));
    const QStringList expected{QStringLiteral("Kafka <= 卡夫卡"),
                               QStringLiteral("LiteLLM <= light m, night lm")};
    EXPECT_EQ(state.domain()->userTerms(), expected);
    EXPECT_EQ(UserTerms::load(), expected);
    // Unlike the rewriting, the hotwords cover the full list, so Kafka must still be there.
    EXPECT_EQ(engine->hotwords(),
              (QStringList{QStringLiteral("Kafka"), QStringLiteral("LiteLLM")}));
    ASSERT_TRUE(waitUntil(
        [&] { return state.session()->transcript().at(0).text.contains(QStringLiteral("LiteLLM")); }));
    // 卡夫卡 stays although it is an alias of Kafka, because that entry was there before. Both
    // aliases of the new entry are replaced.
    EXPECT_EQ(texts(state), QStringList{QStringLiteral("卡夫卡 和 LiteLLM 和 LiteLLM")});
}

TEST(Domain, AddingATermThatCannotBeWritten) {
    AppHarness harness;
    AppState& state = harness.make();
    appendLines(state, {QStringLiteral("light m")});
    blockWritesTo(UserTerms::filePath());
    state.domain()->addTerm(QStringLiteral("LiteLLM <= light m"));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("未能将「LiteLLM」加入自定义词库：terms.txt "
                                             "不是普通文件（可能是文件夹、设备、管道或指向它们的链"
                                             "接），为免覆盖原有内容未写入该文件。"));
    // The term is kept in memory only once it is on disk, so the list stays empty and its alias is
    // not applied to the line.
    EXPECT_TRUE(state.domain()->userTerms().isEmpty());
    EXPECT_EQ(texts(state), QStringList{QStringLiteral("light m")});
}

} // namespace
