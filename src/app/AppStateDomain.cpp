#include "app/AppState.h"

#include "audio/ASREngine.h"
#include "data/ScenePrompt.h"
#include "data/UserTerms.h"
#include "llm/TermExplainer.h"

// Each file that could not be written keeps its field, the workers' copies
// and the transcript as they were; a field that went ahead of its file would
// be reverted silently by the next reload from disk.

bool AppState::saveDomainConfiguration(const QString& scene, const QStringList& terms) {
    const QString trimmedScene = scene.trimmed();
    const QStringList merged = UserTerms::serializedLines(UserTerms::entries(terms));
    const auto sceneSaved = ScenePrompt::save(trimmedScene);
    const auto termsSaved = UserTerms::save(merged);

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
        assignNotice(QStringLiteral("术语词库（%1 词）已保存；领域场景未保存：%2。")
                         .arg(QString::number(merged.size()), sceneSaved.error().whyNotWritten()));
    } else if (sceneSaved) {
        assignNotice(QStringLiteral("领域场景已保存；术语词库未保存：%1，仍使用原词库。")
                         .arg(termsSaved.error().whyNotWritten()));
    } else {
        assignNotice(
            QStringLiteral("领域场景与术语词库均未保存：%1；%2。")
                .arg(sceneSaved.error().whyNotWritten(), termsSaved.error().whyNotWritten()));
    }
    return sceneSaved && termsSaved;
}

void AppState::addTermToUserTerms(const QString& term) {
    const auto entry = UserTerms::parseLine(term);
    if (!entry || UserTerms::containsTerm(term, userTerms())) {
        return;
    }
    const QString line = UserTerms::entryLine(*entry);
    const QStringList merged = UserTerms::serializedLines(UserTerms::entries(userTerms() + QStringList{line}));
    if (const auto saved = UserTerms::save(merged); !saved) {
        assignNotice(QStringLiteral("未能将「%1」加入自定义词库：%2。")
                         .arg(entry->canonical, saved.error().whyNotWritten()));
        return;
    }
    adoptUserTerms(merged);
    reapplyUserTerms({line});
    restartRetroTask({line});
    assignNotice(QStringLiteral("已将「%1」加入自定义词库（共 %2 词）。")
                     .arg(entry->canonical, QString::number(merged.size())));
}
