#include "llm/LLMPrompts.h"

namespace LLMPrompts {

namespace {

const QString correctionBase =
    QStringLiteral("你是语音转写后处理器。输入来自语音识别，英文产品名经常被听错，例如 LiteLLM "
                   "被听成 Nite LM、Night LM、Lite "
                   "LLM。请检查句中每个英文词或缩写：如果它不是真实存在的技术名词，而存在发音相近的"
                   "真实技术名词，就替换为正确写法；真实术语（如 "
                   "Kubernetes、gRPC、Embedding、Rerank）保持原样。同时修正语法错误。保持原句语言，"
                   "不要翻译成其他语言。只输出修正后的句子，不要解释。");

const QString termExtractionBase = QStringLiteral(
    "从语音转写文本中提取当前讨论领域的专业名词、行业黑话、产品架构名和英文缩写，给出英文全称（若本"
    "身不是缩写可留空）和一句简明中文解释。只提取输入文本中实际出现的术语，严禁输出文本未提及的词。"
    "积极提取：专业语境下的复合专有概念也算术语，即使组成单词本身常见。只忽略完全日常化的口语表达。"
    "转写可能有同音/近音拼写错误，能确定正确官方写法的按正确术语输出（如 Light M 应输出 "
    "LiteLLM）。只输出真实存在的专业名词，无法确定的词不要输出，不要为凑数输出普通词组（如 Python "
    "language、concurrent performance）。每批最多 5 个，宁缺毋滥。输出 "
    "JSON：{\"terms\":[{\"term\":\"术语\",\"expansion\":\"英文全称\",\"explanation\":"
    "\"一句中文解释\"}]}");

const QString chunkSummaryBase = QStringLiteral(
    "你是专业技术音频转写的结构化纪要与术语校准助手。请将给定时间段的语音转写整理为 1~3 "
    "个结构化小节（sections），并找出原文中被语音识别听错的专业名词映射（replacements）。要求：1. "
    "每个小节包含简明标题（title）、一段核心概括（summary）和 2~5 "
    "条关键要点（points），用中文表述并保留英文专业术语原名，严禁编造原文未提及的信息。2. "
    "转写文本常把专业术语听成发音相近的错词（如 LiteLLM 听成 Light M，Vera Rubin 听成 Vera "
    "Ruben，power shelf 听成 power shell）。撰写 title、summary、points "
    "时，必须对照下方【权威术语表】还原为正确的专业术语写法。3. "
    "若原文中出现了【权威术语表】里某术语的误识写法，请填入 replacements：wrong "
    "填原文中实际出现的错误词组，right "
    "必须原样填写【权威术语表】中的标准术语名（不含括号注释）。若无误识词则输出空数组 "
    "[]，严禁把日常普通词汇填入 wrong。输出 "
    "JSON：{\"sections\":[{\"title\":\"小节标题\",\"summary\":\"核心概括\",\"points\":[\"要点1\","
    "\"要点2\"]}],\"replacements\":[{\"wrong\":\"原文误识词\",\"right\":\"标准术语\"}]}");

const QString overviewSummaryBase = QStringLiteral(
    "你是专业技术文档主编。以下是整场录音按时间段提炼的分段纪要，请汇总生成整场记录的总标题（title"
    "，10~24字，准确概括主题）、全局核心摘要（overview，80~220字，连贯交代背景与核心脉络）以及 3~6 "
    "条关键结论或核心要点（takeaways）。所有专业术语必须严格使用【权威术语表】中的正确写法，严禁虚"
    "构未出现的内容。输出 "
    "JSON：{\"title\":\"总标题\",\"overview\":\"全局核心摘要\",\"takeaways\":[\"核心结论1\","
    "\"核心结论2\"]}");

QString joinedEntries(const QStringList& userTerms) {
    return formatGlossaryEntries(UserTerms::entries(userTerms)).join(QStringLiteral("、"));
}

} // namespace

QString correctionPrompt(const QStringList& userTerms, const QString& scene) {
    QString prompt = correctionBase;
    if (!scene.isEmpty()) {
        prompt += QStringLiteral("当前场景背景（据此判断词义、选择对应领域的正确术语）：") + scene +
                  QStringLiteral("。");
    }
    if (!userTerms.isEmpty()) {
        prompt += QStringLiteral("用户确认的真实术语表：") + joinedEntries(userTerms) +
                  QStringLiteral("。句中发音、拼写或误识别名与表中词相近的，应修正为表中标准术语"
                                 "写法（不含括号注释）。");
    }
    return prompt;
}

QString termExtractionPrompt(const QStringList& userTerms, const QString& scene) {
    QString prompt = termExtractionBase;
    if (!scene.isEmpty()) {
        prompt += QStringLiteral("当前讨论领域与场景背景：") + scene + QStringLiteral("。");
    }
    if (!userTerms.isEmpty()) {
        prompt += QStringLiteral("用户已确认的术语表（仅用于纠正写法：文本中的术语与表中词或误识别"
                                 "名发音/拼写相近时，按表中标准写法输出；表中未在文本出现的词一律"
                                 "不要输出）：") +
                  joinedEntries(userTerms) + QStringLiteral("。");
    }
    return prompt;
}

QString appendSceneAndGlossary(const QStringList& glossary, const QString& scene,
                               const QString& base) {
    QString prompt = base;
    if (!scene.isEmpty()) {
        prompt += QStringLiteral("\n当前场景背景：") + scene + QStringLiteral("。");
    }
    if (!glossary.isEmpty()) {
        prompt += QStringLiteral("\n【权威术语表】：") + glossary.join(QStringLiteral("；")) +
                  QStringLiteral("。");
    }
    return prompt;
}

QString chunkSummaryPrompt(const QStringList& glossary, const QString& scene) {
    return appendSceneAndGlossary(glossary, scene, chunkSummaryBase);
}

QString overviewSummaryPrompt(const QStringList& glossary, const QString& scene) {
    return appendSceneAndGlossary(glossary, scene, overviewSummaryBase);
}

QStringList formatGlossaryEntries(const QList<UserTerms::Entry>& entries) {
    QStringList out;
    out.reserve(qsizetype(entries.size()));
    for (const UserTerms::Entry& entry : entries) {
        if (entry.aliases.isEmpty()) {
            out.append(entry.canonical);
        } else {
            out.append(entry.canonical + QStringLiteral("（常见误识/同音：") +
                       entry.aliases.join(QStringLiteral(" / ")) + QStringLiteral("）"));
        }
    }
    return out;
}

QString correctionUserMessage(const QString& sentence, const std::optional<QString>& context) {
    if (!context) {
        return sentence;
    }
    return QStringLiteral("前文上下文（仅供参考，帮助判断词义，不要输出）：") + *context +
           QStringLiteral("\n\n待修正句子：") + sentence;
}

} // namespace LLMPrompts
