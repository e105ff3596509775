#include "platform/SecretStore.h"

QString SecretStore::Error::description() const {
    switch (kind) {
    case Kind::Unavailable:
        return QStringLiteral("无法连接桌面密钥环服务：%1").arg(detail);
    case Kind::Locked:
        return QStringLiteral("桌面密钥环已锁定：%1").arg(detail);
    case Kind::Failed:
        return QStringLiteral("桌面密钥环操作失败：%1").arg(detail);
    }
    return {};
}
