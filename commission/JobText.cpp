/*
 * Turns a JobResult into the technician's lines. JobListLines reports what the job wrote, left
 * unconfirmed and left unwritten, MismatchText reports one profile setting that read back
 * differently, and SettingsText lists settings with their values. All of them take field names
 * from FieldLabel and values from FieldText, through the two local helpers.
 */
#include "JobText.h"

#include "ProfileCompare.h"

namespace {

// Joins the settings' field labels with commas. An empty list gives "无", so a list line is never
// left blank after its colon.
QString Labels(const std::vector<Setting>& settings) {
    QStringList labels;
    for (const Setting& setting : settings)
        labels << FieldLabel(setting.field);
    return labels.isEmpty() ? QStringLiteral("无") : labels.join(QStringLiteral(", "));
}

// Gives "label=value" pairs joined by commas. Unlike Labels, an empty list gives an empty string,
// not "无".
QString ValuesText(const std::vector<FieldUpdate>& values) {
    QStringList texts;
    for (const FieldUpdate& value : values)
        texts << QStringLiteral("%1=%2").arg(FieldLabel(value.field), FieldText(value));
    return texts.join(QStringLiteral(", "));
}

} // namespace

// Gives no lines at all for a job that was neither stopped nor short of anything. Otherwise the
// written and not-written lines always appear, as "无" when empty. The unconfirmed line appears
// only when there are unconfirmed writes.
QStringList JobListLines(const JobResult& result) {
    const bool stopped = result.end == JobResult::End::Stopped;
    const bool whole = result.unconfirmed.empty() && result.notWritten.empty() && !result.refused;
    QStringList lines;
    if (whole && !stopped)
        return lines;
    lines << QStringLiteral("已写入: %1").arg(Labels(result.written));
    if (!result.unconfirmed.empty()) {
        QStringList items;
        for (const UnconfirmedWrite& write : result.unconfirmed)
            items << QStringLiteral("%1 (%2)").arg(
                FieldLabel(write.setting.field),
                write.holds.empty() ? QStringLiteral("模块所存未知")
                                    : QStringLiteral("读回 ") + ValuesText(write.holds));
        lines << QStringLiteral("未确认: %1").arg(items.join(QStringLiteral(", ")));
    }
    // NotWritten() puts the refused write first and then those never sent. A refusal therefore
    // shows here even when result.notWritten itself is empty.
    lines << QStringLiteral("未写入: %1").arg(Labels(result.NotWritten()));
    if (stopped)
        lines << QStringLiteral("已停止");
    return lines;
}

QString MismatchText(const Mismatch& mismatch) {
    return QStringLiteral("不符: %1 应为 %2, 读回 %3%4")
        .arg(FieldLabel(mismatch.setting.field), mismatch.setting.ExpectedText(),
             mismatch.readBack ? FieldText(*mismatch.readBack) : QStringLiteral("无"),
             mismatch.refused ? QStringLiteral(" (模块拒绝写入)") : QString());
}

// A setting whose field has no value among `values` is skipped silently. The text can therefore
// name fewer settings than were given.
QString SettingsText(const std::vector<Setting>& settings, const std::vector<FieldUpdate>& values) {
    QStringList texts;
    for (const Setting& setting : settings)
        if (const auto value = ValueOf(setting.field, values))
            texts << QStringLiteral("%1=%2").arg(FieldLabel(setting.field), FieldText(*value));
    return texts.join(QStringLiteral(", "));
}
