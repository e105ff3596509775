// The enumeration tables: a case added to an enumeration without a row would
// be stored and shown as the first row's; stored values must never move.
#include "app/FieldTables.h"
#include "app/StateEnums.h"

#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QSet>

namespace {

// Every case of the enumeration has exactly one row, and no two rows share
// a stored value.
template <typename E, typename R, std::size_t N> void expectComplete(const R (&table)[N]) {
    // Works only for enumerations registered with Qt's meta-object system. The trace names the
    // enumeration in a failure, since all the tables go through this one function.
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    SCOPED_TRACE(meta.enumName());
    // The count alone is not enough: for three cases, the rows Auto, Auto, Zh would pass here. The
    // loop below then finds two rows for Auto and none for En.
    EXPECT_EQ(std::size_t(meta.keyCount()), N);
    for (int i = 0; i < meta.keyCount(); ++i) {
        int rows = 0;
        for (const R& row : table) {
            // Compared by the case's value, not its index, so the cases need not be numbered from
            // zero.
            rows += int(row.value) == meta.value(i) ? 1 : 0;
        }
        EXPECT_EQ(rows, 1) << meta.key(i);
    }
    // Tables whose rows have no `raw` member skip this at compile time.
    if constexpr (requires(const R& r) { r.raw; }) {
        QSet<QString> raws;
        for (const R& row : table) {
            raws.insert(QString::fromLatin1(row.raw));
        }
        // The set drops repeats, so two rows with one stored value leave it smaller than N.
        EXPECT_EQ(std::size_t(raws.size()), N);
    }
}

} // namespace

// The enumeration is named in each call because it cannot be deduced from the table. A new table
// is checked only once it has a line here.
TEST(FieldTables, EveryCaseHasExactlyOneRow) {
    namespace F = StateEnums;
    expectComplete<F::AudioLanguage>(FieldTables::audioLanguages);
    expectComplete<F::ASRBackend>(FieldTables::asrBackends);
    expectComplete<F::LLMBackend>(FieldTables::llmBackends);
    expectComplete<F::WindowMode>(FieldTables::windowModes);
    expectComplete<F::SettingsTab>(FieldTables::settingsTabs);
    expectComplete<AudioSource::Kind>(FieldTables::sourceKinds);
}

TEST(FieldTables, StoredValuesReadBackAndAnythingElseIsTheDefault) {
    namespace F = StateEnums;
    // Spelled out here instead of taken from the table, so that changing a stored value there
    // fails the test.
    const std::pair<F::AudioLanguage, const char*> languages[] = {{F::AudioLanguage::Auto, "auto"},
                                                                  {F::AudioLanguage::Zh, "zh"},
                                                                  {F::AudioLanguage::En, "en"}};
    for (const auto& [language, raw] : languages) {
        EXPECT_EQ(F::rawValue(language), QLatin1String(raw));
        EXPECT_EQ(F::audioLanguageFromRaw(QLatin1String(raw)), language) << raw;
    }
    EXPECT_EQ(F::rawValue(F::ASRBackend::Remote), QStringLiteral("remote"));
    EXPECT_EQ(F::asrBackendFromRaw(QStringLiteral("remote")), F::ASRBackend::Remote);
    EXPECT_EQ(F::rawValue(F::LLMBackend::DeepSeek), QStringLiteral("deepseek"));
    EXPECT_EQ(F::llmBackendFromRaw(QStringLiteral("deepseek")), F::LLMBackend::DeepSeek);
    EXPECT_EQ(F::rawValue(F::WindowMode::Floating), QStringLiteral("floating"));
    EXPECT_EQ(F::rawValue(F::SettingsTab::Domain), QStringLiteral("domain"));

    // Matching is exact: case and spaces count. "Remote" is not "remote" and reads as Local. Each
    // string goes through all three readers, and none of them is a stored value checked above.
    for (const QString& other : {QString(), QStringLiteral("ZH"), QStringLiteral(" zh"),
                                 QStringLiteral("Remote"), QStringLiteral("DeepSeek")}) {
        EXPECT_EQ(F::audioLanguageFromRaw(other), F::AudioLanguage::Auto) << other.toStdString();
        EXPECT_EQ(F::asrBackendFromRaw(other), F::ASRBackend::Local) << other.toStdString();
        EXPECT_EQ(F::llmBackendFromRaw(other), F::LLMBackend::Local) << other.toStdString();
    }
}
