#pragma once

#include <QString>

// The eye button beside a key field: what it shows and what its tool tip
// says it will do next. Both key fields start hidden.
namespace KeyReveal {

inline QString eyeIcon(bool revealed) {
    return revealed ? QStringLiteral("eye.slash") : QStringLiteral("eye");
}

inline QString eyeToolTip(bool revealed) {
    return revealed ? QStringLiteral("隐藏密钥") : QStringLiteral("显示密钥以便核对是否粘错");
}

} // namespace KeyReveal
