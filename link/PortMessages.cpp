/*
 * Builds each port message from a fixed template, filling its %n placeholders in order with
 * QString::arg.
 */
#include "PortMessages.h"

QString NoPermissionMessage(const QString& device) {
    return QStringLiteral("无权打开串口 %1: 请将当前用户加入 dialout 组"
                          "(sudo usermod -aG dialout $USER), 然后注销并重新登录")
        .arg(device);
}

QString PortLostMessage(const QString& reason) {
    return QStringLiteral("串口已断开: ") + reason;
}

QString PortBusyMessage(const QString& device, qint64 pid) {
    const QString line = QStringLiteral("串口 %1 已被其他程序占用").arg(device);
    // A pid of 0 or less leaves the holder unnamed; for example, pid 4211 appends " (PID 4211)" to
    // the busy line.
    return pid > 0 ? line + QStringLiteral(" (PID %1)").arg(pid) : line;
}

QString RateRefusedMessage(const QString& device, int rate, const QString& reason) {
    return QStringLiteral("串口 %1 不支持波特率 %2: %3").arg(device).arg(rate).arg(reason);
}

QString RateNotTakenMessage(int newRate, int oldRate) {
    return QStringLiteral("模块确认了波特率 %1, 但仍以波特率 %2 应答").arg(newRate).arg(oldRate);
}
