#include "app/AppState.h"

#include "app/ConnectionTests.h"
#include "app/LoginItem.h"
#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/WorkerRelease.h"
#include "data/CredentialVault.h"
#include "data/Preferences.h"
#include "data/SessionLog.h"
#include "llm/LLMClient.h"
#include "llm/TermExplainer.h"

#include <QThreadPool>

namespace {

// Secret-store calls go over D-Bus and may wait for a keyring prompt, so
// they stay off the main thread. One thread keeps them in the order the
// user typed, so an older key can never land after a newer one.
QThreadPool& vaultWrites() {
    static QThreadPool pool;
    static const bool serial = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    (void)serial;
    return pool;
}

} // namespace

void AppState::setLaunchAtLogin() {
    LoginItem* item = env_->loginItem.get();
    if (item == nullptr) {
        return;
    }
    if (auto changed = item->setEnabled(!item->isEnabled()); !changed) {
        assignNotice(QStringLiteral("开机自启设置失败：") + changed.error());
    }
    // The switch shows what the desktop will really do, also after a failure.
    assignLaunchAtLogin(item->isEnabled());
}

void AppState::setASRBackend(ASRBackend backend) {
    if (backend == asrBackend()) {
        return;
    }
    assignAsrBackend(backend);
    Preferences::setValue(QStringLiteral("asrBackend"), rawValue(backend));
    if (backend == ASRBackend::Local) {
        offlineModel_->refreshStatus();
    } else {
        offlineModel_->setNeedsPrompt(false);
    }
    sessionLog(QStringLiteral("asr backend: ") + rawValue(backend));
    restartCaptureIfRunning();
}

void AppState::restartCaptureIfRunning() {
    if (phase() != Phase::Starting && phase() != Phase::Running) {
        return;
    }
    stop();
    // A task of its own, so the new session builds its recogniser from the
    // settings as they are when it runs.
    QMetaObject::invokeMethod(
        this, [this] { (void)start(); }, Qt::QueuedConnection);
}

void AppState::rebuildLLMClient() {
    llm_ = makeLLMClient();
    ++llmGeneration_;
    if (explainer_) {
        replaceExplainer(makeTermExplainer());
    }
}

void AppState::setLLMBackend(LLMBackend backend) {
    if (backend == this->backend()) {
        return;
    }
    assignBackend(backend);
    Preferences::setValue(QStringLiteral("llmBackend"), rawValue(backend));
    connectionTests_->clearLLMResult();
    rebuildLLMClient();
    if (backend == LLMBackend::DeepSeek) {
        const auto client = llm_;
        const quint64 generation = llmGeneration_;
        continueOnMainThread(
            this, QtConcurrent::run([client] { return client->isAvailable({}); }),
            [this, generation](bool available) { applyLLMAvailability(available, generation); });
    } else {
        (void)ollama_->refresh();
    }
    sessionLog(QStringLiteral("llm backend: ") + rawValue(backend));
}

void AppState::setOllamaModel(const QString& model) {
    const QString trimmed = model.trimmed();
    if (trimmed.isEmpty() || trimmed == ollamaModel()) {
        return;
    }
    assignOllamaModel(trimmed);
    Preferences::setValue(QStringLiteral("ollamaModel"), trimmed);
    connectionTests_->clearLLMResult();
    if (backend() == LLMBackend::DeepSeek) {
        return;
    }
    rebuildLLMClient();
    (void)ollama_->refresh();
}

void AppState::setCloudBaseURL(const QString& url) {
    assignCloudBaseURL(url);
    Preferences::setValue(QStringLiteral("cloudBaseURL"), url);
    if (backend() == LLMBackend::DeepSeek) {
        rebuildLLMClient();
    }
}

void AppState::setDeepSeekKey(const QString& key) {
    assignDeepSeekKey(key);
    storeSecret(key, QString::fromLatin1(CredentialVault::cloudAPIKey));
    if (backend() == LLMBackend::DeepSeek) {
        rebuildLLMClient();
    }
}

void AppState::setDeepSeekModel(const QString& model) {
    assignDeepSeekModel(model);
    Preferences::setValue(QStringLiteral("deepSeekModel"), model);
    if (backend() == LLMBackend::DeepSeek) {
        rebuildLLMClient();
    }
}

void AppState::setDeepSeekThinking(bool thinking) {
    assignDeepSeekThinking(thinking);
    Preferences::setValue(QStringLiteral("deepSeekThinking"), thinking);
    if (backend() == LLMBackend::DeepSeek) {
        rebuildLLMClient();
    }
}

void AppState::setDeepSeekEffort(const QString& effort) {
    assignDeepSeekEffort(effort);
    Preferences::setValue(QStringLiteral("deepSeekEffort"), effort);
    if (backend() == LLMBackend::DeepSeek) {
        rebuildLLMClient();
    }
}

// The remote-transcription fields of the settings window store what was
// typed, untrimmed; a typed change hides the last test's result. The new
// values take effect when the next session builds its recogniser.
void AppState::setRemoteASRURL(const QString& url) {
    if (url == remoteASRURL()) {
        return;
    }
    assignRemoteASRURL(url);
    Preferences::setValue(QStringLiteral("remoteASRURL"), url);
    connectionTests_->clearASRResult();
}

void AppState::setRemoteASRModel(const QString& model) {
    if (model == remoteASRModel()) {
        return;
    }
    assignRemoteASRModel(model);
    Preferences::setValue(QStringLiteral("remoteASRModel"), model);
    connectionTests_->clearASRResult();
}

void AppState::setRemoteASRKey(const QString& key) {
    assignRemoteASRKey(key);
    storeSecret(key, QString::fromLatin1(CredentialVault::remoteASRKey));
    connectionTests_->clearASRResult();
}

void AppState::applyRemoteASRPreset(const QString& url, const QString& model) {
    // A result about the previous address must not stand under the new one.
    if (url != remoteASRURL()) {
        connectionTests_->clearASRResult();
    }
    assignRemoteASRURL(url);
    Preferences::setValue(QStringLiteral("remoteASRURL"), url);
    assignRemoteASRModel(model);
    Preferences::setValue(QStringLiteral("remoteASRModel"), model);
    restartCaptureIfRunning();
}

void AppState::storeSecret(const QString& value, const QString& account) {
    const auto write = QtConcurrent::run(
        &vaultWrites(), [value, account] { return CredentialVault::set(value, account); });
    continueOnMainThread(this, write, [this, account](bool saved) {
        const bool cloud = account == QLatin1String(CredentialVault::cloudAPIKey);
        if (saved) {
            // Only now is the vault's copy the one that counts: an older
            // key kept in the preferences would otherwise come back.
            if (cloud) {
                Preferences::remove(QStringLiteral("deepSeekKey"));
            }
            return;
        }
        sessionLog(QStringLiteral("vault write failed: ") + account);
        assignNotice(cloud ? QStringLiteral("API Key 未能保存到桌面密钥环（本次运行内仍有效），"
                                            "请确认密钥环已解锁可用后重新填写。")
                           : QStringLiteral("语音接口密钥未能保存到桌面密钥环（本次运行内仍有效），"
                                            "请确认密钥环已解锁可用后重新填写。"));
    });
}
