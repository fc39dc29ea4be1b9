#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <memory>

namespace kadrix {

class Dataset;
class Field;

// A value as expressions compute on it: the QVariant, with a number or a logical value also
// as a double, so that arithmetic, conditions and number texts need not ask the QVariant.
struct ReportValue
{
    enum class Kind : quint8 { Null, Number, Logical, Other };
    Kind kind = Kind::Null;
    double number = 0; // Number; Logical: 1 or 0

    ReportValue() = default;
    ReportValue(const ReportValue &other); // a copy holds the value itself
    ReportValue &operator=(const ReportValue &other);

    const QVariant &variant() const { return m_ref ? *m_ref : m_own; }
    void set(QVariant v);
    // Takes a field's value where its dataset holds it, without copying it: it must stay
    // where it is as long as this is read.
    void refer(const QVariant &v);
    void setNumber(double x);
    void setNull();

private:
    void classify(bool typedNulls);
    QVariant m_own;
    const QVariant *m_ref = nullptr;
};

// The datasets an expression may name: "QNakl.summa" is the field summa of the dataset
// registered as QNakl; a bare "summa" is a field of the main dataset. Names compare without
// regard to letter case.
//
// A scope also holds the row of values its expressions compute on during a report run: each
// field that an expression bound through the scope names is looked up once per row by
// readRow(), however many expressions name it, and its value taken where the dataset keeps
// it (the datasets must not move or change until the next readRow()). Until forgetRow() the
// expressions compute on those values instead of reading their fields; without readRow()
// they read their fields directly.
class ReportScope
{
public:
    ReportScope();
    ~ReportScope();

    void setMain(const QString &name, Dataset *dataset);
    void add(const QString &name, Dataset *dataset);
    Dataset *main() const { return m_main; }
    Dataset *find(const QString &name) const; // nullptr when no dataset has that name
    // The field, or Error "Unknown field NAME in ..." / "Unknown dataset ...".
    Field *resolve(const QString &dataset, const QString &field) const;

    // Reads the current value of every field bound through the scope (after each move of a
    // dataset); errors of the datasets raise Error.
    void readRow();
    void forgetRow();

    struct Row; // the fields bound so far and their values

private:
    friend class ReportExpression;
    Dataset *m_main = nullptr;
    QHash<QString, Dataset *> m_datasets; // by lower-case name
    std::shared_ptr<Row> m_row;
};

// An expression of a report element, compiled once:
//   field references      QNakl.summa, summa
//   literals              12, 0.5, 'text' ('' for a quote), True, False
//   arithmetic            + - * / and parentheses; + joins texts
//   comparison, logic     = <> < > <= >=, and, or, not
//   functions             SUM(expr)       the sum of expr over the detail rows printed so far
//                         IF(cond, a, b)  a when cond is true, else b
//
// Values are those of QVariant: invalid (Null), double, QString, bool, QDate, QTime. A Null
// operand of + - * / counts as 0 beside a value (Null + Null stays Null), so a missing number
// does not blank a total; a Null condition is false; a SUM over no rows is 0.
//
// A syntax error raises Error at construction; a name that no dataset has raises Error at
// bind(); an operation on values it does not apply to (a date times a number) raises Error at
// evaluation. Every message quotes the expression.
class ReportExpression
{
public:
    explicit ReportExpression(const QString &text);
    ~ReportExpression();
    ReportExpression(ReportExpression &&) noexcept;
    ReportExpression &operator=(ReportExpression &&) noexcept;

    const QString &text() const { return m_text; }
    bool hasSum() const;           // holds a SUM(...)
    bool isFieldReference() const; // nothing but one field reference

    // Looks the field references up; needed again after the datasets' fields changed. The
    // expression then also reads the scope's row of values when it holds one.
    void bind(ReportScope &scope);
    // Adds the current row to every SUM(...) inside.
    void accumulate();
    void resetSums();
    QVariant evaluate() const;
    // The same as a ReportValue: in scratch, or the scope's own (valid until its next
    // readRow()) for a field reference.
    const ReportValue &evaluate(ReportValue &scratch) const;
    // For a field reference bound through a scope: where the scope's row keeps its value,
    // which holds the current row's after each readRow(), until a further field is bound
    // through the scope or this expression is bound again. Else nullptr.
    const ReportValue *rowValue() const;

    struct Node;

private:
    QString m_text;
    std::unique_ptr<Node> m_root;
    std::shared_ptr<const ReportScope::Row> m_row; // of the scope bound to
};

// Text of a value as a report prints it: numbers in the shortest general form with the
// locale's decimal separator, dates in the short date format, times as hh:mm:ss, logical
// values "True"/"False", Null as "". With a mask (see formatNumberMask) numbers follow it;
// MoneyMask gives MoneyDisplayText.
QString reportValueText(const QVariant &value, const QString &mask = {});
// The same in a given locale (a report run takes the locale once).
QString reportValueText(const QVariant &value, const QString &mask, const QLocale &locale);

// Text of a value as a spreadsheet reads it: numbers with a point (as many decimals as the
// mask gives, else the shortest exact form), dates YYYY-MM-DD, times hh:mm:ss, logical values
// "True"/"False", Null as "".
QString plainValueText(const QVariant &value, const QString &mask = {});

// A number by a display mask such as "###0.00" or "#,##0.0": "0" places are always written,
// "#" places only when needed, the count of places after "." fixes the decimals, a ","
// before the point groups thousands; text around the placeholders is copied. The decimal
// separator is the locale's. A mask with no placeholder gives the number in general form.
// MoneyMask is money as people read it (MoneyDisplayText), whose thousands go by a thin space.
QString formatNumberMask(double value, const QString &mask);
QString formatNumberMask(double value, const QString &mask, const QLocale &locale);

} // namespace kadrix
