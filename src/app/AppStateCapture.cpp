/*
 * Asks the platform for microphone and screen-capture permission and turns the answers into
 * session notices, phase changes or a new start. Both callbacks hold the state through a QPointer,
 * so an answer that arrives after its destruction touches nothing.
 */
#include "app/AppState.h"

#include "app/MainThreadPost.h"
#include "app/SystemPermissions.h"

#include <QPromise>

void AppState::requestMicrophoneAccess() {
    if (!env_->permissions) {
        return;
    }
    env_->permissions->requestMicrophoneAccess([self = QPointer<AppState>(this)](bool granted) {
        if (!self) {
            return;
        }
        if (granted) {
            self->session_->assignNeedsMicPermission(false);
            (void)self->start();
        } else {
            self->session_->assignNotice(
                QStringLiteral("麦克风权限被拒绝，请在系统设置 → 声音 → 输入中开启后重启应用。"));
        }
    });
}

QFuture<void> AppState::requestScreenRecordingPermission() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    env_->permissions->requestScreenCapture([weak = QPointer<AppState>(this), done](bool granted) {
        if (weak) {
            if (granted) {
                weak->session_->assignNotice(QStringLiteral("已授权。若仍无法开始，请点「重启应用」。"));
                weak->session_->assignPhase(Phase::Idle);
            } else {
                weak->session_->assignNotice(
                    QStringLiteral("权限被拒绝，请在系统设置 → 隐私与安全性 → 屏幕录制中开启。"));
            }
        }
        // Outside the check on the state, so the future ends alike on a grant, a refusal and a
        // state that is already gone.
        done->finish();
    });
    return future;
}
