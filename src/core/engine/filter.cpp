/*
 * Turns a filter typed as text into an SQL condition with bound values. The Parser's constructor
 * cuts the expression into tokens; run then descends from parseOr through parseAnd to parseTerm,
 * and comparison writes the SQL for one field and one literal. Each level returns its SQL as a
 * string and appends to one shared list of values. Both grow from left to right, and they must
 * stay in step, since a value is matched to its "?" by position alone.
 */
#include "filter.h"

#include "core/store/database.h"
#include "core/store/dialect.h"
#include "core/engine/dataset.h"
#include "core/error.h"

#include <QLocale>

namespace kadrix {

namespace {

struct Token
{
    // End is a sentinel closing the token list. A Text token holds its content without the outer
    // quotes, so only the kind tells 'null' the text from the word null.
    enum Kind { End, Ident, Number, Text, Op, LParen, RParen } kind = End;
    QString text;
    int pos = 0;
};

class Parser
{
public:
    Parser(const QString &expr, bool ci, const std::function<FilterColumn(const QString &)> &r)
        : m_expr(expr), m_ci(ci), m_resolve(r)
    {
        tokenize();
    }

    FilterSql run()
    {
        FilterSql out;
        out.sql = parseOr(out.values);
        // parseOr stops at the first token it cannot use, so without this check "a = 1 b = 2"
        // would be accepted as "a = 1" and the rest silently dropped.
        if (peek().kind != Token::End)
            fail(QString("лишнее '%1'").arg(peek().text));
        return out;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw Error(QString("Ошибка в выражении фильтра \"%1\": %2.").arg(m_expr, why));
    }

    void tokenize()
    {
        const QString &s = m_expr;
        int i = 0;
        const int n = int(s.size());
        while (i < n) {
            const QChar c = s[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            if (c == '(' || c == ')') {
                t.kind = c == '(' ? Token::LParen : Token::RParen;
                t.text = c;
                ++i;
            } else if (c == '\'' || c == '"') {
                int j = i + 1;
                QString text;
                while (true) {
                    if (j >= n)
                        fail("текст не закрыт кавычкой");
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                    // The other kind of quote is an ordinary character, so "it's" needs no
                    // doubling.
                    if (s[j] == c) {
                        if (j + 1 < n && s[j + 1] == c) {
                            text += c;
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    text += s[j++];
                }
                t.kind = Token::Text;
                t.text = text;
                i = j + 1;
            } else if (c == '<' || c == '>' || c == '=') {
                QString op = c;
                if (i + 1 < n && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>')))
                    op += s[i + 1];
                t.kind = Token::Op;
                t.text = op;
                i += int(op.size());
            } else if (c.isDigit() || ((c == '-' || c == '+' || c == '.') && i + 1 < n &&
                                       (s[i + 1].isDigit() || s[i + 1] == '.'))) {
                // Characters are gathered loosely here and judged in comparison: "1.2.3" becomes
                // one token and is refused there as not a number.
                int j = i + 1;
                while (j < n && (s[j].isDigit() || s[j] == '.' || s[j] == ',' ||
                                 ((s[j] == 'e' || s[j] == 'E') && j + 1 < n)))
                    ++j;
                t.kind = Token::Number;
                t.text = s.mid(i, j - i);
                i = j;
            } else if (c.isLetter() || c == '_') {
                int j = i + 1;
                while (j < n && (s[j].isLetterOrNumber() || s[j] == '_'))
                    ++j;
                t.kind = Token::Ident;
                t.text = s.mid(i, j - i);
                i = j;
            } else {
                fail(QString("недопустимый знак '%1'").arg(c));
            }
            m_tokens << t;
        }
        Token end;
        // The list is never empty because of this token, which peek and take rely on.
        end.pos = n;
        m_tokens << end;
    }

    const Token &peek() const { return m_tokens[m_at]; }
    // At the end the position stays on the End token, so parseTerm can take three tokens in a row
    // from a broken expression such as "a" without running past the list.
    Token take() { return m_tokens[m_at < m_tokens.size() - 1 ? m_at++ : m_at]; }
    bool keyword(const char *word) const
    {
        return peek().kind == Token::Ident && peek().text.compare(word, Qt::CaseInsensitive) == 0;
    }

    // The lowest level, so "and" binds tighter: "a = 1 or b = 2 and c = 3" gives "(a = ? OR (b = ?
    // AND c = ?))". The left side is finished before the right is parsed, which keeps the values
    // in the order of their question marks.
    QString parseOr(QVariantList &values)
    {
        QString left = parseAnd(values);
        while (keyword("or")) {
            take();
            left = "(" + left + " OR " + parseAnd(values) + ")";
        }
        return left;
    }

    QString parseAnd(QVariantList &values)
    {
        QString left = parseTerm(values);
        while (keyword("and")) {
            take();
            left = "(" + left + " AND " + parseTerm(values) + ")";
        }
        return left;
    }

    // These three words are literals wherever they stand, so a field of such a name cannot be
    // reached from a filter.
    static bool isLiteralWord(const Token &t)
    {
        return t.kind == Token::Ident && (t.text.compare("true", Qt::CaseInsensitive) == 0 ||
                                          t.text.compare("false", Qt::CaseInsensitive) == 0 ||
                                          t.text.compare("null", Qt::CaseInsensitive) == 0);
    }

    // Brackets and "not" nest by recursion: a bound keeps a hostile or broken expression
    // from exhausting the stack.
    static constexpr int MaxDepth = 256;

    // Counts the parseTerm calls now on the stack, not the terms in the expression: "(a = 1) and
    // (b = 2)" reaches only 2. The destructor gives the level back on return and when fail()
    // throws.
    class Nesting
    {
    public:
        explicit Nesting(Parser &p) : m_p(p)
        {
            if (++m_p.m_depth > MaxDepth) {
                // Such an expression is long: its beginning is enough to tell which it is.
                const QString &e = m_p.m_expr;
                throw Error(QString("Invalid filter expression \"%1\": nested deeper than %2 "
                                    "levels of brackets and not")
                                .arg(e.size() > 60 ? e.left(60) + "..." : e)
                                .arg(MaxDepth));
            }
        }
        ~Nesting() { --m_p.m_depth; }

    private:
        Parser &m_p;
    };

    QString parseTerm(QVariantList &values)
    {
        const Nesting nesting(*this);
        if (keyword("not")) {
            take();
            // Takes a single term, so "not a = 1 and b = 2" gives "((NOT a = ?) AND b = ?)".
            return "(NOT " + parseTerm(values) + ")";
        }
        if (peek().kind == Token::LParen) {
            take();
            QString inner = parseOr(values);
            if (peek().kind != Token::RParen)
                fail("не хватает ')'");
            take();
            // Needs no brackets of its own: parseOr, parseAnd and "not" already bracket whatever
            // they join.
            return inner;
        }
        Token a = take();
        Token op = take();
        if (op.kind != Token::Op)
            fail(a.kind == Token::End ? QString("нет выражения")
                                      : QString("после '%1' нужен знак сравнения").arg(a.text));
        Token b = take();
        // field op literal, or literal op field (the operator then turns round)
        if (a.kind == Token::Ident && !isLiteralWord(a))
            return comparison(a, op.text, b, values);
        if (b.kind == Token::Ident && !isLiteralWord(b)) {
            // "5 <= qty" is built as "qty >= 5", so that comparison can put the field on the left;
            // = and <> read the same both ways.
            QString flipped = op.text;
            if (flipped == "<")
                flipped = ">";
            else if (flipped == ">")
                flipped = "<";
            else if (flipped == "<=")
                flipped = ">=";
            else if (flipped == ">=")
                flipped = "<=";
            return comparison(b, flipped, a, values);
        }
        fail(QString("рядом с '%1' нужно имя поля").arg(a.text));
    }

    QString comparison(const Token &fieldTok, const QString &op, const Token &lit,
                       QVariantList &values)
    {
        const FilterColumn col = m_resolve(fieldTok.text);
        if (lit.kind != Token::Number && lit.kind != Token::Text && !isLiteralWord(lit))
            fail(QString("после '%1%2' нужно значение").arg(fieldTok.text, op));
        // In SQL a comparison with NULL is never true, even NULL = NULL, so these become IS tests
        // and bind no value.
        if (lit.kind == Token::Ident && lit.text.compare("null", Qt::CaseInsensitive) == 0) {
            if (op == "=")
                return col.sql + " IS NULL";
            if (op == "<>")
                return col.sql + " IS NOT NULL";
            fail("Null сравнивается только знаками = и <>");
        }
        QVariant value;
        if (lit.kind == Token::Ident) {
            value = lit.text.compare("true", Qt::CaseInsensitive) == 0;
        } else if (lit.kind == Token::Number) {
            bool ok = false;
            QString t = lit.text;
            t.replace(',', '.');
            // A whole number stays an integer. One with a point, comma or exponent, or too long
            // for 64 bits, leaves ok false and is read as a double below: "1,5" gives 1.5.
            if (!t.contains('.') && !t.contains('e', Qt::CaseInsensitive))
                value = t.toLongLong(&ok);
            if (!ok)
                value = QLocale::c().toDouble(t, &ok);
            if (!ok)
                fail(QString("'%1' не число").arg(lit.text));
        } else {
            value = lit.text;
        }

        const QString sqlOp = op;
        if (col.type == FieldType::Alpha) {
            // A number has already lost its spelling here: 007 without quotes is compared as "7",
            // so a code with leading zeros has to be quoted.
            QString text = value.typeId() == QMetaType::Bool ? (value.toBool() ? "True" : "False")
                                                             : value.toString();
            // Texts compare by code on either store (Dialect::byCode): a folded copy always,
            // as its index holds it; another text where the order matters (equal is equal in
            // any order, and so stays served by the indexes of equal values).
            const Dialect &sql = Database::dialect();
            QString expr = col.sql;
            if (m_ci) {
                expr = col.foldedSql.isEmpty() ? "kfold(" + expr + ")" : sql.byCode(col.foldedSql);
                // Both sides must be folded alike, or 'ABC' would find nothing in a folded column.
                text = foldCase(text);
            }
            if (op != "=" && op != "<>" && !(m_ci && !col.foldedSql.isEmpty()))
                expr = sql.byCode(expr);
            // Only a quoted text with a single star, at its end, is a prefix: 'ab*' gives
            // substr(column, 1, 2) = 'ab'. With another operator, or a second star, the stars are
            // compared as plain characters.
            if (lit.kind == Token::Text && op == "=" && text.endsWith('*') &&
                !text.left(text.size() - 1).contains('*')) {
                const QString prefix = text.left(text.size() - 1);
                values << prefix;
                // substr counts characters, not UTF-16 units (an emoji is one, not two).
                return QString("substr(%1, 1, %2) = ?").arg(expr).arg(prefix.toUcs4().size());
            }
            if (text.isEmpty() && (op == "=" || op == "<>")) {
                // A blank text equals an empty field.
                return op == "=" ? QString("(%1 IS NULL OR %1 = '')").arg(expr)
                                 : QString("(%1 IS NOT NULL AND %1 <> '')").arg(expr);
            }
            values << text;
            return QString("%1 %2 ?").arg(expr, sqlOp);
        }
        QVariant typed = value;
        if (col.field) {
            try {
                // Error is caught so that the operator sees the whole filter and the literal as
                // typed, not only the field's own conversion message.
                typed = col.field->convert(value);
            } catch (const Error &) {
                fail(QString("значение '%1' не подходит для поля %2").arg(lit.text, fieldTok.text));
            }
        } else if (col.type == FieldType::Logical) {
            typed = value.toBool();
        }
        values << Database::toStore(typed);
        return QString("%1 %2 ?").arg(col.sql, sqlOp);
    }

    QString m_expr;
    bool m_ci;
    // Held by reference, so the resolver passed in must outlive the parser; translateFilter uses
    // the parser only within its own call.
    const std::function<FilterColumn(const QString &)> &m_resolve;
    QVector<Token> m_tokens;
    int m_at = 0;
    int m_depth = 0;
};

} // namespace

FilterSql translateFilter(const QString &expression, bool caseInsensitive,
                          const std::function<FilterColumn(const QString &)> &resolveColumn)
{
    Parser p(expression, caseInsensitive, resolveColumn);
    return p.run();
}

} // namespace kadrix
