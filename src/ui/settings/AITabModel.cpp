/*
 * Sits between the AI tab and two parts it does not own: the stored back-end settings and the
 * connection tests. Constant tables supply the tiles, cards, presets and effort levels, while the
 * current values are read from the parts on each call. Edits go straight to the settings, and
 * those to key, address or model also clear the last test result. Each action does nothing until
 * both parts are set. Static functions hold the rules for matching addresses and naming effort
 * levels, so these work on plain values without a model object.
 */
#include "ui/settings/AITabModel.h"

#include "ui/settings/ConnectionTestLine.h"
#include "ui/settings/KeyReveal.h"

#include <QUrl>

namespace {

using LLMBackend = StateEnums::LLMBackend;

// The first row's address and model are the state's defaults.
constexpr AITabModel::CloudProviderPreset presetTable[] = {
    {"deepseek", "DeepSeek 官方", "性价比高·推荐", "https://api.deepseek.com", "deepseek-chat"},
    {"siliconflow", "硅基流动", "国内高速直连", "https://api.siliconflow.cn/v1",
     "Qwen/Qwen2.5-7B-Instruct"},
    {"openai", "OpenAI 官方", "国际标准", "https://api.openai.com/v1", "gpt-4o-mini"},
    {"openrouter", "OpenRouter", "多模型聚合", "https://openrouter.ai/api/v1",
     "deepseek/deepseek-chat"},
};

// The values are what the settings store and the menu hands back. effortTitle spells out the same
// titles, so a changed level has to be changed there too.
constexpr AITabModel::EffortLevel effortTable[] = {
    {"低", "low"},
    {"高", "high"},
    {"最高", "max"},
};

struct Tile {
    const char* icon;
    const char* title;   // UTF-8
    const char* caption; // UTF-8
};

constexpr Tile tileTable[] = {
    {"text.book.closed.fill", "① 实时术语解释", "自动识别行业缩写与技术名词，弹出中文释义卡片"},
    {"wand.and.stars", "② 听错词自动校准", "把识别成近音词的英文产品名修正回官方标准拼写"},
    {"doc.richtext.fill", "③ 结构化会议纪要", "导出 HTML 时自动提炼分段摘要、要点与全文勘误"},
};

struct BackendCard {
    LLMBackend backend;
    const char* icon;
    const char* badge;   // UTF-8
    const char* title;   // UTF-8
    const char* caption; // UTF-8
};

// The backend value goes out to QML as an int in backendCards and comes back through
// selectBackend.
constexpr BackendCard backendTable[] = {
    {LLMBackend::DeepSeek, "cloud.fill", "推荐 · 极速省电", "云端大模型 API",
     "接入 DeepSeek / 硅基流动 / OpenAI 等接口，不占电脑内存，术语解释与长纪要总结最快最准。"},
    {LLMBackend::Local, "desktopcomputer", "免费 · 纯本地", "本机离线 Ollama",
     "通过本机运行的 Ollama 调用开源小模型（如 Qwen），全程断网可用，适合高密级内网会议。"},
};

// The DeepSeek API's registered domain: its preset's host without the
// first label.
const QString& deepSeekDomain() {
    // Dropping the first dot-separated label turns a host a.b.c into b.c. This relies on the
    // DeepSeek preset staying first in the table; the result is computed once and kept.
    static const QString domain =
        QUrl(QString::fromLatin1(presetTable[0].baseURL)).host().section(QLatin1Char('.'), 1);
    return domain;
}

// Just these two characters are stripped; a tab or line break stays and makes presetMatching fail.
bool isTrimmedAway(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char(' ');
}

} // namespace

// Both callbacks read the members when they run, so the menu can be created here, before any part
// is set. Until the settings arrive it has no rows.
AITabModel::AITabModel(QObject* parent) : PartBoundModel(parent) {
    effortMenu_ = choiceMenu(
        [this] {
            return backends_ ? effortMenuRows(backends_->deepSeekEffort())
                             : std::vector<ChoiceMenuRow>{};
        },
        [this](const QString& effort) { setEffort(effort); });
}

void AITabModel::setBackends(BackendSettings* backends) {
    if (replacePart(backends_, backends)) {
        Q_EMIT backendsChanged();
    }
}

void AITabModel::setConnectionTests(ConnectionTests* connectionTests) {
    if (replacePart(connectionTests_, connectionTests)) {
        Q_EMIT connectionTestsChanged();
    }
}

// These signals stand behind the properties notified by `changed`: the address decides the
// selected chip and the thinking row, the effort its title, and the test result the test line. A
// property that reads another stored value needs that value's signal here as well.
void AITabModel::follow() {
    changeOn(backends_.get(), &BackendSettings::cloudBaseURLChanged,
             &BackendSettings::deepSeekEffortChanged);
    changeOn(connectionTests_.get(), &ConnectionTests::llmTestResultChanged);
}

QVariantList AITabModel::taskTiles() {
    QVariantList tiles;
    for (const Tile& tile : tileTable) {
        tiles.push_back(QVariantMap{
            {QStringLiteral("icon"), QString::fromLatin1(tile.icon)},
            {QStringLiteral("title"), QString::fromUtf8(tile.title)},
            {QStringLiteral("caption"), QString::fromUtf8(tile.caption)},
        });
    }
    return tiles;
}

QVariantList AITabModel::backendCards() {
    QVariantList cards;
    for (const BackendCard& card : backendTable) {
        // The keys are the names QML reads. Titles, badges and captions hold Chinese text and need
        // fromUtf8; fromLatin1 would garble them, and serves for the plain ASCII icon names.
        cards.push_back(QVariantMap{
            {QStringLiteral("backend"), int(card.backend)},
            {QStringLiteral("icon"), QString::fromLatin1(card.icon)},
            {QStringLiteral("badge"), QString::fromUtf8(card.badge)},
            {QStringLiteral("title"), QString::fromUtf8(card.title)},
            {QStringLiteral("caption"), QString::fromUtf8(card.caption)},
        });
    }
    return cards;
}

std::span<const AITabModel::CloudProviderPreset> AITabModel::cloudPresetTable() {
    return presetTable;
}

QVariantList AITabModel::cloudPresets() {
    QVariantList presets;
    for (const CloudProviderPreset& preset : presetTable) {
        presets.push_back(QVariantMap{
            {QStringLiteral("id"), QString::fromLatin1(preset.id)},
            {QStringLiteral("name"), QString::fromUtf8(preset.name)},
            {QStringLiteral("tag"), QString::fromUtf8(preset.tag)},
            {QStringLiteral("baseURL"), QString::fromLatin1(preset.baseURL)},
            {QStringLiteral("defaultModel"), QString::fromLatin1(preset.defaultModel)},
        });
    }
    return presets;
}

QString AITabModel::defaultCloudURL() {
    // The first preset doubles as the default, so reordering the table changes this too.
    return QString::fromLatin1(presetTable[0].baseURL);
}

QString AITabModel::keyPlaceholder() {
    return QStringLiteral("粘贴服务商提供的 sk-... 密钥");
}

int AITabModel::selectedPreset() const {
    // Derived from the address each time, so typing a preset's address by hand selects its chip,
    // and altering it deselects the chip again.
    return ready() ? presetMatching(backends_->cloudBaseURL()) : -1;
}

bool AITabModel::showsThinkingRow() const {
    return ready() && showsThinkingRow(backends_->cloudBaseURL());
}

QString AITabModel::effortTitle() const {
    // Without both parts the empty level falls through to "高".
    return effortTitle(ready() ? backends_->deepSeekEffort() : QString());
}

void AITabModel::setRevealKey(bool reveal) {
    // Without this check, setting the same value again would notify the key field, icon and
    // tooltip for nothing.
    if (revealKey_ == reveal) {
        return;
    }
    revealKey_ = reveal;
    Q_EMIT revealKeyChanged();
}

QString AITabModel::eyeIcon() const {
    return KeyReveal::eyeIcon(revealKey_);
}

QString AITabModel::eyeToolTip() const {
    return KeyReveal::eyeToolTip(revealKey_);
}

QVariantMap AITabModel::testLine() const {
    // Missing parts are treated like a test that has no result.
    return ConnectionTestLine::forLanguageModel(ready() ? connectionTests_->llmTestResult()
                                                        : std::nullopt)
        .toVariantMap();
}

void AITabModel::selectBackend(StateEnums::LLMBackend backend) {
    if (ready()) {
        backends_->setLLMBackend(backend);
    }
}

void AITabModel::applyCloudPreset(int index) {
    // Rejects -1, which selectedPreset uses for no match, before the index is cast to unsigned and
    // compared with the table size.
    if (!ready() || index < 0 || size_t(index) >= std::size(presetTable)) {
        return;
    }
    const CloudProviderPreset& preset = presetTable[index];
    backends_->setCloudBaseURL(QString::fromLatin1(preset.baseURL));
    backends_->setDeepSeekModel(QString::fromLatin1(preset.defaultModel));
    // The old result was obtained with the previous address and model and says nothing about the
    // new ones.
    connectionTests_->clearLLMResult();
}

void AITabModel::editKey(const QString& text) {
    if (ready()) {
        backends_->editDeepSeekKey(text);
        connectionTests_->clearLLMResult();
    }
}

// The destructor calls this too, so a key still being edited is stored when the tab goes away. The
// parts are held by QPointer, which turns null if one is destroyed first; ready() then skips the
// call.
void AITabModel::finishKeyEdit() {
    if (ready()) {
        backends_->storeEditedKeys();
    }
}

void AITabModel::editBaseURL(const QString& text) {
    if (ready()) {
        backends_->setCloudBaseURL(text);
        connectionTests_->clearLLMResult();
    }
}

void AITabModel::editModel(const QString& text) {
    if (ready()) {
        backends_->setDeepSeekModel(text);
        connectionTests_->clearLLMResult();
    }
}

void AITabModel::setThinking(bool thinking) {
    if (ready()) {
        backends_->setDeepSeekThinking(thinking);
    }
}

void AITabModel::setEffort(const QString& effort) {
    if (ready()) {
        backends_->setDeepSeekEffort(effort);
    }
}

// The return value is dropped because the outcome is read from the connection tests' stored
// result, whose change signal refreshes testLine.
void AITabModel::testConnection() {
    if (ready()) {
        (void)connectionTests_->testLLMConnection();
    }
}

// The first preset's address with a trailing slash and spaces around it gives 0. The second
// preset's address without its "/v1" gives -1, as only whole addresses match.
int AITabModel::presetMatching(const QString& baseURL) {
    qsizetype begin = 0;
    qsizetype end = baseURL.size();
    while (begin < end && isTrimmedAway(baseURL[begin])) {
        ++begin;
    }
    // Stopping at begin keeps the slice length from going negative when the address is empty or
    // consists of slashes and spaces alone.
    while (end > begin && isTrimmedAway(baseURL[end - 1])) {
        --end;
    }
    const QStringView trimmed = QStringView(baseURL).sliced(begin, end - begin);
    for (size_t i = 0; i < std::size(presetTable); ++i) {
        if (trimmed.compare(QLatin1String(presetTable[i].baseURL), Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

bool AITabModel::showsThinkingRow(const QString& baseURL) {
    // Looser than presetMatching: a DeepSeek address with an extra path selects no chip but still
    // shows the row. Lowering the address is enough, as QUrl gives the domain in lower case.
    return baseURL.toLower().contains(deepSeekDomain());
}

std::span<const AITabModel::EffortLevel> AITabModel::effortLevels() {
    return effortTable;
}

// The comparison is exact, so an unknown value such as "medium" shows as "高" here while
// effortMenuRows checks no row for it.
QString AITabModel::effortTitle(const QString& effort) {
    if (effort == QLatin1String("low")) {
        return QStringLiteral("低");
    }
    if (effort == QLatin1String("max")) {
        return QStringLiteral("最高");
    }
    return QStringLiteral("高");
}

std::vector<ChoiceMenuRow> AITabModel::effortMenuRows(const QString& effort) {
    std::vector<ChoiceMenuRow> rows;
    for (const EffortLevel& level : effortTable) {
        const QString value = QString::fromLatin1(level.value);
        rows.push_back({QString::fromUtf8(level.title), effort == value, false, value});
    }
    return rows;
}
