#include "RecordReport.h"

#include "FontChoices.h"
#include "SaveWhole.h"
#include "SongTi.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>

namespace {

constexpr qreal kTitlePt = 16;
constexpr qreal kHeadingPt = 11.5;
constexpr qreal kBodyPt = 10;
constexpr qreal kSmallPt = 8;
constexpr qreal kRowMm = 7;
// A table's rows, tighter than the lines above them: a record with every
// part, its calibrations among them, still fits the one page.
constexpr qreal kCellMm = 6;
constexpr qreal kPaddingMm = 1.5;
constexpr qreal kLabelMm = 20;
const QColor kHeaderFill(0xE8, 0xE8, 0xE8);
const QString kNone = QStringLiteral("—");
// Ends a text cut for want of room, so that a reader knows there was more.
const QString kCutMark = QStringLiteral("…[已截断]");
// The text of a one-line cell shows where a line break was.
const QString kBreakShown = QStringLiteral(" / ");

// Every kind of line break a technician's text may hold.
const QRegularExpression& LineBreaks() {
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    return breaks;
}

// The windows' face. Unshaped: the CJK faces reach their Latin digits and
// letters through OpenType substitutions, and the PDF writer's text layer
// only knows glyphs the font's character map names, so shaped digits would
// print but not copy or search.
QFont Face(qreal pointSize, bool bold = false) {
    QFont font = SongTi(pointSize, bold);
    font.setStyleStrategy(QFont::PreferNoShaping);
    // Characters the face lacks (those beyond the basic plane above all,
    // such as 𠀀 U+20000) come from a face that has them, where one is
    // installed, before the system's own fallbacks. A list of families is
    // taken as it stands, without substitutes: they come first, in order.
    font.setFamilies(QStringList{font.family()} + QFont::substitutes(font.family()) +
                     FallbackFaces());
    return font;
}

// Where the next line goes on the page, in device units.
class Sheet {
public:
    Sheet(QPainter& painter, const QRectF& page)
        : p_(painter), page_(page), mm_(painter.device()->logicalDpiY() / 25.4), y_(page.top()) {}

    qreal Mm(qreal mm) const { return mm * mm_; }
    void Gap(qreal mm) { y_ += Mm(mm); }
    // The height left above the signature lines at the page's foot.
    qreal Room() const { return page_.bottom() - Mm(kFootMm) - y_; }

    void Title(const QString& text) {
        p_.setFont(Face(kTitlePt, true));
        const qreal height = QFontMetricsF(p_.font()).height() * 1.3;
        p_.drawText(QRectF(page_.left(), y_, page_.width(), height), Qt::AlignCenter, text);
        y_ += height;
        Line(y_, 0.4);
        Gap(3);
    }

    void Heading(const QString& text) {
        if (Room() < Mm(2 * kRowMm))
            return;
        p_.setFont(Face(kHeadingPt, true));
        const qreal height = QFontMetricsF(p_.font()).height() * 1.4;
        p_.drawText(QRectF(page_.left(), y_, page_.width(), height),
                    Qt::AlignLeft | Qt::AlignVCenter, text);
        y_ += height;
    }

    // Label and value pairs, two to a line.
    void Facts(const std::vector<std::pair<QString, QString>>& pairs) {
        const qreal half = page_.width() / 2;
        qreal x = page_.left();
        for (const auto& [label, value] : pairs) {
            if (Room() < Mm(kRowMm))
                return;
            Label(x, label);
            p_.setFont(Face(kBodyPt));
            const QRectF valueBox(x + Mm(kLabelMm), y_, half - Mm(kLabelMm + 2), Mm(kRowMm));
            p_.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter,
                        Elided(value, valueBox.width()));
            if (x > page_.left()) {
                x = page_.left();
                y_ += Mm(kRowMm);
            } else {
                x += half;
            }
        }
        if (x > page_.left())
            y_ += Mm(kRowMm);
    }

    // A label and a text wrapped to the page's width, its own line breaks
    // kept, in at most `maxLines` lines; text that does not fit ends in the
    // cut mark.
    void Paragraph(const QString& label, const QString& text, int maxLines) {
        Label(page_.left(), label);
        p_.setFont(Face(kBodyPt));
        const QFontMetricsF metrics(p_.font());
        const qreal width = page_.width() - Mm(kLabelMm);
        QStringList lines;
        bool cut = false;
        for (const QString& paragraph : (text.isEmpty() ? kNone : text).split(LineBreaks())) {
            const QStringList wrapped = Wrapped(paragraph, width);
            for (const QString& line : wrapped) {
                if (lines.size() == maxLines) {
                    cut = true;
                    break;
                }
                lines << line;
            }
            if (cut)
                break;
        }
        if (cut)
            lines.back() =
                FittedTo(lines.back(), width - metrics.horizontalAdvance(kCutMark)) + kCutMark;
        const qreal top = y_ + (Mm(kRowMm) - metrics.height()) / 2;
        for (int i = 0; i < lines.size(); ++i)
            p_.drawText(QRectF(page_.left() + Mm(kLabelMm), top + i * metrics.lineSpacing(), width,
                               metrics.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[i]);
        y_ += std::max(Mm(kRowMm), (top - y_) * 2 + lines.size() * metrics.lineSpacing());
    }

    // A ruled table; `widths` are fractions of the page's width. Rows that
    // do not fit above the foot are counted in a last line instead.
    void Table(const std::vector<qreal>& widths, const QStringList& header,
               const std::vector<QStringList>& rows) {
        Row(widths, header, true);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const bool last = i + 1 == rows.size();
            if (!last && Room() < Mm(2 * kCellMm)) {
                Note(QStringLiteral("另有 %1 项, 本页未列出").arg(rows.size() - i));
                break;
            }
            Row(widths, rows[i], false);
        }
        Gap(3);
    }

    void Note(const QString& text) {
        p_.setFont(Face(kBodyPt));
        p_.drawText(QRectF(page_.left(), y_, page_.width(), Mm(kRowMm)),
                    Qt::AlignLeft | Qt::AlignVCenter, Elided(text, page_.width()));
        y_ += Mm(kRowMm);
    }

    // The signature lines and the record's identity at the page's foot.
    void Foot(const QString& identity) {
        qreal y = page_.bottom() - Mm(kFootMm) + Mm(4);
        p_.setFont(Face(kBodyPt));
        const qreal third = page_.width() / 3;
        const QStringList signatures{QStringLiteral("调试人签字:"), QStringLiteral("验收人签字:"),
                                     QStringLiteral("日期:")};
        for (int i = 0; i < signatures.size(); ++i) {
            const qreal x = page_.left() + i * third;
            p_.drawText(QRectF(x, y, third, Mm(kRowMm)), Qt::AlignLeft | Qt::AlignBottom,
                        signatures[i]);
            const qreal labelWidth = QFontMetricsF(p_.font()).horizontalAdvance(signatures[i]);
            p_.setPen(QPen(Qt::black, Mm(0.2)));
            p_.drawLine(QPointF(x + labelWidth + Mm(1), y + Mm(kRowMm) - Mm(0.5)),
                        QPointF(x + third - Mm(4), y + Mm(kRowMm) - Mm(0.5)));
        }
        y += Mm(kRowMm) + Mm(4);
        Line(y, 0.2);
        p_.setFont(Face(kSmallPt));
        p_.drawText(QRectF(page_.left(), y + Mm(1), page_.width(), Mm(5)),
                    Qt::AlignLeft | Qt::AlignVCenter, identity);
    }

private:
    static constexpr qreal kFootMm = 24;

    // One line: a line break shown as such, and "…" where it is cut.
    QString Elided(const QString& text, qreal width) const {
        return QFontMetricsF(p_.font()).elidedText(QString(text).replace(LineBreaks(), kBreakShown),
                                                   Qt::ElideRight, width);
    }

    // The lines a paragraph without line breaks wraps to at `width`.
    QStringList Wrapped(const QString& paragraph, qreal width) const {
        if (paragraph.isEmpty())
            return {QString()};
        QTextLayout layout(paragraph, p_.font(), p_.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return lines;
    }

    // The text shortened at its end until it fits `width`, by whole characters.
    QString FittedTo(QString text, qreal width) const {
        const QFontMetricsF metrics(p_.font());
        while (!text.isEmpty() && metrics.horizontalAdvance(text) > width)
            text.chop(text.size() > 1 && text.back().isLowSurrogate() ? 2 : 1);
        return text;
    }

    void Line(qreal y, qreal widthMm) {
        p_.setPen(QPen(Qt::black, Mm(widthMm)));
        p_.drawLine(QPointF(page_.left(), y), QPointF(page_.right(), y));
    }

    void Label(qreal x, const QString& label) {
        p_.setFont(Face(kBodyPt, true));
        p_.drawText(QRectF(x, y_, Mm(kLabelMm), Mm(kRowMm)), Qt::AlignLeft | Qt::AlignVCenter,
                    label);
    }

    void Row(const std::vector<qreal>& widths, const QStringList& cells, bool header) {
        const qreal height = Mm(kCellMm);
        qreal x = page_.left();
        p_.setFont(Face(kBodyPt, header));
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const QRectF cell(x, y_, widths[i] * page_.width(), height);
            if (header)
                p_.fillRect(cell, kHeaderFill);
            p_.setPen(QPen(Qt::black, Mm(0.15)));
            p_.drawRect(cell);
            const QRectF inner = cell.adjusted(Mm(kPaddingMm), 0, -Mm(kPaddingMm), 0);
            const QString text = i < static_cast<std::size_t>(cells.size()) ? cells[i] : QString();
            p_.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, Elided(text, inner.width()));
            x += cell.width();
        }
        y_ += height;
    }

    QPainter& p_;
    QRectF page_;
    qreal mm_;
    qreal y_;
};

const RecordValue* Find(const std::vector<RecordValue>& values, const QString& key) {
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const RecordValue& v) { return v.key == key; });
    return it == values.end() ? nullptr : &*it;
}

// The keys of the three sets in the order they first appear.
QStringList KeysOf(const CommissioningRecord& record) {
    QStringList keys;
    for (const auto* values : {&record.asFound, &record.written, &record.asLeft})
        for (const RecordValue& value : *values)
            if (!keys.contains(value.key))
                keys << value.key;
    return keys;
}

std::vector<QStringList> SettingRows(const CommissioningRecord& record,
                                     const ReportFields& fields) {
    const auto shown = [&](const RecordValue* value, const QString& otherwise) {
        return value ? fields.text(*value) : otherwise;
    };
    std::vector<QStringList> rows;
    for (const QString& key : KeysOf(record)) {
        const RecordValue* wrote = Find(record.written, key);
        const RecordValue* left = Find(record.asLeft, key);
        QString state;
        if (wrote)
            state = left && *left == *wrote ? QStringLiteral("一致") : QStringLiteral("不一致");
        rows.push_back({fields.label(key), shown(Find(record.asFound, key), kNone),
                        shown(wrote, QString()), shown(left, kNone), state});
    }
    return rows;
}

QString Celsius(int tenths) {
    return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral(" ℃");
}

QString Celsius(const std::optional<int>& tenths) {
    return tenths ? Celsius(*tenths) : kNone;
}

// An error with its sign: "+1.7 ℃".
QString SignedCelsius(const std::optional<int>& tenths) {
    if (!tenths)
        return kNone;
    return (*tenths > 0 ? QStringLiteral("+") : QString()) + Celsius(*tenths);
}

QString ChannelText(const CalibrationRecord& c) {
    return QStringLiteral("通道%1 %2型%3")
        .arg(c.channel)
        .arg(c.type, c.checkOnly ? QStringLiteral(" 核对") : QString());
}

QString OffsetText(const CalibrationRecord& c) {
    const QString before = QString::number(c.offsetBefore / 10.0, 'f', 1);
    if (!c.offsetAfter)
        return before + QStringLiteral(" (未改)");
    return QStringLiteral("%1 → %2").arg(before, QString::number(*c.offsetAfter / 10.0, 'f', 1));
}

// The calibrations, one row each; the verdict, or why there is none.
void CalibrationSection(Sheet& sheet, const std::vector<CalibrationRecord>& calibrations) {
    if (calibrations.empty())
        return;
    sheet.Heading(QStringLiteral("偏移校准"));
    std::vector<QStringList> rows;
    for (const CalibrationRecord& c : calibrations) {
        QString verdict = CalibrationVerdictText(c.verdict);
        if (verdict.isEmpty())
            verdict = c.note.isEmpty() ? QStringLiteral("未判定") : c.note;
        rows.push_back({ChannelText(c), Celsius(c.reference), Celsius(c.readingBefore),
                        OffsetText(c), Celsius(c.readingAfter), SignedCelsius(c.residual),
                        QStringLiteral("±") + Celsius(c.tolerance), verdict});
    }
    sheet.Table({0.15, 0.11, 0.12, 0.15, 0.13, 0.1, 0.11, 0.13},
                {QStringLiteral("通道"), QStringLiteral("参考"), QStringLiteral("稳定读数"),
                 QStringLiteral("偏移"), QStringLiteral("写入后读数"), QStringLiteral("误差"),
                 QStringLiteral("允差 (2级)"), QStringLiteral("结论")},
                rows);
}

QString Identity(const CommissioningRecord& record) {
    return QStringLiteral("记录标识 %1    打印于 %2")
        .arg(record.uid.toString(QUuid::WithoutBraces),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

} // namespace

namespace RecordReport {

void Paint(QPainter& painter, const QRectF& page, const CommissioningRecord& record,
           const ReportFields& fields) {
    InstallFontSubstitutions();
    painter.save();
    painter.setPen(Qt::black);
    Sheet sheet(painter, page);
    sheet.Title(QStringLiteral("QX57 温度变送器调试记录"));
    sheet.Facts({
        {QStringLiteral("记录标识"), ShortIdentity(record.uid)},
        {QStringLiteral("时间"),
         record.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("结果"), RecordOutcomeText(record)},
        {QStringLiteral("串口"), QStringLiteral("%1, %2 bps").arg(record.port).arg(record.baud)},
        {QStringLiteral("站地址"), QString::number(record.station)},
    });
    sheet.Paragraph(QStringLiteral("位号"), record.tag, 2);
    sheet.Paragraph(QStringLiteral("备注"), record.note, 5);
    sheet.Gap(2);

    sheet.Heading(QStringLiteral("设定"));
    sheet.Table({0.28, 0.18, 0.18, 0.18, 0.18},
                {QStringLiteral("项目"), QStringLiteral("调试前"), QStringLiteral("写入"),
                 QStringLiteral("调试后"), QStringLiteral("状态")},
                SettingRows(record, fields));

    if (!record.readings.empty()) {
        sheet.Heading(QStringLiteral("交接时读数"));
        std::vector<QStringList> rows;
        for (const HandoverReading& reading : record.readings) {
            const QString trend = TrendStateText(reading.trend);
            rows.push_back({fields.label(reading.reading.key), fields.text(reading.reading),
                            trend.isEmpty() ? QStringLiteral("不足 60 s, 未判断") : trend});
        }
        sheet.Table({0.28, 0.36, 0.36},
                    {QStringLiteral("项目"), QStringLiteral("读数"), QStringLiteral("趋势")}, rows);
    }

    CalibrationSection(sheet, record.calibrations);

    sheet.Heading(QStringLiteral("寄存器 0000-0004 (原始值, 未解释)"));
    sheet.Note(record.probeRegisters ? RegistersText(*record.probeRegisters)
                                     : QStringLiteral("未读取"));
    sheet.Gap(2);

    // Last: the one part whose length has no bound.
    std::vector<QStringList> checks;
    for (const RangeWarning& range : record.ranges)
        if (range.state != RangeState::Ok)
            checks.push_back({QStringLiteral("通道%1 量程").arg(range.channel),
                              QStringLiteral("警告"), RangeStateText(range.state)});
    for (const CheckResult& check : record.checks)
        checks.push_back({check.name, OutcomeText(check.passed), check.detail});
    if (!checks.empty()) {
        sheet.Heading(QStringLiteral("检查"));
        sheet.Table({0.28, 0.18, 0.54},
                    {QStringLiteral("项目"), QStringLiteral("结果"), QStringLiteral("说明")},
                    checks);
    }

    sheet.Foot(Identity(record));
    painter.restore();
}

bool Print(QPagedPaintDevice& device, const CommissioningRecord& record,
           const ReportFields& fields) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    Paint(painter, QRectF(0, 0, page.width(), page.height()), record, fields);
    return painter.end();
}

QString WritePdf(const CommissioningRecord& record, const ReportFields& fields,
                 const QString& path) {
    return SaveWhole(path, [&](QIODevice& out) {
        QPdfWriter pdf(&out);
        pdf.setTitle(QStringLiteral("QX57 调试记录 %1").arg(record.tag));
        pdf.setCreator(QStringLiteral("qx57"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        return Print(pdf, record, fields);
    });
}

} // namespace RecordReport
