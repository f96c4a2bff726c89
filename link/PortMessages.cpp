#include "PortMessages.h"

QString NoPermissionMessage(const QString& device) {
    return QStringLiteral("无权打开串口 %1: 请将当前用户加入 dialout 组"
                          "(sudo usermod -aG dialout $USER), 然后注销并重新登录")
        .arg(device);
}

QString PortLostMessage(const QString& reason) {
    return QStringLiteral("串口已断开: ") + reason;
}
