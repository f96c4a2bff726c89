#include "TrendCsv.h"

#include <QStringList>

namespace TrendCsv {

QString Header() {
    return QStringLiteral("时间,通道1(℃),通道2(℃),模块温度(℃)");
}

QString Row(const QDateTime& time, const std::optional<QString>& ch1,
            const std::optional<QString>& ch2, const std::optional<QString>& module) {
    // The values are numbers or "错误": none needs quoting.
    return QStringList{time.toLocalTime().toString(Qt::ISODateWithMs), ch1.value_or(QString()),
                       ch2.value_or(QString()), module.value_or(QString())}
        .join(u',');
}

} // namespace TrendCsv
