#include "update/UpdateError.h"

QString UpdateError::description() const {
    switch (kind) {
    case Kind::ServerUnreachable:
        return QStringLiteral("无法连接官方更新服务（%1），请检查网络连接后重试。").arg(text);
    case Kind::HttpStatus:
        return QStringLiteral("更新服务器返回异常状态（HTTP %1），请稍后再试。").arg(status);
    case Kind::ChecksumMismatch:
        return QStringLiteral(
            "下载的安装包完整性哈希（SHA256）校验未通过，已自动清理该文件以保障安全。");
    case Kind::InstallVerificationFailed:
        return QStringLiteral(
                   "更新包校验或解包失败（%1），未对当前版本做任何更改，您也可尝试「浏览器下载」。")
            .arg(text);
    case Kind::InvalidManifest:
        return QStringLiteral("服务端返回的版本配置信息格式无效。");
    case Kind::Cancelled:
        return QStringLiteral("已取消");
    case Kind::DownloadTooLarge:
        return QStringLiteral("下载的安装包超过了预期大小（%1），已自动清理该文件，请稍后再试。")
            .arg(text);
    case Kind::FileSystem:
        break;
    }
    return text;
}
