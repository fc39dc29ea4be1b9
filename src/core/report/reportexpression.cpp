#include "reportexpression.h"

#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/money.h"
#include "core/settings.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace kadrix {

// --- scope -----------------------------------------------------------------------------------

struct ReportScope::Row
{
    QVector<Field *> fields;
    QVector<ReportValue> values; // by slot, as fields
    bool read = false;           // values hold the current row

    int slotOf(Field *field)
    {
        int slot = int(fields.indexOf(field));
        if (slot < 0) {
            slot = int(fields.size());
            fields.append(field);
            values.append(ReportValue());
            read = false; // the new field's value is not there yet
        }
        return slot;
    }
};

ReportValue::ReportValue(const ReportValue &other)
    : kind(other.kind), number(other.number), m_own(other.variant())
{
}

ReportValue &ReportValue::operator=(const ReportValue &other)
{
    if (this != &other) {
        kind = other.kind;
        number = other.number;
        m_own = other.variant();
        m_ref = nullptr;
    }
    return *this;
}

void ReportValue::set(QVariant v)
{
    m_own = std::move(v);
    m_ref = nullptr;
    classify(true);
}

void ReportValue::refer(const QVariant &v)
{
    m_ref = &v;
    // A field's value is an invalid QVariant for Null (see Field::value), never a null of a
    // type: the look at the type's flags that isNull() takes is saved on every row.
    classify(false);
}

void ReportValue::classify(bool typedNulls)
{
    const QVariant &v = variant();
    number = 0;
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        kind = Kind::Null;
        return;
    case QMetaType::Double:
        kind = Kind::Number;
        number = qvariant_cast<double>(v);
        break;
    case QMetaType::Int:
        kind = Kind::Number;
        number = qvariant_cast<int>(v);
        break;
    case QMetaType::LongLong:
        kind = Kind::Number;
        number = double(qvariant_cast<qlonglong>(v));
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Float:
        kind = Kind::Number;
        number = v.toDouble();
        break;
    case QMetaType::Bool:
        kind = Kind::Logical;
        number = qvariant_cast<bool>(v) ? 1 : 0;
        break;
    default:
        kind = Kind::Other;
        break;
    }
    if (typedNulls && v.isNull()) {
        kind = Kind::Null;
        number = 0;
    }
}

void ReportValue::setNumber(double x)
{
    kind = Kind::Number;
    number = x;
    m_own = x;
    m_ref = nullptr;
}

void ReportValue::setNull()
{
    kind = Kind::Null;
    number = 0;
    m_own = QVariant();
    m_ref = nullptr;
}

ReportScope::ReportScope() : m_row(std::make_shared<Row>()) {}

ReportScope::~ReportScope() = default;

void ReportScope::readRow()
{
    Row &row = *m_row;
    row.read = false; // a failing read leaves no half row behind
    for (int i = 0; i < row.fields.size(); ++i)
        row.values[i].refer(row.fields[i]->valueRef());
    row.read = true;
}

void ReportScope::forgetRow()
{
    m_row->read = false;
}

void ReportScope::setMain(const QString &name, Dataset *dataset)
{
    m_main = dataset;
    if (!name.isEmpty())
        add(name, dataset);
}

void ReportScope::add(const QString &name, Dataset *dataset)
{
    m_datasets.insert(name.toLower(), dataset);
}

Dataset *ReportScope::find(const QString &name) const
{
    return m_datasets.value(name.toLower(), nullptr);
}

namespace {

Field *findFieldNoCase(Dataset *dataset, const QString &name)
{
    if (Field *f = dataset->findField(name))
        return f;
    for (Field *f : dataset->fields())
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

} // namespace

Field *ReportScope::resolve(const QString &datasetName, const QString &field) const
{
    Dataset *ds = datasetName.isEmpty() ? m_main : find(datasetName);
    if (!ds) {
        if (datasetName.isEmpty())
            throw Error(QString("Field %1 needs a dataset: the report has none").arg(field));
        throw Error(QString("Unknown dataset %1").arg(datasetName));
    }
    Field *f = findFieldNoCase(ds, field);
    if (!f) {
        const QString full = datasetName.isEmpty() ? field : datasetName + "." + field;
        throw Error(QString("Unknown field %1").arg(full));
    }
    return f;
}

// --- values ----------------------------------------------------------------------------------

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

QString typeName(const QVariant &v)
{
    if (isNull(v))
        return "Null";
    if (isNumber(v))
        return "a number";
    switch (v.typeId()) {
    case QMetaType::QString:
        return "a text";
    case QMetaType::Bool:
        return "a logical value";
    case QMetaType::QDate:
        return "a date";
    case QMetaType::QTime:
        return "a time";
    default:
        return QString("a value of type %1").arg(v.typeName());
    }
}

} // namespace

// --- syntax tree -----------------------------------------------------------------------------

struct ReportExpression::Node
{
    enum class Kind { Literal, FieldRef, Neg, Not, Binary, Sum, If };
    enum class Op { Add, Sub, Mul, Div, Eq, Ne, Lt, Gt, Le, Ge, And, Or };

    Kind kind = Kind::Literal;
    Op op = Op::Add;
    QVariant literal;
    ReportValue constant; // the literal, as expressions compute on it
    QString dataset;      // field reference
    QString field;
    Field *bound = nullptr;
    int slot = -1; // in the scope's row of values
    std::vector<std::unique_ptr<Node>> args;
    // SUM
    double sum = 0;

    // Arithmetic over numbers compiled, once per binding, to steps over a stack of numbers
    // (for the root and the argument of each SUM, where most of a report's arithmetic is).
    struct Step
    {
        enum class Code : quint8 { Constant, Field, Sum, Neg, Add, Sub, Mul, Div };
        Code code;
        int slot = -1;             // Field
        double value = 0;          // Constant
        const Node *sum = nullptr; // Sum
    };
    static constexpr int Depth = 16; // the deepest stack the steps may need
    std::vector<Step> program;       // empty: evaluated by walking the tree
};

namespace {

using Node = ReportExpression::Node;

struct Token
{
    enum class Kind { End, Number, String, Ident, Op, LParen, RParen, Comma, Dot };
    Kind kind = Kind::End;
    QString text;
    double number = 0;
    int pos = 0;
};

class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) { advance(); }

    std::unique_ptr<Node> parseAll()
    {
        auto n = parseOr();
        if (m_tok.kind != Token::Kind::End)
            fail(QString("unexpected \"%1\"").arg(m_tok.text));
        return n;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw Error(
            QString("Expression \"%1\": %2 at position %3").arg(m_text, what).arg(m_tok.pos + 1));
    }

    void advance()
    {
        const int n = int(m_text.size());
        while (m_pos < n && m_text[m_pos].isSpace())
            ++m_pos;
        m_tok = Token();
        m_tok.pos = m_pos;
        if (m_pos >= n)
            return;
        const QChar c = m_text[m_pos];
        if (c.isDigit()) {
            int start = m_pos;
            while (m_pos < n && m_text[m_pos].isDigit())
                ++m_pos;
            if (m_pos + 1 < n && m_text[m_pos] == '.' && m_text[m_pos + 1].isDigit()) {
                ++m_pos;
                while (m_pos < n && m_text[m_pos].isDigit())
                    ++m_pos;
            }
            m_tok.kind = Token::Kind::Number;
            m_tok.text = m_text.mid(start, m_pos - start);
            m_tok.number = m_tok.text.toDouble();
            return;
        }
        if (c.isLetter() || c == '_') {
            int start = m_pos;
            while (m_pos < n && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == '_'))
                ++m_pos;
            m_tok.kind = Token::Kind::Ident;
            m_tok.text = m_text.mid(start, m_pos - start);
            return;
        }
        if (c == '\'') {
            QString s;
            ++m_pos;
            for (;;) {
                if (m_pos >= n) {
                    m_tok.text = "'";
                    fail("unterminated text");
                }
                if (m_text[m_pos] == '\'') {
                    if (m_pos + 1 < n && m_text[m_pos + 1] == '\'') {
                        s += '\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                s += m_text[m_pos++];
            }
            m_tok.kind = Token::Kind::String;
            m_tok.text = s;
            return;
        }
        static const QStringList twoChar = {"<>", "<=", ">="};
        const QString two = m_text.mid(m_pos, 2);
        if (twoChar.contains(two)) {
            m_tok.kind = Token::Kind::Op;
            m_tok.text = two;
            m_pos += 2;
            return;
        }
        ++m_pos;
        m_tok.text = QString(c);
        switch (c.unicode()) {
        case '(':
            m_tok.kind = Token::Kind::LParen;
            return;
        case ')':
            m_tok.kind = Token::Kind::RParen;
            return;
        case ',':
            m_tok.kind = Token::Kind::Comma;
            return;
        case '.':
            m_tok.kind = Token::Kind::Dot;
            return;
        case '+':
        case '-':
        case '*':
        case '/':
        case '=':
        case '<':
        case '>':
            m_tok.kind = Token::Kind::Op;
            return;
        default:
            fail(QString("unexpected character \"%1\"").arg(c));
        }
    }

    bool isOp(const char *op) const { return m_tok.kind == Token::Kind::Op && m_tok.text == op; }
    bool isWord(const char *word) const
    {
        return m_tok.kind == Token::Kind::Ident &&
               m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void expect(Token::Kind kind, const char *what)
    {
        if (m_tok.kind != kind)
            fail(m_tok.kind == Token::Kind::End ? QString("missing \"%1\"").arg(what)
                                                : QString("expected \"%1\"").arg(what));
        advance();
    }

    static std::unique_ptr<Node> binary(Node::Op op, std::unique_ptr<Node> a,
                                        std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Binary;
        n->op = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto n = parseAnd();
        while (isWord("or")) {
            advance();
            n = binary(Node::Op::Or, std::move(n), parseAnd());
        }
        return n;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto n = parseNot();
        while (isWord("and")) {
            advance();
            n = binary(Node::Op::And, std::move(n), parseNot());
        }
        return n;
    }

    std::unique_ptr<Node> parseNot()
    {
        if (isWord("not")) {
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Not;
            n->args.push_back(parseNot());
            return n;
        }
        return parseComparison();
    }

    std::unique_ptr<Node> parseComparison()
    {
        auto n = parseAdditive();
        static const QHash<QString, Node::Op> ops = {{"=", Node::Op::Eq},  {"<>", Node::Op::Ne},
                                                     {"<", Node::Op::Lt},  {">", Node::Op::Gt},
                                                     {"<=", Node::Op::Le}, {">=", Node::Op::Ge}};
        if (m_tok.kind == Token::Kind::Op && ops.contains(m_tok.text)) {
            Node::Op op = ops.value(m_tok.text);
            advance();
            n = binary(op, std::move(n), parseAdditive());
        }
        return n;
    }

    std::unique_ptr<Node> parseAdditive()
    {
        auto n = parseMultiplicative();
        while (isOp("+") || isOp("-")) {
            Node::Op op = isOp("+") ? Node::Op::Add : Node::Op::Sub;
            advance();
            n = binary(op, std::move(n), parseMultiplicative());
        }
        return n;
    }

    std::unique_ptr<Node> parseMultiplicative()
    {
        auto n = parseUnary();
        while (isOp("*") || isOp("/")) {
            Node::Op op = isOp("*") ? Node::Op::Mul : Node::Op::Div;
            advance();
            n = binary(op, std::move(n), parseUnary());
        }
        return n;
    }

    std::unique_ptr<Node> parseUnary()
    {
        if (isOp("-")) {
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Neg;
            n->args.push_back(parseUnary());
            return n;
        }
        if (isOp("+")) {
            advance();
            return parseUnary();
        }
        return parsePrimary();
    }

    std::unique_ptr<Node> parsePrimary()
    {
        auto n = std::make_unique<Node>();
        switch (m_tok.kind) {
        case Token::Kind::Number:
            n->literal = m_tok.number;
            advance();
            return n;
        case Token::Kind::String:
            n->literal = m_tok.text;
            advance();
            return n;
        case Token::Kind::LParen: {
            advance();
            auto inner = parseOr();
            expect(Token::Kind::RParen, ")");
            return inner;
        }
        case Token::Kind::Ident:
            break;
        case Token::Kind::End:
            fail("missing operand");
        default:
            fail(QString("unexpected \"%1\"").arg(m_tok.text));
        }

        if (isWord("true") || isWord("false")) {
            n->literal = isWord("true");
            advance();
            return n;
        }
        const QString name = m_tok.text;
        advance();
        if (m_tok.kind == Token::Kind::LParen) {
            advance();
            if (name.compare("SUM", Qt::CaseInsensitive) == 0) {
                if (m_inSum)
                    fail("SUM inside SUM");
                n->kind = Node::Kind::Sum;
                m_inSum = true;
                n->args.push_back(parseOr());
                m_inSum = false;
            } else if (name.compare("IF", Qt::CaseInsensitive) == 0) {
                n->kind = Node::Kind::If;
                n->args.push_back(parseOr());
                expect(Token::Kind::Comma, ",");
                n->args.push_back(parseOr());
                expect(Token::Kind::Comma, ",");
                n->args.push_back(parseOr());
            } else {
                fail(QString("unknown function %1").arg(name));
            }
            expect(Token::Kind::RParen, ")");
            return n;
        }
        n->kind = Node::Kind::FieldRef;
        if (m_tok.kind == Token::Kind::Dot) {
            advance();
            if (m_tok.kind != Token::Kind::Ident)
                fail("expected a field name");
            n->dataset = name;
            n->field = m_tok.text;
            advance();
        } else {
            n->field = name;
        }
        return n;
    }

    QString m_text;
    int m_pos = 0;
    Token m_tok;
    bool m_inSum = false;
};

using Value = ReportValue;

// Evaluates a syntax tree over the current row: from the scope's row of values when it has
// read one, else from the bound fields. Numbers and conditions are worked out on doubles;
// QVariants are made only for what the expression gives back.
class Evaluator
{
public:
    Evaluator(const QString &text, const ReportScope::Row *row)
        : m_text(text), m_row(row && row->read ? row : nullptr)
    {
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw Error(QString("Expression \"%1\": %2").arg(m_text, what));
    }

    QVariant eval(const Node &n) const
    {
        switch (n.kind) {
        case Node::Kind::Literal:
            return n.literal;
        case Node::Kind::FieldRef:
            if (m_row)
                return m_row->values[n.slot].variant();
            return fieldValue(n);
        case Node::Kind::Sum:
            return n.sum;
        case Node::Kind::Neg: {
            double x;
            bool null;
            if (numeric(n, x, null))
                return null ? QVariant() : QVariant(x);
            const QVariant v = eval(*n.args[0]);
            if (isNull(v))
                return v;
            if (!isNumber(v))
                fail(QString("cannot negate %1").arg(typeName(v)));
            return -v.toDouble();
        }
        case Node::Kind::Not:
            return !truth(*n.args[0]);
        case Node::Kind::If:
            return truth(*n.args[0]) ? eval(*n.args[1]) : eval(*n.args[2]);
        case Node::Kind::Binary:
            return binary(n);
        }
        return {};
    }

    // SUM(...) adds the current row.
    void accumulate(Node &n) const
    {
        if (n.kind == Node::Kind::Sum) {
            double x;
            bool null;
            if (numeric(*n.args[0], x, null)) {
                if (!null)
                    n.sum += x;
                return;
            }
            const QVariant v = eval(*n.args[0]);
            if (isNull(v))
                return;
            if (!isNumber(v))
                fail(QString("SUM needs numbers, not %1").arg(typeName(v)));
            n.sum += v.toDouble();
            return;
        }
        for (auto &arg : n.args)
            accumulate(*arg);
    }

private:
    QVariant fieldValue(const Node &n) const
    {
        if (!n.bound)
            fail(QString("field %1 is not bound to a dataset").arg(n.field));
        return n.bound->value();
    }

    static bool isArithmetic(Node::Op op)
    {
        return op == Node::Op::Add || op == Node::Op::Sub || op == Node::Op::Mul ||
               op == Node::Op::Div;
    }

public:
    // The value of a node when it is a number or Null, worked out on doubles: false when a
    // value on the way is something else (a text, a date, a logical value), which eval()
    // then deals with, as the rules for those values say.
    bool numeric(const Node &n, double &x, bool &null) const
    {
        if (m_row && !n.program.empty())
            return run(n.program, x, null);
        const auto take = [&](const Value &v) {
            switch (v.kind) {
            case Value::Kind::Null:
                x = 0;
                null = true;
                return true;
            case Value::Kind::Number:
                x = v.number;
                null = false;
                return true;
            default:
                return false;
            }
        };
        switch (n.kind) {
        case Node::Kind::Literal:
            return take(n.constant);
        case Node::Kind::FieldRef: {
            if (m_row)
                return take(m_row->values[n.slot]);
            Value v;
            v.set(fieldValue(n));
            return take(v);
        }
        case Node::Kind::Sum:
            x = n.sum;
            null = false;
            return true;
        case Node::Kind::Neg:
            if (!numeric(*n.args[0], x, null))
                return false;
            if (!null)
                x = -x;
            return true;
        case Node::Kind::Binary: {
            if (!isArithmetic(n.op))
                return false;
            double a, b;
            bool aNull, bNull;
            if (!numeric(*n.args[0], a, aNull) || !numeric(*n.args[1], b, bNull))
                return false;
            // A Null beside a value counts as 0; Null and Null stay Null.
            null = aNull && bNull;
            x = 0;
            if (null)
                return true;
            switch (n.op) {
            case Node::Op::Add:
                x = a + b;
                break;
            case Node::Op::Sub:
                x = a - b;
                break;
            case Node::Op::Mul:
                x = a * b;
                break;
            default:
                if (b == 0)
                    null = true; // a quotient of nothing prints empty rather than "inf"
                else
                    x = a / b;
                break;
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // numeric() by the node's steps, over the row of values.
    bool run(const std::vector<Node::Step> &program, double &x, bool &null) const
    {
        double stack[Node::Depth];
        bool nulls[Node::Depth];
        int top = 0;
        for (const Node::Step &step : program) {
            switch (step.code) {
            case Node::Step::Code::Constant:
                stack[top] = step.value;
                nulls[top++] = false;
                continue;
            case Node::Step::Code::Field: {
                const Value &v = m_row->values[step.slot];
                if (v.kind == Value::Kind::Number) {
                    stack[top] = v.number;
                    nulls[top++] = false;
                } else if (v.kind == Value::Kind::Null) {
                    stack[top] = 0;
                    nulls[top++] = true;
                } else {
                    return false;
                }
                continue;
            }
            case Node::Step::Code::Sum:
                stack[top] = step.sum->sum;
                nulls[top++] = false;
                continue;
            case Node::Step::Code::Neg:
                if (!nulls[top - 1])
                    stack[top - 1] = -stack[top - 1];
                continue;
            default:
                break;
            }
            // A binary operation, as numeric() works it out.
            --top;
            const double b = stack[top], a = stack[top - 1];
            const bool bNull = nulls[top], aNull = nulls[top - 1];
            double &r = stack[top - 1];
            bool &rNull = nulls[top - 1];
            rNull = aNull && bNull;
            r = 0;
            if (rNull)
                continue;
            const double p = aNull ? 0 : a, q = bNull ? 0 : b;
            switch (step.code) {
            case Node::Step::Code::Add:
                r = p + q;
                break;
            case Node::Step::Code::Sub:
                r = p - q;
                break;
            case Node::Step::Code::Mul:
                r = p * q;
                break;
            default:
                if (q == 0)
                    rNull = true;
                else
                    r = p / q;
                break;
            }
        }
        x = stack[0];
        null = nulls[0];
        return true;
    }

    bool truth(const Node &n) const
    {
        if (n.kind == Node::Kind::FieldRef && m_row) {
            const Value &v = m_row->values[n.slot];
            switch (v.kind) {
            case Value::Kind::Null:
                return false;
            case Value::Kind::Number:
            case Value::Kind::Logical:
                return v.number != 0;
            default:
                break;
            }
        }
        return truth(eval(n));
    }

    bool truth(const QVariant &v) const
    {
        if (isNull(v))
            return false;
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        if (isNumber(v))
            return v.toDouble() != 0;
        fail(QString("%1 is not a condition").arg(typeName(v)));
    }

    QVariant binary(const Node &n) const
    {
        if (n.op == Node::Op::And)
            return truth(*n.args[0]) && truth(*n.args[1]);
        if (n.op == Node::Op::Or)
            return truth(*n.args[0]) || truth(*n.args[1]);

        if (isArithmetic(n.op)) {
            double x;
            bool null;
            if (numeric(n, x, null))
                return null ? QVariant() : QVariant(x);
        } else {
            double x, y;
            bool xNull, yNull;
            if (numeric(*n.args[0], x, xNull) && numeric(*n.args[1], y, yNull)) {
                if (xNull || yNull)
                    return false;
                return comparison(n.op, x < y ? -1 : (x > y ? 1 : 0));
            }
        }

        const QVariant a = eval(*n.args[0]);
        const QVariant b = eval(*n.args[1]);
        switch (n.op) {
        case Node::Op::Add:
            if (isText(a) || isText(b))
                return reportValueText(a) + reportValueText(b);
            [[fallthrough]];
        case Node::Op::Sub:
        case Node::Op::Mul:
        case Node::Op::Div:
            return arithmetic(n.op, a, b);
        default:
            return compare(n.op, a, b);
        }
    }

    QVariant arithmetic(Node::Op op, const QVariant &a, const QVariant &b) const
    {
        if (isNull(a) && isNull(b))
            return {};
        for (const QVariant *v : {&a, &b})
            if (!isNull(*v) && !isNumber(*v))
                fail(QString("cannot calculate with %1").arg(typeName(*v)));
        const double x = isNull(a) ? 0 : a.toDouble();
        const double y = isNull(b) ? 0 : b.toDouble();
        switch (op) {
        case Node::Op::Add:
            return x + y;
        case Node::Op::Sub:
            return x - y;
        case Node::Op::Mul:
            return x * y;
        default:
            if (y == 0)
                return {}; // a quotient of nothing prints empty rather than "inf"
            return x / y;
        }
    }

    static bool comparison(Node::Op op, int c)
    {
        switch (op) {
        case Node::Op::Eq:
            return c == 0;
        case Node::Op::Ne:
            return c != 0;
        case Node::Op::Lt:
            return c < 0;
        case Node::Op::Gt:
            return c > 0;
        case Node::Op::Le:
            return c <= 0;
        default:
            return c >= 0;
        }
    }

    QVariant compare(Node::Op op, const QVariant &a, const QVariant &b) const
    {
        if (isNull(a) || isNull(b))
            return false;
        int c = 0;
        if (isNumber(a) && isNumber(b)) {
            const double x = a.toDouble(), y = b.toDouble();
            c = x < y ? -1 : (x > y ? 1 : 0);
        } else if (a.typeId() == b.typeId() &&
                   (isText(a) || a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QTime ||
                    a.typeId() == QMetaType::Bool)) {
            c = QVariant::compare(a, b) == QPartialOrdering::Less
                    ? -1
                    : (QVariant::compare(a, b) == QPartialOrdering::Greater ? 1 : 0);
        } else {
            fail(QString("cannot compare %1 with %2").arg(typeName(a), typeName(b)));
        }
        return comparison(op, c);
    }

    const QString &m_text;
    const ReportScope::Row *m_row; // with the current row's values, else null
};

void walk(Node &n, const std::function<void(Node &)> &fn)
{
    fn(n);
    for (auto &arg : n.args)
        walk(*arg, fn);
}

// Appends the steps of a subtree of numbers and arithmetic; false for anything else (or a
// stack deeper than the steps allow).
bool compileNumbers(const Node &n, std::vector<Node::Step> &out, int depth, int &deepest)
{
    using Code = Node::Step::Code;
    deepest = std::max(deepest, depth + 1);
    if (deepest > Node::Depth)
        return false;
    switch (n.kind) {
    case Node::Kind::Literal:
        if (n.constant.kind != ReportValue::Kind::Number)
            return false;
        out.push_back({Code::Constant, -1, n.constant.number, nullptr});
        return true;
    case Node::Kind::FieldRef:
        out.push_back({Code::Field, n.slot, 0, nullptr});
        return true;
    case Node::Kind::Sum:
        out.push_back({Code::Sum, -1, 0, &n});
        return true;
    case Node::Kind::Neg:
        if (!compileNumbers(*n.args[0], out, depth, deepest))
            return false;
        out.push_back({Code::Neg, -1, 0, nullptr});
        return true;
    case Node::Kind::Binary: {
        Code code;
        switch (n.op) {
        case Node::Op::Add:
            code = Code::Add;
            break;
        case Node::Op::Sub:
            code = Code::Sub;
            break;
        case Node::Op::Mul:
            code = Code::Mul;
            break;
        case Node::Op::Div:
            code = Code::Div;
            break;
        default:
            return false;
        }
        if (!compileNumbers(*n.args[0], out, depth, deepest) ||
            !compileNumbers(*n.args[1], out, depth + 1, deepest))
            return false;
        out.push_back({code, -1, 0, nullptr});
        return true;
    }
    default:
        return false;
    }
}

void compileProgram(Node &n)
{
    std::vector<Node::Step> steps;
    int deepest = 0;
    n.program.clear();
    if (n.kind != Node::Kind::FieldRef && compileNumbers(n, steps, 0, deepest))
        n.program = std::move(steps);
}

bool anySum(const Node &n)
{
    if (n.kind == Node::Kind::Sum)
        return true;
    for (const auto &arg : n.args)
        if (anySum(*arg))
            return true;
    return false;
}

} // namespace

// --- expression ------------------------------------------------------------------------------

ReportExpression::ReportExpression(const QString &text) : m_text(text.trimmed())
{
    if (m_text.isEmpty())
        throw Error("Empty expression");
    m_root = Parser(m_text).parseAll();
    walk(*m_root, [](Node &n) {
        if (n.kind == Node::Kind::Literal)
            n.constant.set(n.literal);
    });
}

ReportExpression::~ReportExpression() = default;
ReportExpression::ReportExpression(ReportExpression &&) noexcept = default;
ReportExpression &ReportExpression::operator=(ReportExpression &&) noexcept = default;

bool ReportExpression::hasSum() const
{
    return anySum(*m_root);
}

bool ReportExpression::isFieldReference() const
{
    return m_root->kind == Node::Kind::FieldRef;
}

void ReportExpression::bind(ReportScope &scope)
{
    walk(*m_root, [&](Node &n) {
        if (n.kind != Node::Kind::FieldRef)
            return;
        try {
            n.bound = scope.resolve(n.dataset, n.field);
        } catch (const Error &e) {
            throw Error(QString("Expression \"%1\": %2").arg(m_text, e.message()));
        }
        n.slot = scope.m_row->slotOf(n.bound);
    });
    m_row = scope.m_row;
    compileProgram(*m_root);
    walk(*m_root, [](Node &n) {
        if (n.kind == Node::Kind::Sum)
            compileProgram(*n.args[0]);
    });
}

void ReportExpression::accumulate()
{
    Evaluator(m_text, m_row.get()).accumulate(*m_root);
}

void ReportExpression::resetSums()
{
    walk(*m_root, [](Node &n) { n.sum = 0; });
}

QVariant ReportExpression::evaluate() const
{
    return Evaluator(m_text, m_row.get()).eval(*m_root);
}

const ReportValue *ReportExpression::rowValue() const
{
    if (m_root->kind != Node::Kind::FieldRef || !m_row || m_root->slot < 0)
        return nullptr;
    return &m_row->values[m_root->slot];
}

const ReportValue &ReportExpression::evaluate(ReportValue &scratch) const
{
    // Most elements print one field: its value is the row's.
    if (m_root->kind == Node::Kind::FieldRef && m_row && m_row->read)
        return m_row->values[m_root->slot];
    const Evaluator evaluator(m_text, m_row.get());
    double x;
    bool null;
    // A field keeps its own value (an integer stays one).
    if (m_root->kind != Node::Kind::FieldRef && evaluator.numeric(*m_root, x, null)) {
        if (null)
            scratch.setNull();
        else
            scratch.setNumber(x);
    } else {
        scratch.set(evaluator.eval(*m_root));
    }
    return scratch;
}

// --- formatting ------------------------------------------------------------------------------

namespace {

// A whole number as digits (most report numbers are counts): the general form of it, made
// without the slow path of the double conversion.
bool wholeNumberText(double value, QString &out)
{
    if (value != std::floor(value) || std::fabs(value) >= 1e15)
        return false;
    out = QString::number(qint64(value));
    return true;
}

// generalNumberText in a given locale.
QString numberText(double value, QLocale locale)
{
    QString whole;
    if (wholeNumberText(value, whole))
        return whole;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

} // namespace

QString formatNumberMask(double value, const QString &mask)
{
    return formatNumberMask(value, mask, Settings::locale());
}

QString formatNumberMask(double value, const QString &mask, const QLocale &locale)
{
    if (mask == QLatin1String(MoneyMask))
        return MoneyDisplayText(value, locale);
    const auto isPlace = [](QChar c) { return c == '#' || c == '0'; };
    int first = -1, last = -1;
    for (int i = 0; i < mask.size(); ++i)
        if (isPlace(mask[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return numberText(value, locale);
    // A point or comma right before the first placeholder belongs to the number (".00").
    while (first > 0 && (mask[first - 1] == '.' || mask[first - 1] == ','))
        --first;
    const QString prefix = mask.left(first);
    const QString suffix = mask.mid(last + 1);
    const QString core = mask.mid(first, last - first + 1);

    const int point = int(core.indexOf('.'));
    const QString intMask = point < 0 ? core : core.left(point);
    const QString fracMask = point < 0 ? QString() : core.mid(point + 1);
    const int maxFrac = int(fracMask.count('#') + fracMask.count('0'));
    const int minFrac = int(fracMask.count('0'));
    const int minInt = int(intMask.count('0'));
    const bool grouping = intMask.contains(',');

    const QString digits = QString::number(std::fabs(RoundDecimal(value, maxFrac)), 'f', maxFrac);
    const bool negative = value < 0 && std::any_of(digits.begin(), digits.end(), [](QChar c) {
                              return c >= QChar('1') && c <= QChar('9');
                          });
    QString intDigits = digits.section('.', 0, 0);
    QString fracDigits = maxFrac > 0 ? digits.section('.', 1, 1) : QString();
    while (fracDigits.size() > minFrac && fracDigits.endsWith('0'))
        fracDigits.chop(1);
    if (intDigits == "0" && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend('0');

    if (grouping) {
        const QString sep = locale.groupSeparator();
        for (int i = int(intDigits.size()) - 3; i > 0; i -= 3)
            intDigits.insert(i, sep);
    }
    QString number = intDigits;
    if (!fracDigits.isEmpty())
        number += locale.decimalPoint() + fracDigits;
    return (negative ? "-" : "") + prefix + number + suffix;
}

QString reportValueText(const QVariant &value, const QString &mask)
{
    return reportValueText(value, mask, Settings::locale());
}

QString reportValueText(const QVariant &value, const QString &mask, const QLocale &locale)
{
    if (isNull(value))
        return {};
    if (isNumber(value)) {
        if (mask.isEmpty())
            return numberText(value.toDouble(), locale);
        return formatNumberMask(value.toDouble(), mask, locale);
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "True" : "False";
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? locale.toString(d, QLocale::ShortFormat) : QString();
    }
    case QMetaType::QTime:
        return value.toTime().toString("hh:mm:ss");
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return locale.toString(dt.date(), QLocale::ShortFormat) + " " +
               dt.time().toString("hh:mm:ss");
    }
    default:
        return value.toString();
    }
}

QString plainValueText(const QVariant &value, const QString &mask)
{
    if (isNull(value))
        return {};
    if (isNumber(value)) {
        const double v = value.toDouble();
        const int point = int(mask.indexOf('.'));
        if (point >= 0) {
            int places = 0;
            for (int i = point + 1; i < mask.size() && (mask[i] == '0' || mask[i] == '#'); ++i)
                ++places;
            if (places > 0)
                return QString::number(RoundDecimal(v, places), 'f', places);
        }
        QString whole;
        if (wholeNumberText(v, whole))
            return whole;
        return QString::number(v, 'g', 15);
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "True" : "False";
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString("hh:mm:ss");
    case QMetaType::QDateTime:
        return value.toDateTime().toString("yyyy-MM-dd hh:mm:ss");
    default:
        return value.toString();
    }
}

} // namespace kadrix
