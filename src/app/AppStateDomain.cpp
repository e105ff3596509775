#include "app/AppState.h"

#include "audio/ASREngine.h"
#include "data/ScenePrompt.h"
#include "data/UserTerms.h"
#include "llm/TermExplainer.h"

// Each file that could not be written keeps its field, the workers' copies
// and the transcript as they were; a field that went ahead of its file would
// be reverted silently by the next reload from disk.

void AppState::saveDomainConfiguration(const QString& scene, const QStringList& terms) {
    const QString trimmedScene = scene.trimmed();
    const QStringList merged = UserTerms::serializedLines(UserTerms::entries(terms));
    const bool sceneSaved = ScenePrompt::save(trimmedScene);
    const bool termsSaved = UserTerms::save(merged);

    if (sceneSaved) {
        assignScenePrompt(trimmedScene);
        if (explainer_) {
            explainer_->setScenePrompt(trimmedScene);
        }
    }
    if (termsSaved) {
        adoptUserTerms(merged);
        if (!merged.isEmpty()) {
            reapplyUserTerms(merged);
            restartRetroTask(merged);
        }
    }

    if (sceneSaved && termsSaved) {
        assignNotice(QStringLiteral("领域场景与术语词库（%1 词）已保存并即时生效。").arg(merged.size()));
    } else if (termsSaved) {
        assignNotice(QStringLiteral("术语词库（%1 词）已保存；领域场景未能写入 scene.txt，请检查磁盘空间或权限。")
                         .arg(merged.size()));
    } else if (sceneSaved) {
        assignNotice(QStringLiteral("领域场景已保存；术语词库未能写入 terms.txt，仍使用原词库，请检查磁盘空间或权限。"));
    } else {
        assignNotice(QStringLiteral("领域场景与术语词库保存失败，无法写入数据文件夹，请检查磁盘空间或权限。"));
    }
}

void AppState::addTermToUserTerms(const QString& term) {
    const auto entry = UserTerms::parseLine(term);
    if (!entry || UserTerms::containsTerm(term, userTerms())) {
        return;
    }
    const QString line = UserTerms::entryLine(*entry);
    const QStringList merged = UserTerms::serializedLines(UserTerms::entries(userTerms() + QStringList{line}));
    if (!UserTerms::save(merged)) {
        assignNotice(QStringLiteral("未能将「%1」加入自定义词库：无法写入 terms.txt，请检查磁盘空间或权限。")
                         .arg(entry->canonical));
        return;
    }
    adoptUserTerms(merged);
    reapplyUserTerms({line});
    restartRetroTask({line});
    assignNotice(QStringLiteral("已将「%1」加入自定义词库（共 %2 词）。")
                     .arg(entry->canonical, QString::number(merged.size())));
}
