#include "AppHarness.h"

#include "data/CredentialVault.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QThread>

namespace {

constexpr const char* xdgVars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

} // namespace

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

AppHarness::AppHarness() : now(QDateTime(QDate(2026, 3, 14), QTime(9, 30))) {
    for (int i = 0; i < 3; ++i) {
        savedEnv_[i] = qgetenv(xdgVars[i]);
        qputenv(xdgVars[i], (dir_.path() + QLatin1Char('/') + QLatin1String(xdgVars[i])).toUtf8());
    }
    // QSettings works out the user's config folder once per process, so the
    // new XDG_CONFIG_HOME alone would leave every harness on the first file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable("XDG_CONFIG_HOME"));
    CredentialVault::useSecretStore(secrets);
}

AppHarness::~AppHarness() {
    destroy();
    for (int i = 0; i < 3; ++i) {
        qputenv(xdgVars[i], savedEnv_[i]);
    }
}

AppState& AppHarness::make(const std::function<void(AppEnvironment&)>& adjust) {
    AppEnvironment env;
    env.now = [this] { return now; };
    env.resourcesDir = dir_.path() + QStringLiteral("/resources");
    env.ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    env.makeLLMClient = [this](const LLMClientSettings& settings) -> std::shared_ptr<const LLMClient> {
        clientsMade.push_back(settings);
        return llm;
    };
    env.captures = captures;
    env.recognizers = recognizers;
    env.permissions = permissions;
    env.loginItem = loginItem;
    env.desktop = desktop;
    env.saveDialog = saveDialog;
    env.shell = shell;
    env.executablePath = dir_.path() + QStringLiteral("/bin/quillmere");
    env.startBackgroundWork = false;
    if (adjust) {
        adjust(env);
    }
    state_ = std::make_unique<AppState>(std::move(env));
    return *state_;
}

void AppHarness::destroy() {
    SessionStore::waitForDraftWrites();
    state_.reset();
    SessionStore::waitForDraftWrites();
}

QString AppHarness::dataDir() const {
    return DataFolder::path();
}
