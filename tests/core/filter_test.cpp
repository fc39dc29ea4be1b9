#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/engine/filter.h"
#include "support/tempdatabase.h"

using namespace kadrix;

namespace {

FilterColumn column(const QString &name)
{
    if (name.compare("Kodkl", Qt::CaseInsensitive) != 0)
        throw Error("unknown field " + name);
    return {"Kodkl", FieldType::Integer};
}

QString repeated(const QString &piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// Brackets and "not" nest only so deep: deeper is the parser's error, not a stack overflow.
TEST(FilterTest, DeepNestingIsRefusedWithTheParsersError)
{
    const struct
    {
        QString expression;
        bool accepted;
    } cases[] = {
        {repeated("(", 200) + "kodkl=1" + repeated(")", 200), true},
        {repeated("not ", 200) + "kodkl=1", true},
        {repeated("(", 10000) + "kodkl=1" + repeated(")", 10000), false},
        {repeated("not ", 50000) + "kodkl=1", false},
        {repeated("(not ", 5000) + "kodkl=1" + repeated(")", 5000), false},
        {repeated("(", 100000), false}, // and never closed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression.left(20).toStdString());
        if (c.accepted) {
            EXPECT_NO_THROW(translateFilter(c.expression, false, column));
            continue;
        }
        try {
            translateFilter(c.expression, false, column);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().startsWith("Invalid filter expression"))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("nested deeper than 256"))
                << e.message().toStdString();
            EXPECT_LT(e.message().size(), 200) << "the message quotes only the beginning";
        }
    }
}

class FilterPrefixTest : public test::TempDatabase
{
};

// A prefix counts characters: one outside the basic plane is one, not two UTF-16 units.
TEST_F(FilterPrefixTest, PrefixLengthIsCountedInCharacters)
{
    const QList<QPair<int, QString>> clients = {
        {1, "😀Смирнов"}, {2, "😀Сидоров"}, {3, "Смирнов"}, {4, "𝄞𝄞x"}};
    for (const auto &c : clients)
        Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (?, ?, 'S')",
                       {c.first, c.second});
    const struct
    {
        const char *filter;
        bool ignoreCase;
        QList<int> codes;
    } cases[] = {
        {"Klname='😀См*'", false, {1}}, {"Klname='😀см*'", true, {1}}, {"Klname='😀*'", false, {1, 2}},
        {"Klname='𝄞𝄞*'", false, {4}},  {"Klname='См*'", false, {3}},
    };
    Table t("klient.DB");
    t.open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        t.setFiltered(false);
        t.setFilterCaseInsensitive(c.ignoreCase);
        t.setFilter(QString::fromUtf8(c.filter));
        t.setFiltered(true);
        QList<int> got;
        for (t.first(); !t.eof(); t.next())
            got << t.fieldByName("Kodkl")->asInteger();
        EXPECT_EQ(got, c.codes);
    }
}
