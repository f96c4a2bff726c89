/*
 * Builds the type-check dialog for one channel and keeps it current. Each edit of the reference
 * text and each LiveReadings::Updated runs Refresh. Refresh takes the latest channel temperature,
 * module temperature and type code from LiveReadings and passes them to Thermo::CheckTypes. When
 * there is no check, the table is emptied and WhyNoCheck names what is lacking; otherwise the
 * situation line, one row per type and the suggestion are rewritten from the check. The
 * constructor asks for fresh temperatures only after its first Refresh, so the dialog opens
 * showing what is already held.
 */
#include "TypeCheckDialog.h"

#include "LiveReadings.h"
#include "LiveText.h"
#include "TypeFinder.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indexes of tblTypes; kColumns is their count and sizes both the table and the per-row
// cell array in Refresh.
enum Column { kType, kReading, kRange, kOff, kColumns };

// `typeCode` -1 where the module has not said it.
QString WhyNoCheck(int typeCode, bool readingsIn, std::optional<double> celsius) {
    // The tests run in the order a technician has to resolve them: an unknown type, then missing
    // readings, then a channel reading with no Celsius value. The last line is reached when all
    // three are present yet CheckTypes still gave no check.
    const auto set = Thermo::TypeOfCode(typeCode);
    if (!set)
        return QStringLiteral("通道类型未知: 请先读取类型");
    if (!readingsIn)
        return QStringLiteral("等待读数…");
    if (!celsius)
        return QStringLiteral("传感器断线, 无法核对");
    return QStringLiteral("读数或模块温度超出%1型分度范围").arg(Thermo::LetterOf(*set));
}

} // namespace

TypeCheckDialog::TypeCheckDialog(const Thermo::ChannelFields& channel, LiveReadings& readings,
                                 QWidget* parent)
    : QDialog(parent), channel_(channel), readings_(readings) {
    setWindowTitle(QStringLiteral("类型核对 - 通道%1").arg(channel_.channel));
    auto* layout = new QVBoxLayout(this);
    lblSituation = new QLabel(this);
    lblSituation->setObjectName(QStringLiteral("lblSituation"));
    layout->addWidget(lblSituation);
    auto* form = new QFormLayout;
    txtReference = new QLineEdit(this);
    txtReference->setObjectName(QStringLiteral("txtReference"));
    txtReference->setPlaceholderText(QStringLiteral("参考温度计或校验仪的读数"));
    form->addRow(QStringLiteral("参考温度(℃):"), txtReference);
    layout->addLayout(form);
    // Starts with no rows; each Refresh sets the row count from the check it gets.
    tblTypes = new QTableWidget(0, kColumns, this);
    tblTypes->setObjectName(QStringLiteral("tblTypes"));
    tblTypes->setHorizontalHeaderLabels({QStringLiteral("类型"), QStringLiteral("读数(℃)"),
                                         QStringLiteral("范围"), QStringLiteral("与参考相差(℃)")});
    tblTypes->verticalHeader()->hide();
    // Cells are for reading only; each Refresh replaces them anyway.
    tblTypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblTypes->horizontalHeader()->setSectionResizeMode(kRange, QHeaderView::Stretch);
    tblTypes->setMinimumWidth(560);
    layout->addWidget(tblTypes);
    lblSuggestion = new QLabel(this);
    lblSuggestion->setObjectName(QStringLiteral("lblSuggestion"));
    layout->addWidget(lblSuggestion);

    // All eight types in view at once.
    tblTypes->setMinimumHeight(tblTypes->horizontalHeader()->sizeHint().height() +
                               9 * tblTypes->verticalHeader()->defaultSectionSize());
    // Refresh runs once before the ask, so the labels show what is already known; the asked
    // temperatures arrive later through Updated.
    connect(txtReference, &QLineEdit::textChanged, this, &TypeCheckDialog::Refresh);
    connect(&readings_, &LiveReadings::Updated, this, &TypeCheckDialog::Refresh);
    Refresh();
    readings_.AskTemperatures();
}

void TypeCheckDialog::Refresh() {
    // Each Latest is empty until the module has answered for that field.
    const auto reading = readings_.Latest(channel_.temperature);
    const auto module = readings_.Latest(Field::ModuleTemperature);
    const auto typeCode = readings_.Latest(channel_.type);
    // A code that arrived but maps to no type gives no set, the same as no code at all.
    const auto set = typeCode ? Thermo::TypeOfCode(typeCode->value) : std::nullopt;
    // `celsius` is empty both with no reading and with a reading that has no Celsius value, which
    // is why WhyNoCheck tests readingsIn first.
    const auto celsius = reading ? Thermo::CelsiusOfWire(reading->value) : std::nullopt;

    const QString referenceText = txtReference->text().trimmed();
    bool referenceOk = false;
    const double referenceValue = referenceText.toDouble(&referenceOk);
    const std::optional<double> reference =
        referenceOk ? std::optional<double>(referenceValue) : std::nullopt;

    // The module sends its temperature in tenths: a value of 253 is passed as 25.3 ℃.
    const auto check = set && celsius && module
                           ? Thermo::CheckTypes(*set, *celsius, module->value / 10.0, reference)
                           : std::nullopt;
    // Set before the early return, so a missing check leaves an empty table rather than rows from
    // an earlier check.
    tblTypes->setRowCount(check ? static_cast<int>(check->rows.size()) : 0);
    if (!check) {
        ShowLiveText(*lblSituation,
                     WhyNoCheck(typeCode ? typeCode->value : -1, reading && module, celsius));
        ShowLiveText(*lblSuggestion, QString());
        return;
    }
    ShowLiveText(*lblSituation,
                 QStringLiteral("设定%1型, 读数 %2 ℃, 模块温度 %3 ℃, 端子电压 "
                                "%4 mV")
                     .arg(Thermo::LetterOf(check->set), Thermo::CelsiusText(check->reading),
                          Thermo::CelsiusText(check->moduleTemperature),
                          QString::number(check->voltage, 'f', 3)));
    for (int row = 0; row < tblTypes->rowCount(); ++row) {
        const Thermo::AsIfReading& r = check->rows[static_cast<std::size_t>(row)];
        // A type the voltage gives no reading for shows a note and leaves its range cell empty;
        // the difference cell gets a mark when the row fits the reference.
        const QString cells[kColumns]{
            Thermo::LetterOf(r.type) +
                (r.type == check->set ? QStringLiteral(" (设定)") : QString()),
            r.celsius ? Thermo::CelsiusText(*r.celsius) : QStringLiteral("无对应读数"),
            !r.celsius                              ? QString()
            : r.verdict == Thermo::RangeVerdict::Ok ? QStringLiteral("在工作范围内")
                                                    : Thermo::RangeText(r.type, r.verdict),
            r.offReference ? Thermo::CelsiusText(*r.offReference) +
                                 (r.fits ? QStringLiteral(" 相符") : QString())
                           : QString(),
        };
        // setItem takes each new item and deletes the one that stood in its place.
        for (int column = 0; column < kColumns; ++column)
            tblTypes->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // The difference column is shown only while the text parses as a number.
    tblTypes->setColumnHidden(kOff, !reference);
    tblTypes->resizeColumnToContents(kType);
    // The suggestion shows with an empty reference or a valid one; only text that fails to parse
    // replaces it with a prompt.
    ShowLiveText(*lblSuggestion, referenceText.isEmpty() || reference
                                     ? Thermo::SuggestionText(*check)
                                     : QStringLiteral("请输入有效的参考温度"));
}
