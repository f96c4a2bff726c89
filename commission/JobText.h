#pragma once

#include "CommissioningJob.h"

#include <QString>
#include <QStringList>
#include <vector>

// A commissioning job's account in the technician's words, the same in the
// window and in qx57ctl.

// The three lists, where there is more to say than that everything was
// written: "已写入: 通道1类型, 站地址", "未确认: 通道2偏移 (读回 通道2偏移=1.5)",
// "未写入: 波特率"; and "已停止" for a stopped job.
QStringList JobListLines(const JobResult& result);

// "不符: 站地址 应为 5, 读回 7", "... (模块拒绝写入)".
QString MismatchText(const Mismatch& mismatch);

// "通道1类型=K, 站地址=1": the settings' fields with their values among `values`.
QString SettingsText(const std::vector<Setting>& settings, const std::vector<FieldUpdate>& values);
