#pragma once

#include <QString>

// The languages a session is transcribed in: the code the preferences and
// the session files store and the text the pickers and the exports show.
// The settings' enumeration is built on these, so a language is named once
// below the layer that has the enumeration.
namespace LanguageNames {

struct Name {
    const char* code;  // ASCII; what is stored
    const char* label; // UTF-8
};

inline constexpr Name autoDetect{"auto", "中英自动"};
inline constexpr Name chinese{"zh", "中文"};
inline constexpr Name english{"en", "英文"};

// The label of a stored code; a code of no language here (a file written
// elsewhere) is shown as it stands.
inline QString labelOf(const QString& code) {
    for (const Name& name : {autoDetect, chinese, english}) {
        if (code == QLatin1String(name.code)) {
            return QString::fromUtf8(name.label);
        }
    }
    return code;
}

} // namespace LanguageNames
