// The run of a report for its rows alone (Report::tabulate): the detail lines as the table
// of a laid-out run holds them, handed to a sink row by row, with no page laid out.

#include "core/clock.h"
#include "core/engine/dataset.h"
#include "core/report/report.h"
#include "core/report/reportcsvplan.h"
#include "core/report/reportexpression.h"
#include "core/report/reportrun.h"
#include "core/settings.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace kadrix {

using namespace reportcsv;
using namespace reportrun;

bool reportcsv::namesMoney(ReportElement::Kind kind, const QString &text)
{
    if (kind != ReportElement::Kind::Field && kind != ReportElement::Kind::Expression)
        return false;
    static const QRegularExpression money(
        "(^|[^\\w])(cena\\w*|summ?a?\\w*|sumstr|avans\\w*|dolg\\w*)"
        "($|[^\\w])",
        QRegularExpression::CaseInsensitiveOption);
    // (SUM( itself is a function, not a field)
    QString fields = text;
    fields.replace(QRegularExpression("\\bsum\\s*\\(", QRegularExpression::CaseInsensitiveOption),
                   "(");
    return money.match(fields).hasMatch();
}

ReportCellType reportcsv::cellTypeOf(const ReportValue &value, const ReportElement &e)
{
    const QString &mask = e.mask();
    switch (value.kind) {
    case ReportValue::Kind::Null:
        return ReportCellType::Unknown;
    case ReportValue::Kind::Number: {
        if (!mask.isEmpty()) {
            const qsizetype point = mask.indexOf('.');
            const qsizetype decimals = point < 0 ? 0 : mask.size() - point - 1;
            return decimals == 2   ? ReportCellType::Money
                   : decimals == 0 ? ReportCellType::Integer
                                   : ReportCellType::Number;
        }
        if (e.isMoney())
            return ReportCellType::Money;
        const int type = value.variant().typeId();
        return type == QMetaType::Int || type == QMetaType::LongLong ? ReportCellType::Integer
                                                                     : ReportCellType::Number;
    }
    case ReportValue::Kind::Logical:
        return ReportCellType::Text;
    case ReportValue::Kind::Other:
        break;
    }
    switch (value.variant().typeId()) {
    case QMetaType::QDate:
        return ReportCellType::Date;
    case QMetaType::QTime:
        return ReportCellType::Time;
    default:
        return ReportCellType::Text;
    }
}

namespace {

// The cells of one run: each value as the laid-out run's table holds it (the printed text
// where the plain one is the same), texts of numbers and dates made once each.
class RowCells
{
public:
    RowCells(const QString &title, const QDateTime &now) : m_title(title), m_now(now) {}

    int detailNumber = 0;
    QString groupText; // the group last closed, as SystemData::GroupKey prints it

    QString cell(const ReportElement &e, ReportCellType &type)
    {
        const ReportValue &value = valueOf(e);
        type = cellTypeOf(value, e);
        const QString &mask = e.mask();
        switch (value.kind) {
        case ReportValue::Kind::Null:
            return {};
        case ReportValue::Kind::Number: {
            const double v = value.number;
            const int t = value.variant().typeId();
            if (mask.isEmpty() && (t == QMetaType::Int || t == QMetaType::LongLong ||
                                   (v == std::floor(v) && std::fabs(v) < 1e15))) {
                // A whole number as printed: its plain digits.
                if (v >= 0 && v < 1024 && v == int(v))
                    return QString::number(int(v));
                return cached(m_printed, v,
                              [&] { return reportValueText(value.variant(), mask, m_locale); });
            }
            return cached(m_plain[mask], v, [&] { return plainValueText(value.variant(), mask); });
        }
        default:
            break;
        }
        const int t = value.variant().typeId();
        if (t == QMetaType::QString)
            return *static_cast<const QString *>(value.variant().constData());
        if (t == QMetaType::QDate) {
            const QDate d = value.variant().toDate();
            if (d != m_lastDate || m_lastDateText.isNull()) {
                m_lastDate = d;
                m_lastDateText = plainValueText(value.variant(), mask);
            }
            return m_lastDateText;
        }
        return plainValueText(value.variant(), mask);
    }

private:
    template <typename Make>
    static QString cached(QHash<double, QString> &cache, double v, Make &&make)
    {
        if (!std::isfinite(v))
            return make();
        auto it = cache.constFind(v);
        if (it != cache.constEnd())
            return *it;
        QString text = make();
        if (cache.size() < (1 << 16))
            cache.insert(v, text);
        return text;
    }

    const ReportValue &valueOf(const ReportElement &e)
    {
        if (e.kind() == ReportElement::Kind::SystemData) {
            switch (e.systemData()) {
            case SystemData::ReportTitle:
                m_scratch.set(m_title);
                break;
            case SystemData::Date:
                m_scratch.set(m_now.date());
                break;
            case SystemData::Time:
                m_scratch.set(m_now.time());
                break;
            case SystemData::DetailNumber:
                m_scratch.set(detailNumber);
                break;
            case SystemData::GroupKey:
                m_scratch.set(groupText);
                break;
            }
            return m_scratch;
        }
        const ReportValue &v = e.expression()->evaluate(m_scratch);
        if (e.isNullAsZero() && v.kind == ReportValue::Kind::Null) {
            m_scratch.setNumber(0.0);
            return m_scratch;
        }
        return v;
    }

    QString m_title;
    QDateTime m_now;
    QLocale m_locale = Settings::locale();
    ReportValue m_scratch;
    QHash<double, QString> m_printed;
    QHash<QString, QHash<double, QString>> m_plain; // by mask
    QDate m_lastDate;
    QString m_lastDateText;
};

} // namespace

int Report::tabulate(ReportTableSink &sink, bool headed)
{
    OpenForRun openMain(m_dataset, true);
    std::vector<std::unique_ptr<OpenForRun>> openExtra;
    ReportScope scope;
    scope.setMain(m_datasetName, m_dataset);
    for (const auto &[name, ds] : m_extra) {
        openExtra.push_back(std::make_unique<OpenForRun>(ds, false));
        scope.add(name, ds);
    }
    // Every sum goes on as in a laid-out run: a detail line may print a running total.
    QVector<ReportExpression *> sums;
    for (auto &b : m_bands)
        if (b)
            for (ReportElement &e : b->m_elements)
                if (e.m_expression) {
                    e.m_expression->bind(scope);
                    e.m_expression->resetSums();
                    if (e.m_expression->hasSum())
                        sums.append(e.m_expression.get());
                }
    // The groups, for a detail line that prints the key of the group before.
    std::unique_ptr<ReportExpression> groupKey;
    if (!m_groupKey.isEmpty() && band(BandKind::GroupFooter)) {
        groupKey = std::make_unique<ReportExpression>(m_groupKey);
        groupKey->bind(scope);
    }
    const RowRead rowRead(scope);

    const ReportBand *detail = band(BandKind::Detail);
    std::optional<CsvPlan> plan;
    struct Cell
    {
        const ReportElement *element;
        int line, column;
        QString label; // a label's cell
    };
    QVector<Cell> cells;
    QStringList columns;
    if (detail) {
        plan.emplace(*detail, band(BandKind::ColumnHeader));
        columns = plan->columns;
        const QVector<ReportElement> &els = detail->elements();
        for (int i = 0; i < els.size(); ++i)
            if (plan->cells[i].line >= 0)
                cells.append({&els[i], plan->cells[i].line, plan->cells[i].column,
                              els[i].kind() == ReportElement::Kind::Label ? cleanName(els[i].text())
                                                                          : QString()});
    }
    sink.beginTable(m_subtitle.isEmpty() ? m_name : m_subtitle, columns, headed);

    RowCells values(m_title, Clock::now());
    QVariant group;
    bool inGroup = false;
    QVector<ReportCellType> types;
    QVector<QStringList> lines(plan ? plan->lines : 0);
    std::optional<ControlsDisabled> still;
    if (m_dataset) {
        still.emplace(m_dataset);
        m_dataset->first();
    }
    scope.readRow();
    if (m_dataset) {
        for (; !m_dataset->eof(); m_dataset->next()) {
            scope.readRow();
            if (groupKey) {
                const QVariant key = groupKey->evaluate();
                if (inGroup && key != group)
                    values.groupText = reportValueText(group);
                group = key;
                inGroup = true;
            }
            ++values.detailNumber;
            for (ReportExpression *e : sums)
                e->accumulate();
            if (!detail)
                continue;
            for (QStringList &line : lines) {
                line.clear();
                line.resize(columns.size());
            }
            for (const Cell &c : cells) {
                if (c.element->kind() == ReportElement::Kind::Label) {
                    lines[c.line][c.column] = c.label;
                    continue;
                }
                ReportCellType type;
                lines[c.line][c.column] = values.cell(*c.element, type);
                noteCellType(types, c.column, type);
            }
            for (const QStringList &line : lines)
                sink.row(line, types);
        }
    }
    sink.endTable();
    return values.detailNumber;
}

} // namespace kadrix
