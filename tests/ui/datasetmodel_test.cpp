#include "ui/datasetmodel.h"

#include "controlfixture.h"
#include "core/otherconnection.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace kadrix;
using namespace kadrix::test;

namespace {

// The model over the three clients of the fixture, watched throughout by Qt's own model
// checker: every change the model tells (and every answer it gives meanwhile) must be
// consistent, or the checker fails the test.
class DatasetModelTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        model = new DatasetModel(window.get());
        model->setDataset(klient);
        model->setColumns({"Kodkl", "Klname", "Vip", "Predopl"}, {"Код", "", "VIP", ""});
        tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        klient->open();
    }
    void TearDown() override
    {
        tester.reset();
        ControlTest::TearDown();
    }
    QString text(int row, int column) const
    {
        return model->data(model->index(row, column)).toString();
    }
    QStringList names() const
    {
        QStringList all;
        for (int r = 0; r < model->rowCount(); ++r)
            all << text(r, 1);
        return all;
    }

    DatasetModel *model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(DatasetModelTest, ShowsTheRowsFieldsAndTitlesOfTheDataset)
{
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(names(), (QStringList{"Иванов", "Петров", "Сидоров"}));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Код");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Klname"); // the field's label
    // Money as money: the workstation's decimal comma, a thin space between the thousands.
    EXPECT_EQ(text(2, 3), QString("1\u2009234,57"));
    EXPECT_EQ(model->data(model->index(2, 3), Qt::EditRole).toDouble(), 1234.567);
    EXPECT_EQ(model->data(model->index(0, 2), Qt::EditRole).toBool(), true);
    EXPECT_TRUE(model->data(model->index(2, 2), Qt::EditRole).isNull());
    EXPECT_EQ(model->data(model->index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

    // Reading a row away from the cursor leaves the cursor where it was.
    klient->setRecNo(1);
    EXPECT_EQ(text(2, 1), "Сидоров");
    EXPECT_EQ(klient->recNo(), 1);
}

TEST_F(DatasetModelTest, WithoutColumnsShowsEveryVisibleFieldFoundAgainOnOpen)
{
    klient->close();
    model->setColumns({});
    EXPECT_EQ(model->columnCount(), 0);
    klient->fieldByName("Telephone")->setVisible(false);
    klient->open();
    int visible = 0;
    for (const Field *f : klient->fields())
        visible += f->visible() ? 1 : 0;
    EXPECT_EQ(model->columnCount(), visible);
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_NE(model->field(c)->name(), "Telephone");
    klient->close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
}

TEST_F(DatasetModelTest, FollowsInsertsPostsEditsAndDeletes)
{
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    klient->setRecNo(1);
    klient->insert();
    ASSERT_EQ(model->rowCount(), 4); // the row being inserted
    EXPECT_EQ(text(1, 1), "");
    klient->fieldByName("Kodkl")->setValue(9);
    klient->fieldByName("Klname")->setValue("Яковлев");
    EXPECT_EQ(text(1, 1), "Яковлев");
    EXPECT_GT(changed.count(), 0);
    klient->post(); // stored where its key puts it: last
    EXPECT_EQ(names(), (QStringList{"Иванов", "Петров", "Сидоров", "Яковлев"}));

    klient->append();
    EXPECT_EQ(model->rowCount(), 5);
    klient->cancel();
    EXPECT_EQ(model->rowCount(), 4);

    klient->first();
    klient->edit();
    klient->fieldByName("Klname")->setValue("Иванова");
    EXPECT_EQ(text(0, 1), "Иванова");
    klient->cancel();
    EXPECT_EQ(text(0, 1), "Иванов");

    klient->remove();
    EXPECT_EQ(names(), (QStringList{"Петров", "Сидоров", "Яковлев"}));
    klient->setFilter("Kodkl > 2");
    klient->setFiltered(true);
    EXPECT_EQ(names(), (QStringList{"Сидоров", "Яковлев"}));
    klient->setFiltered(false);
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(DatasetModelTest, ShowsWhatAnotherWriterCommittedOnceTheDatasetNoticesIt)
{
    {
        OtherConnection other(databasePath());
        ASSERT_TRUE(
            other.ok("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (500, 'Новый', 'S')"));
        ASSERT_TRUE(other.ok("UPDATE klient SET Klname = 'Петрова' WHERE Kodkl = 2"));
        ASSERT_TRUE(other.ok("DELETE FROM klient WHERE Kodkl = 1"));
    }
    klient->refresh();
    EXPECT_EQ(names(), (QStringList{"Петрова", "Сидоров", "Новый"}));
    {
        OtherConnection other(databasePath());
        ASSERT_TRUE(
            other.ok("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (501, 'Ещё', 'S')"));
    }
    // A view that scrolls asks again (a scroll shows what other programs stored).
    if (Database::noticeOtherWriters()) {
        model->reread();
        EXPECT_EQ(model->rowCount(), 4);
        EXPECT_EQ(text(3, 1), "Ещё");
    }
}

TEST_F(DatasetModelTest, AQueryGrowsAsItsRowsAreRead)
{
    {
        Transaction tx;
        for (int i = 10; i < 400; ++i)
            Database::exec("INSERT INTO klient (Kodkl, Klname, kltype) VALUES (?, ?, 'S')",
                           {i, QString("Клиент %1").arg(i)});
        tx.commit();
    }
    Query q("SELECT Kodkl, Klname FROM klient ORDER BY Kodkl");
    DatasetModel queryModel;
    QAbstractItemModelTester check(&queryModel,
                                   QAbstractItemModelTester::FailureReportingMode::Fatal);
    queryModel.setDataset(&q);
    q.open();
    const int first = queryModel.rowCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 393);
    // Reading the last row the model shows reads on; the model grows as the query tells.
    for (int guard = 0; guard < 100 && queryModel.rowCount() != 393; ++guard) {
        queryModel.data(queryModel.index(queryModel.rowCount() - 1, 0));
        QApplication::processEvents();
    }
    EXPECT_EQ(queryModel.rowCount(), 393);
    EXPECT_EQ(queryModel.data(queryModel.index(392, 0)).toInt(), 399);
}

TEST_F(DatasetModelTest, ADatasetGoneLeavesAnEmptyModel)
{
    delete klient;
    klient = nullptr;
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
    EXPECT_FALSE(model->data(model->index(0, 0)).isValid());
}

} // namespace
