#include "platform/SecretStore.h"

QString SecretStore::Error::description() const {
    switch (kind) {
    case Kind::Unavailable:
        return QStringLiteral("无法连接系统钥匙串服务：%1").arg(detail);
    case Kind::Locked:
        return QStringLiteral("系统钥匙串已锁定：%1").arg(detail);
    case Kind::Failed:
        return QStringLiteral("系统钥匙串操作失败：%1").arg(detail);
    }
    return {};
}
