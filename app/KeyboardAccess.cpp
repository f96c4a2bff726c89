#include "KeyboardAccess.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

struct AccessibleName {
    const char* control; // object name
    const char* name;
};

// In tab order. Frame captions name the frames already.
constexpr AccessibleName kNames[]{
    {"txtMonitor", "通讯监视"},
    {"ComboPort", "串口"},
    {"Combt", "串口波特率"},
    {"cmdClosePort", "关闭串口"},
    {"cmdOpenPort", "打开串口"},
    {"Command1", "自动查找模块"},
    {"CH1", "通道1温度"},
    {"Command8", "读取通道1温度"},
    {"CH2", "通道2温度"},
    {"Command9", "读取通道2温度"},
    {"Command12", "读取两个通道温度"},
    {"Command24", "偏移值清零"},
    {"Command3", "设置通道1偏移值"},
    {"just1", "通道1偏移值"},
    {"Command2", "读取通道1偏移值"},
    {"Command13", "设置通道2偏移值"},
    {"just2", "通道2偏移值"},
    {"Command14", "读取通道2偏移值"},
    {"Command19", "设置两个通道偏移值"},
    {"Command22", "读取两个通道偏移值"},
    {"Command10", "传感器类型复位"},
    {"Command26", "设置通道1传感器类型"},
    {"Array_type_CH1", "通道1传感器类型"},
    {"Command27", "读取通道1传感器类型"},
    {"Command41", "设置通道2传感器类型"},
    {"Array_type_CH2", "通道2传感器类型"},
    {"Command40", "读取通道2传感器类型"},
    {"Command15", "设置两个通道传感器类型"},
    {"Command11", "读取两个通道传感器类型"},
    {"Command21", "设置站地址"},
    {"fhGPRSaddr", "站地址"},
    {"Command20", "读取站地址"},
    {"Command6", "设置模块波特率"},
    {"bt", "模块波特率"},
    {"Command7", "读取模块波特率"},
    {"NtcTemp", "模块温度"},
    {"Command25", "读取模块温度"},
    {"Command23", "清空通讯监视"},
    {"lblLinkStatus", "通讯状态"},
    {"lblCounters", "通讯计数"},
    {"chkPoll", "连续读取"},
    {"cboInterval", "连续读取间隔"},
    {"chkShowPoll", "显示轮询帧"},
    {"cmdTrend", "打开温度曲线窗口"},
    {"cmdRecord", "打开配置与记录窗口"},
};

} // namespace

void MakeKeyboardAccessible(QWidget& window) {
    for (const AccessibleName& entry : kNames) {
        auto* control = window.findChild<QWidget*>(QLatin1String(entry.control));
        Q_ASSERT_X(control, "MakeKeyboardAccessible", entry.control);
        if (!control)
            continue;
        const QString name = QString::fromUtf8(entry.name);
        control->setAccessibleName(name);
        // On Linux Qt reports a list's current entry as its name and names
        // it through the labels that are its buddies: give it one, unseen.
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            auto* label = new QLabel(name, list->parentWidget());
            label->setObjectName(list->objectName() + QStringLiteral("Name"));
            label->setBuddy(list);
            label->hide();
        }
    }
    for (auto* box : window.findChildren<QPlainTextEdit*>())
        box->setTabChangesFocus(true);
    // Outside a dialog an auto-default button is pressed by Enter when it has
    // the focus, and nothing else changes.
    for (auto* button : window.findChildren<QPushButton*>())
        button->setAutoDefault(true);
}
