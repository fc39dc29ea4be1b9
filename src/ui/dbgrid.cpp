#include "dbgrid.h"

#include "core/clock.h"
#include "core/store/database.h"
#include "core/engine/dataset.h"
#include "core/error.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "ui/datasetmodel.h"
#include "ui/datepicker.h"
#include "ui/displayformat.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kadrix {

namespace {

constexpr int CellPadding = 4;

QColor blend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t),
                            float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

// Letters that set a logical cell: "+", T(rue), Y(es), 1, Д(а), И(стина) and their opposites.
int logicalFromText(const QString &typed)
{
    if (typed.isEmpty())
        return -1;
    const QChar c = typed.at(0).toLower();
    if (QStringLiteral("+t1yди").contains(c))
        return 1;
    if (QStringLiteral("-f0nнл").contains(c))
        return 0;
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------
// DBGridColumn

Field *DBGridColumn::field() const
{
    Dataset *ds = m_grid->dataset();
    if (!ds || !ds->isOpen())
        return nullptr;
    return ds->findField(m_fieldName);
}

QString DBGridColumn::title() const
{
    if (!m_title.isEmpty())
        return m_title;
    if (Field *f = field())
        return f->displayLabel();
    return m_fieldName;
}

void DBGridColumn::setTitle(const QString &title)
{
    m_title = title;
    m_grid->columnsChanged();
}

int DBGridColumn::width() const
{
    if (m_width < 0)
        return m_grid->defaultWidth(*this);
    // A date or a time is never cut: the screen's width was measured in another font than the
    // workstation's.
    if (const Field *f = field();
        f && (f->type() == FieldType::Date || f->type() == FieldType::Time)) {
        const QString sample = f->type() == FieldType::Date ? shortDateText(QDate(2000, 12, 28))
                                                            : QStringLiteral("00:00:00");
        return std::max(m_width,
                        m_grid->fontMetrics().horizontalAdvance(sample) + 2 * CellPadding + 2);
    }
    return m_width;
}

void DBGridColumn::setWidth(int pixels)
{
    m_width = pixels;
    m_grid->columnsChanged();
}

void DBGridColumn::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_grid->columnsChanged();
}

void DBGridColumn::setVisible(bool visible)
{
    m_visible = visible;
    m_grid->columnsChanged();
}

void DBGridColumn::setPickList(const QStringList &values, const QStringList &names)
{
    m_pickList = values;
    m_pickNames = names;
    m_grid->columnsChanged();
}

void DBGridColumn::setColor(const QColor &color)
{
    m_color = color;
    m_grid->columnsChanged();
}

void DBGridColumn::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    m_grid->columnsChanged();
}

void DBGridColumn::setDisplayFormat(const QString &mask)
{
    m_displayFormat = mask;
    m_grid->columnsChanged();
}

void DBGridColumn::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_grid->columnsChanged();
}

void DBGridColumn::setPasswordEditor(bool on)
{
    m_password = on;
    m_grid->columnsChanged();
}

// ---------------------------------------------------------------------------------------
// The model, the delegate and the indicator of a grid

// The dataset as the grid shows it: the grid's columns, their cell texts (onGetText, masks,
// "+" for true), alignment and titles; an empty dataset the grid may type into shows one blank
// row.
class DBGridModel : public DatasetModel
{
public:
    explicit DBGridModel(DBGrid *grid) : DatasetModel(grid), m_grid(grid) {}

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.column() >= m_grid->columnCount())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            try {
                return m_grid->cellText(index.row(), index.column());
            } catch (const std::exception &) {
                return QString();
            }
        case Qt::TextAlignmentRole: {
            const DBGridColumn *c = m_grid->column(index.column());
            Qt::Alignment align = c->alignment();
            if (!align) {
                const Field *f = c->field();
                if (f && (f->type() == FieldType::Integer || f->type() == FieldType::Number))
                    align = Qt::AlignRight;
                else if (f && f->type() == FieldType::Logical)
                    align = Qt::AlignHCenter;
                else
                    align = Qt::AlignLeft;
            }
            return QVariant::fromValue(Qt::Alignment(align | Qt::AlignVCenter));
        }
        default:
            return DatasetModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical) {
            if (role == Qt::DisplayRole)
                return QString();
            if (role == Qt::AccessibleTextRole)
                return QString::number(section + 1);
            return {};
        }
        const DBGridColumn *c = m_grid->column(section);
        if (!c)
            return {};
        if (role == Qt::ForegroundRole && c->titleColor().isValid())
            return c->titleColor();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return DatasetModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_grid->canEditColumn(index.column()))
            flags |= Qt::ItemIsEditable;
        return flags;
    }

protected:
    QString title(int column) const override
    {
        const DBGridColumn *c = m_grid->column(column);
        return c ? c->title() : QString();
    }
    int readCount() const override
    {
        const int rows = DatasetModel::readCount();
        return rows == 0 && m_grid->canInsert() ? 1 : rows;
    }

private:
    DBGrid *m_grid;
};

// The editor of a date cell: the date is typed as in any cell (an empty text clears it), and
// Alt+Down, F4 or the button at its right end opens a calendar on the date typed (today when
// none is); the date chosen there (a click, or Enter) goes into the editor as if typed, and
// Escape closes the calendar leaving the text as it was.
class DBGridDateEdit : public QLineEdit
{
public:
    explicit DBGridDateEdit(QWidget *parent) : QLineEdit(parent)
    {
        QAction *pick =
            addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
        pick->setObjectName(QStringLiteral("CalendarButton"));
        pick->setToolTip(QStringLiteral("Календарь (Alt+Вниз)"));
        QObject::connect(pick, &QAction::triggered, this, [this] { openCalendar(); });
    }

    void openCalendar()
    {
        if (!m_calendar) {
            m_calendar = new QCalendarWidget(this);
            m_calendar->setObjectName(QStringLiteral("Calendar"));
            m_calendar->setWindowFlags(Qt::Popup);
            m_calendar->setLocale(Settings::locale());
            m_calendar->setGridVisible(true);
            QObject::connect(m_calendar, &QCalendarWidget::clicked, this,
                             [this](QDate day) { choose(day); });
            QObject::connect(m_calendar, &QCalendarWidget::activated, this,
                             [this](QDate day) { choose(day); });
        }
        const QDate typed = DatePicker::parseTyped(text());
        m_calendar->setSelectedDate(typed.isValid() ? typed : Clock::today());
        m_calendar->adjustSize();
        QRect place(mapToGlobal(QPoint(0, height())), m_calendar->sizeHint());
        if (const QScreen *screen = this->screen()) {
            const QRect room = screen->availableGeometry();
            if (place.bottom() > room.bottom())
                place.moveBottom(mapToGlobal(QPoint(0, 0)).y());
            place.moveLeft(std::clamp(place.left(), room.left(), room.right() - place.width()));
        }
        m_calendar->setGeometry(place);
        m_calendar->show();
        m_calendar->setFocus(Qt::PopupFocusReason);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_F4 ||
            (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier))) {
            openCalendar();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    void choose(QDate day)
    {
        m_calendar->hide();
        setText(day.toString(DatePicker::shortFormat()));
        emit textEdited(text()); // the cell is changed, as by typing
        setFocus(Qt::PopupFocusReason);
    }
    QCalendarWidget *m_calendar = nullptr;
};

// Draws the cells as the screens colour them and makes the in-place editors: a line edit (with
// a calendar for a date), or a drop-down for a column with a pick list.
class DBGridDelegate : public QStyledItemDelegate
{
public:
    explicit DBGridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const DBGrid::CellStyle style = m_grid->cellStyle(
            index.row(), index.column(), option.state.testFlag(QStyle::State_Selected));
        p->fillRect(option.rect, style.background);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        const Qt::Alignment align =
            index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
        p->save();
        p->setFont(style.font);
        p->setPen(style.foreground);
        const QRect tr = option.rect.adjusted(CellPadding, 0, -CellPadding, 0);
        p->drawText(tr, int(align | Qt::AlignVCenter),
                    QFontMetrics(style.font).elidedText(text, Qt::ElideRight, tr.width()));
        p->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        const DBGridColumn *col = m_grid->column(index.column());
        if (!col)
            return nullptr;
        const Field *f = col->field();
        if (!col->pickList().isEmpty()) {
            auto *cb = new QComboBox(parent);
            cb->setObjectName(QStringLiteral("InplaceEditor"));
            for (int i = 0; i < col->pickList().size(); ++i) {
                const QString &code = col->pickList()[i];
                const QString name = col->pickNames().value(i);
                cb->addItem(name.isEmpty() ? code : code + QStringLiteral(" — ") + name, code);
            }
            cb->setEditable(false);
            return cb;
        }
        auto *le = f && f->type() == FieldType::Date && !col->onSetText ? new DBGridDateEdit(parent)
                                                                        : new QLineEdit(parent);
        le->setObjectName(QStringLiteral("InplaceEditor"));
        le->setFrame(false);
        if (col->passwordEditor())
            le->setEchoMode(QLineEdit::Password);
        if (f && f->type() == FieldType::Alpha && f->size() > 0)
            le->setMaxLength(f->size());
        Qt::Alignment align = col->alignment();
        if (!align && f && (f->type() == FieldType::Integer || f->type() == FieldType::Number))
            align = Qt::AlignRight;
        le->setAlignment((align ? align : Qt::AlignLeft) | Qt::AlignVCenter);
        return le;
    }

private:
    DBGrid *m_grid;
};

// The row headers: where the cursor is and what it is doing (an arrow, a pencil while the
// row is edited, a cross for a new row).
class DBGridIndicator : public QHeaderView
{
public:
    explicit DBGridIndicator(DBGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        const QPalette &pal = palette();
        const QColor headerColor = pal.color(QPalette::Button);
        p->fillRect(rect, headerColor);
        p->setPen(blend(headerColor, pal.color(QPalette::ButtonText), 0.35));
        p->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        p->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        const Dataset *ds = m_grid->dataset();
        if (!ds || !ds->isOpen())
            return;
        const int current =
            m_grid->m_rowCount > 0 ? m_grid->m_currentRow : (m_grid->virtualRow() ? 0 : -1);
        if (logicalIndex != current)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(pal.color(QPalette::ButtonText));
        const QRect ind = rect.adjusted(0, 0, -1, 0);
        const QPointF c = QRectF(ind).center();
        const qreal s = std::min(ind.width(), ind.height()) * 0.28;
        switch (ds->state()) {
        case Dataset::State::Insert:
            p->drawRect(QRectF(c.x() - s, c.y() - s / 4, 2 * s, s / 2));
            p->drawRect(QRectF(c.x() - s / 4, c.y() - s, s / 2, 2 * s));
            break;
        case Dataset::State::Edit: {
            QPainterPath pen;
            pen.moveTo(c.x() - s, c.y() + s);
            pen.lineTo(c.x() - s * 0.6, c.y() + s * 0.1);
            pen.lineTo(c.x() + s * 0.4, c.y() - s);
            pen.lineTo(c.x() + s, c.y() - s * 0.4);
            pen.lineTo(c.x() - s * 0.1, c.y() + s * 0.6);
            pen.closeSubpath();
            p->drawPath(pen);
            break;
        }
        default: {
            QPainterPath arrow;
            arrow.moveTo(c.x() - s * 0.6, c.y() - s);
            arrow.lineTo(c.x() + s * 0.8, c.y());
            arrow.lineTo(c.x() - s * 0.6, c.y() + s);
            arrow.closeSubpath();
            p->drawPath(arrow);
            break;
        }
        }
        p->restore();
    }

private:
    DBGrid *m_grid;
};

// ---------------------------------------------------------------------------------------
// DBGrid: set-up

DBGrid::DBGrid(QWidget *parent) : QTableView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The grid opens its editors itself (as the engine's edit cycle needs), moves its own
    // current cell and scrolls to it.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    setVerticalHeader(new DBGridIndicator(this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionsClickable(true);
    verticalHeader()->setMinimumSectionSize(1);
    QHeaderView *titles = horizontalHeader();
    titles->setHighlightSections(false);
    titles->setSectionsClickable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setMinimumSectionSize(8);
    titles->setStretchLastSection(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A title click is the screen's (titleClicked), not a column selection.
    disconnect(titles, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(titles, &QHeaderView::sectionEntered, this, nullptr);
    // The screen hears of the click first; then the rows are sorted by that column.
    connect(titles, &QHeaderView::sectionClicked, this, [this](int c) {
        emit titleClicked(c);
        sortByTitle(c);
    });
    connect(titles, &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        if (m_syncing || c < 0 || c >= columnCount())
            return;
        m_columns[c]->m_width = size;
        m_saveWidths->start();
        placeEditor();
    });
    // A row header pressed selects the row (for copying) and moves the cursor there.
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) {
        if (!m_syncing && row >= 0 && row < m_rowCount)
            goToRow(row);
    });

    m_saveWidths = new QTimer(this);
    m_saveWidths->setSingleShot(true);
    m_saveWidths->setInterval(300);
    connect(m_saveWidths, &QTimer::timeout, this, &DBGrid::saveWidths);

    m_delegate = new DBGridDelegate(this);
    setItemDelegate(m_delegate);
    m_model = new DBGridModel(this);
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { syncView(); });
    relayout();
}

DBGrid::~DBGrid()
{
    if (m_saveWidths && m_saveWidths->isActive())
        saveWidths();
    // The editor is a child widget and goes with the grid; nothing of the dataset is touched.
    m_editor = nullptr;
}

void DBGrid::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    destroyEditor();
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    bindDataControl(dataset);
    // The model first: it has the rows when the grid hears of a change.
    m_model->setDataset(dataset);
    if (dataset) {
        connect(dataset, &Dataset::rowsChanged, this, &DBGrid::onRowsChanged);
        connect(dataset, &Dataset::currentChanged, this, &DBGrid::onCurrentChanged);
        connect(dataset, &Dataset::stateChanged, this, &DBGrid::onStateChanged);
        connect(dataset, &Dataset::fieldChanged, this, &DBGrid::onFieldChanged);
        // Only forget it: the dataset may be going with the window this grid is on.
        connect(dataset, &QObject::destroyed, this, [this] {
            bindDataControl(nullptr);
            m_rowCount = 0;
            m_currentRow = -1;
        });
    }
    m_wasOpen = dataset && dataset->isOpen();
    if (m_autoColumns)
        buildAutoColumns();
    columnsRebuilt();
    readDataset();
    verticalScrollBar()->setValue(0);
    relayout();
}

DBGridColumn *DBGrid::addColumn(const QString &fieldName, const QString &title, int width)
{
    if (m_autoColumns) {
        m_columns.clear();
        m_autoColumns = false;
    }
    // A width chosen by the screen still shows the whole title.
    if (width >= 0 && !title.isEmpty())
        width = std::max(width, fontMetrics().horizontalAdvance(title) + 2 * CellPadding + 2);
    m_columns.push_back(
        std::unique_ptr<DBGridColumn>(new DBGridColumn(this, fieldName, title, width)));
    if (m_col < 0 || m_col >= columnCount() || !m_columns[m_col]->visible())
        m_col = firstVisibleColumn();
    columnsRebuilt();
    return m_columns.back().get();
}

void DBGrid::clearColumns()
{
    destroyEditor();
    m_autoColumns = true;
    buildAutoColumns();
    columnsRebuilt();
}

void DBGrid::buildAutoColumns()
{
    m_columns.clear();
    if (m_dataset && m_dataset->isOpen()) {
        for (Field *f : m_dataset->fields())
            if (f->visible())
                m_columns.push_back(
                    std::unique_ptr<DBGridColumn>(new DBGridColumn(this, f->name(), {}, -1)));
    }
    if (m_col < 0 || m_col >= columnCount())
        m_col = firstVisibleColumn();
}

DBGridColumn *DBGrid::column(int index) const
{
    if (index < 0 || index >= columnCount())
        return nullptr;
    return m_columns[index].get();
}

DBGridColumn *DBGrid::columnByField(const QString &fieldName) const
{
    for (const auto &c : m_columns)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void DBGrid::setColumnReadOnly(const QString &fieldName, bool readOnly)
{
    if (DBGridColumn *c = columnByField(fieldName))
        c->setReadOnly(readOnly);
}

void DBGrid::setColumnVisible(const QString &fieldName, bool visible)
{
    if (DBGridColumn *c = columnByField(fieldName))
        c->setVisible(visible);
}

void DBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (readOnly)
        destroyEditor();
    m_model->reread(); // the blank row of an empty grid comes and goes with it
    syncView();
}

void DBGrid::columnsChanged()
{
    if (m_editor && !canEditColumn(m_editorColumn))
        destroyEditor();
    if (m_col < 0 || m_col >= columnCount() || !m_columns[m_col]->visible())
        m_col = firstVisibleColumn();
    if (columnCount() > 0)
        m_model->headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    m_model->repaintAll();
    syncView();
    placeEditor();
    viewport()->update();
}

QString DBGrid::layoutKey(const DBGridColumn &column) const
{
    if (objectName().isEmpty())
        return {};
    return window()->objectName() + '.' + objectName() + '/' + column.fieldName();
}

void DBGrid::restoreWidths()
{
    const QString user = SessionState::current().LoginName;
    for (const auto &c : m_columns) {
        const QString key = layoutKey(*c);
        if (key.isEmpty())
            return;
        bool ok = false;
        const int width = Settings::layoutValue(user, key).toInt(&ok);
        if (ok && width >= 8)
            c->m_width = width;
    }
}

void DBGrid::saveWidths()
{
    const QString user = SessionState::current().LoginName;
    for (int i = 0; i < columnCount(); ++i) {
        const DBGridColumn &c = *m_columns[i];
        const QString key = layoutKey(c);
        if (key.isEmpty())
            return;
        if (c.visible() && c.m_width >= 0)
            Settings::setLayoutValue(user, key, c.m_width);
    }
}

void DBGrid::showEvent(QShowEvent *event)
{
    restoreWidths();
    syncView();
    QTableView::showEvent(event);
}

void DBGrid::columnsRebuilt()
{
    QStringList names;
    if (!m_autoColumns)
        for (const auto &c : m_columns)
            names << c->fieldName();
    m_model->setColumns(names);
    if (isVisible())
        restoreWidths();
    columnsChanged();
    showSortIndicator();
}

// ---------------------------------------------------------------------------------------
// Geometry

void DBGrid::relayout()
{
    const QFontMetrics fm(font());
    m_rowHeight = fm.height() + 6;
    m_headerHeight = fm.height() + 8;
    m_indicatorWidth = std::max(12, fm.height() * 3 / 4 + 4);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    verticalHeader()->setFixedWidth(m_indicatorWidth);
    horizontalHeader()->setFixedHeight(m_headerHeight);
    syncView();
    placeEditor();
    viewport()->update();
}

int DBGrid::defaultWidth(const DBGridColumn &column) const
{
    const QFontMetrics fm(font());
    int chars = 10;
    if (Field *f = column.field()) {
        switch (f->type()) {
        case FieldType::Alpha:
            chars = std::clamp(f->size() > 0 ? f->size() : 20, 4, 50);
            break;
        case FieldType::Integer:
            chars = 7;
            break;
        case FieldType::Number:
            chars = 10;
            break;
        case FieldType::Logical:
            chars = 3;
            break;
        case FieldType::Date:
            chars = 10;
            break;
        case FieldType::Time:
            chars = 8;
            break;
        }
    }
    // Measured as a whole text: a font's advances are fractional, and chars × one digit rounds
    // them away.
    int byData = fm.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 2 * CellPadding + 2;
    if (Field *f = column.field(); f && f->type() == FieldType::Date)
        byData = std::max(byData, fm.horizontalAdvance(shortDateText(QDate(2000, 12, 28))) +
                                      2 * CellPadding + 2);
    const int byTitle = fm.horizontalAdvance(column.title()) + 2 * CellPadding + 2;
    return std::max(byData, byTitle);
}

int DBGrid::columnWidthOf(int column) const
{
    const DBGridColumn *c = this->column(column);
    return c && c->visible() ? c->width() : 0;
}

int DBGrid::firstVisibleColumn() const
{
    return nextVisibleColumn(-1, 1);
}

int DBGrid::lastVisibleColumn() const
{
    return nextVisibleColumn(columnCount(), -1);
}

int DBGrid::nextVisibleColumn(int column, int step) const
{
    for (int i = column + step; i >= 0 && i < columnCount(); i += step)
        if (m_columns[i]->visible())
            return i;
    return -1;
}

int DBGrid::visibleRowCount() const
{
    return std::max(0, viewport()->height() / m_rowHeight);
}

int DBGrid::topRow() const
{
    return verticalScrollBar()->value();
}

QRect DBGrid::cellRect(int row, int column) const
{
    if (!this->column(column) || !m_columns[column]->visible() || row < topRow() ||
        row >= m_model->rowCount())
        return {};
    const QRect r = visualRect(m_model->index(row, column));
    if (r.top() >= viewport()->height())
        return {};
    return r;
}

void DBGrid::syncView()
{
    if (!m_model)
        return;
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    for (int c = 0; c < columnCount() && c < m_model->columnCount(); ++c) {
        const bool hidden = !m_columns[c]->visible();
        if (isColumnHidden(c) != hidden)
            setColumnHidden(c, hidden);
        if (!hidden && columnWidth(c) != m_columns[c]->width())
            setColumnWidth(c, m_columns[c]->width());
    }
    // The scroll bars' ranges follow the rows now, not at the next turn of the event loop.
    executeDelayedItemsLayout();
    const int row = m_rowCount > 0 ? m_currentRow : (virtualRow() ? 0 : -1);
    const QModelIndex current = row >= 0 && m_col >= 0 ? m_model->index(row, m_col) : QModelIndex();
    if (current != currentIndex())
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    verticalHeader()->viewport()->update();
    m_syncing = wasSyncing;
}

void DBGrid::scrollToRow(int row)
{
    const int full = std::max(1, visibleRowCount());
    int top = topRow();
    if (row < top)
        top = row;
    else if (row >= top + full)
        top = row - full + 1;
    top = std::clamp(top, 0, std::max(0, m_model->rowCount() - full));
    if (top != topRow()) {
        verticalScrollBar()->setValue(top);
        placeEditor();
        viewport()->update();
    }
}

void DBGrid::ensureCurrentVisible()
{
    if (m_currentRow >= 0)
        scrollToRow(m_currentRow);
}

void DBGrid::ensureColumnVisible(int column)
{
    if (!this->column(column) || isColumnHidden(column))
        return;
    const int x = columnViewportPosition(column);
    const int w = columnWidth(column);
    const int avail = viewport()->width();
    QScrollBar *h = horizontalScrollBar();
    if (x < 0)
        h->setValue(h->value() + x);
    else if (x + w > avail)
        h->setValue(h->value() + std::min(x, x + w - avail));
}

void DBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // A scroll shows what other programs have stored since: the rows are counted again.
    // (A query's rows stay what its statement returned until it is refreshed.)
    if (dy != 0 && !m_syncing && qobject_cast<Table *>(m_dataset) && m_dataset->isOpen() &&
        Database::noticeOtherWriters()) {
        readDataset();
        m_model->reread();
        syncView();
    }
    placeEditor();
    viewport()->update();
}

void DBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    executeDelayedItemsLayout();
    ensureCurrentVisible();
    placeEditor();
}

void DBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        relayout();
}

void DBGrid::placeEditor()
{
    if (!m_editor)
        return;
    const int row = m_rowCount == 0 ? 0 : m_currentRow;
    m_editor->setGeometry(visualRect(m_model->index(row, m_editorColumn)));
}

// ---------------------------------------------------------------------------------------
// The dataset's side

bool DBGrid::virtualRow() const
{
    return m_dataset && m_dataset->isOpen() && m_rowCount == 0 && canInsert();
}

bool DBGrid::canInsert() const
{
    return m_dataset && m_dataset->isOpen() && !m_readOnly && m_insertAllowed &&
           !m_dataset->isReadOnly();
}

bool DBGrid::canEditColumn(int column) const
{
    const DBGridColumn *c = this->column(column);
    if (!c || !c->visible() || c->readOnly() || m_readOnly || !m_dataset || !m_dataset->isOpen() ||
        m_dataset->isReadOnly())
        return false;
    if (c->onSetText)
        return true;
    const Field *f = c->field();
    return f && f->kind() == Field::Kind::Data && !f->readOnly();
}

bool DBGrid::isLogicalColumn(int column) const
{
    const DBGridColumn *c = this->column(column);
    const Field *f = c ? c->field() : nullptr;
    return f && f->type() == FieldType::Logical && !c->onSetText;
}

Field *DBGrid::selectedField() const
{
    const DBGridColumn *c = column(m_col);
    return c ? c->field() : nullptr;
}

void DBGrid::readDataset()
{
    m_rowCount = 0;
    m_currentRow = -1;
    if (!m_dataset || !m_dataset->isOpen())
        return;
    try {
        m_rowCount = m_dataset->viewRowCount();
        m_currentRow = m_dataset->viewCurrentRow();
    } catch (const std::exception &) {
        // A failing source shows as an empty grid; the engine reports the error to whoever
        // moved it.
        m_rowCount = 0;
        m_currentRow = -1;
    }
}

void DBGrid::onRowsChanged()
{
    readDataset();
    showSortIndicator();
    if (m_editor && !m_moving && !m_dataset->isEditing())
        destroyEditor();
    syncView();
    ensureCurrentVisible();
    placeEditor();
    viewport()->update();
    emit cellChanged();
}

void DBGrid::onCurrentChanged()
{
    const int before = m_currentRow;
    readDataset();
    // The cursor was moved by someone else: the editor belonged to the row it left.
    if (m_editor && !m_moving)
        destroyEditor();
    syncView();
    ensureCurrentVisible();
    placeEditor();
    viewport()->update();
    if (before != m_currentRow)
        emit cellChanged();
}

void DBGrid::onStateChanged()
{
    readDataset();
    const bool opened = !m_wasOpen && m_dataset->isOpen();
    m_wasOpen = m_dataset->isOpen();
    if (!m_dataset->isOpen()) {
        destroyEditor();
    } else {
        // The fields are known once the dataset is open (another table may have been set).
        if (opened && m_autoColumns) {
            buildAutoColumns();
            columnsRebuilt();
        }
        if (m_editor && !m_moving && !m_dataset->isEditing())
            destroyEditor();
    }
    if (m_col < 0 || m_col >= columnCount() || !m_columns[m_col]->visible())
        m_col = firstVisibleColumn();
    syncView();
    ensureCurrentVisible();
    placeEditor();
    viewport()->update();
}

void DBGrid::onFieldChanged(Field *field)
{
    if (m_editor && !m_editorDirty && field) {
        const DBGridColumn *c = column(m_editorColumn);
        if (c && c->field() == field && !c->onEditText && !c->passwordEditor()) {
            if (auto *le = qobject_cast<QLineEdit *>(m_editor))
                le->setText(editorText(field, c->displayFormat()));
        }
    }
    viewport()->update();
}

// ---------------------------------------------------------------------------------------
// Painting

QString DBGrid::cellText(int row, int column) const
{
    const DBGridColumn *c = this->column(column);
    if (!c || !m_dataset || !m_dataset->isOpen() || row < 0 || row >= m_rowCount)
        return {};
    if (c->onGetText)
        return c->onGetText(row);
    const Field *f = c->field();
    if (!f)
        return {};
    const bool current = row == m_currentRow;
    const QVariant value = current ? f->value() : m_dataset->valueAt(row, f);
    const bool masked = !c->displayFormat().isEmpty() && value.isValid() && !value.isNull() &&
                        (f->type() == FieldType::Number || f->type() == FieldType::Integer) &&
                        !f->onGetText;
    QString display;
    if (f->type() != FieldType::Logical && !masked)
        display = current ? f->displayText() : m_dataset->displayTextAt(row, f);
    return kadrix::cellText(f, value, c->displayFormat(), display);
}

DBGrid::CellStyle DBGrid::cellStyle(int row, int column, bool selected) const
{
    const QPalette &pal = palette();
    const bool focused = hasFocus() || (m_editor && m_editor->hasFocus());
    const int current = m_rowCount > 0 ? m_currentRow : (virtualRow() ? 0 : -1);
    const DBGridColumn &col = *m_columns[column];
    const bool isCurrent = row == current && column == m_col;

    CellStyle style;
    style.font = font();
    style.foreground = pal.color(QPalette::Text);
    style.background = col.color().isValid() ? col.color() : pal.color(QPalette::Base);
    if (rowColor && m_rowCount > 0) {
        try {
            const QColor rowBackground = rowColor(row);
            if (rowBackground.isValid())
                style.background = rowBackground;
        } catch (const std::exception &) {
        }
    }
    if (isCurrent) {
        if (focused) {
            style.background = pal.color(QPalette::Active, QPalette::Highlight);
            style.foreground = pal.color(QPalette::Active, QPalette::HighlightedText);
        } else {
            style.background =
                blend(style.background, pal.color(QPalette::Active, QPalette::Highlight), 0.35);
        }
    } else if (selected) {
        style.background =
            blend(style.background, pal.color(QPalette::Active, QPalette::Highlight), 0.55);
    }
    if (onDrawCell) {
        try {
            onDrawCell(row, column, isCurrent, style);
        } catch (const std::exception &) {
        }
    }
    return style;
}

QString DBGrid::selectionText() const
{
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty() && currentIndex().isValid())
        cells << currentIndex();
    QVector<int> rows, columns;
    QSet<quint64> chosen;
    for (const QModelIndex &i : cells) {
        if (!this->column(i.column()) || !m_columns[i.column()]->visible() || i.row() >= m_rowCount)
            continue;
        rows << i.row();
        columns << i.column();
        chosen.insert(quint64(i.row()) << 32 | quint32(i.column()));
    }
    if (rows.isEmpty())
        return {};
    auto unique = [](QVector<int> &v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    unique(rows);
    unique(columns);
    // A tab or a line break inside a value would start another cell or row.
    auto clean = [](QString text) {
        for (QChar &c : text)
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        return text;
    };
    QStringList lines;
    QStringList titles;
    for (int c : columns)
        titles << clean(m_columns[c]->title());
    lines << titles.join('\t');
    for (int r : rows) {
        QStringList cellsOfRow;
        for (int c : columns) {
            QString text;
            if (chosen.contains(quint64(r) << 32 | quint32(c))) {
                try {
                    text = cellText(r, c);
                } catch (const std::exception &) {
                }
                // Money's thin spaces between the thousands would make a spreadsheet take
                // the amount for a text.
                const Field *f = m_columns[c]->field();
                if (f && (f->type() == FieldType::Number || f->type() == FieldType::Integer))
                    text.remove(QChar(0x2009));
            }
            cellsOfRow << clean(text);
        }
        lines << cellsOfRow.join('\t');
    }
    return lines.join('\n') + '\n';
}

void DBGrid::copySelection()
{
    if (!commitEditor())
        return;
    const QString text = selectionText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// ---------------------------------------------------------------------------------------
// Moving and editing

bool DBGrid::attempt(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const Error &e) {
        showEngineError(e.message());
    } catch (const std::exception &e) {
        showEngineError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void DBGrid::sortByTitle(int column)
{
    const DBGridColumn *c = this->column(column);
    Field *f = c ? c->field() : nullptr;
    if (!m_sortable || !f || f->kind() != Field::Kind::Data || !m_dataset || !m_dataset->isOpen()) {
        showSortIndicator();
        return;
    }
    // Again on the column the rows go by: the other way round. A first click on a date or a
    // time shows the newest first, on anything else the smallest.
    const bool descending = m_dataset->sortField().compare(f->name(), Qt::CaseInsensitive) == 0
                                ? !m_dataset->sortDescending()
                                : f->type() == FieldType::Date || f->type() == FieldType::Time;
    if (!commitEditor()) {
        showSortIndicator();
        return;
    }
    destroyEditor();
    m_moving = true;
    attempt([&] {
        // The row being typed is posted first (an untouched new one dropped), as on leaving it.
        if (m_dataset->state() == Dataset::State::Insert && !m_dataset->isModified())
            m_dataset->cancel();
        else if (m_dataset->isEditing())
            m_dataset->post();
        if (m_dataset->setSortOrder(f->name(), descending))
            m_dataset->first();
    });
    m_moving = false;
    showSortIndicator();
    readDataset();
    syncView();
    ensureCurrentVisible();
    viewport()->update();
    emit cellChanged();
}

void DBGrid::showSortIndicator()
{
    QHeaderView *titles = horizontalHeader();
    const QString sorted = m_dataset ? m_dataset->sortField() : QString();
    int section = -1;
    for (int i = 0; !sorted.isEmpty() && i < columnCount() && section < 0; ++i)
        if (m_columns[i]->fieldName().compare(sorted, Qt::CaseInsensitive) == 0)
            section = i;
    // The header flips its own indicator on a click: it is set back to what the rows show.
    QSignalBlocker quiet(titles);
    titles->setSortIndicatorShown(section >= 0);
    titles->setSortIndicator(section, m_dataset && m_dataset->sortDescending()
                                          ? Qt::DescendingOrder
                                          : Qt::AscendingOrder);
}

bool DBGrid::typeAhead(const QString &text)
{
    if (m_typeAheadFields.isEmpty() || !m_dataset || !m_dataset->isOpen())
        return false;
    QString field = m_typeAheadFields.first();
    if (const DBGridColumn *c = column(m_col))
        for (const QString &f : m_typeAheadFields)
            if (f.compare(c->fieldName(), Qt::CaseInsensitive) == 0)
                field = f;
    if (!m_typedAt.isValid() || m_typedAt.elapsed() > QApplication::keyboardInputInterval())
        m_typedAhead.clear();
    m_typedAt.start();
    if (text == QLatin1String("\b"))
        m_typedAhead.chop(1);
    else
        m_typedAhead += text;
    if (m_typedAhead.isEmpty())
        return true;
    if (!commitEditor())
        return true;
    bool found = false;
    m_moving = true;
    attempt([&] {
        if (m_dataset->isEditing())
            DataControls::postTyped(*m_dataset);
        found = m_dataset->locate(field, m_typedAhead,
                                  LocateOption::CaseInsensitive | LocateOption::PartialKey);
    });
    m_moving = false;
    if (!found)
        QApplication::beep();
    readDataset();
    syncView();
    ensureCurrentVisible();
    viewport()->update();
    emit cellChanged();
    return true;
}

void DBGrid::showEngineError(const QString &message)
{
    const bool wasBusy = m_busy;
    m_busy = true;
    Messages::showError(message, this);
    m_busy = wasBusy;
}

bool DBGrid::goToRow(int row)
{
    if (!m_dataset || !m_dataset->isOpen())
        return false;
    if (!commitEditor())
        return false;
    if (m_rowCount == 0 || row == m_currentRow)
        return true;
    destroyEditor();
    row = std::clamp(row, 0, m_rowCount - 1);
    const int from = m_currentRow;
    m_moving = true;
    const bool ok = attempt([&] {
        if (m_dataset->state() == Dataset::State::Insert) {
            if (m_dataset->isModified()) {
                // The new row is stored where its order puts it; move on from there.
                m_dataset->moveBy(row - from);
                return;
            }
            // An untouched new row goes away: the rows after it move up by one.
            m_dataset->cancel();
            m_dataset->setRecNo(row > from ? row - 1 : row);
            return;
        }
        m_dataset->setRecNo(row);
    });
    m_moving = false;
    readDataset();
    syncView();
    ensureCurrentVisible();
    viewport()->update();
    emit cellChanged();
    return ok;
}

bool DBGrid::moveTo(int row, int column)
{
    if (row != m_currentRow && m_rowCount > 0) {
        if (!goToRow(row))
            return false;
    }
    if (column >= 0 && column != m_col && this->column(column) && m_columns[column]->visible()) {
        if (!commitEditor())
            return false;
        destroyEditor();
        m_col = column;
        syncView();
        emit cellChanged();
    }
    ensureColumnVisible(m_col);
    viewport()->update();
    return true;
}

bool DBGrid::moveRows(int delta)
{
    if (m_currentRow < 0 || m_rowCount == 0)
        return false;
    const int target = std::clamp(m_currentRow + delta, 0, m_rowCount - 1);
    if (target == m_currentRow)
        return commitEditor();
    return goToRow(target);
}

bool DBGrid::appendRow()
{
    return addRow(true);
}

bool DBGrid::insertRow()
{
    return addRow(false);
}

bool DBGrid::addRow(bool atEnd)
{
    if (!canInsert() || !commitEditor())
        return false;
    destroyEditor();
    m_moving = true;
    const bool ok = attempt([&] {
        DataControls::postTyped(*m_dataset); // an untouched new row is not stored blank
        atEnd ? m_dataset->append() : m_dataset->insert();
    });
    m_moving = false;
    readDataset();
    syncView();
    ensureCurrentVisible();
    viewport()->update();
    emit cellChanged();
    return ok;
}

void DBGrid::deleteRow()
{
    if (!m_dataset || !m_dataset->isOpen() || m_rowCount == 0 || m_readOnly || !m_deleteAllowed ||
        m_dataset->isReadOnly())
        return;
    m_busy = true;
    const bool yes = Messages::confirm(QStringLiteral("Удалить запись?"), this);
    m_busy = false;
    if (!yes)
        return;
    destroyEditor();
    attempt([&] {
        if (m_dataset->state() == Dataset::State::Insert) {
            m_dataset->cancel();
            return;
        }
        if (m_dataset->isEditing())
            m_dataset->cancel();
        m_dataset->remove();
    });
}

void DBGrid::cancelRow()
{
    destroyEditor();
    if (m_dataset && m_dataset->isEditing())
        attempt([&] { m_dataset->cancel(); });
}

void DBGrid::cancelEmptyInsert()
{
    if (m_dataset && m_dataset->state() == Dataset::State::Insert && !m_dataset->isModified())
        attempt([&] { m_dataset->cancel(); });
}

bool DBGrid::startEdit()
{
    if (!m_dataset || !m_dataset->isOpen())
        return false;
    if (m_dataset->isEditing())
        return true;
    const bool wasMoving = m_moving;
    m_moving = true;
    const bool ok = attempt([&] {
        if (m_rowCount == 0)
            m_dataset->append();
        else
            m_dataset->edit();
    });
    m_moving = wasMoving;
    readDataset();
    syncView();
    placeEditor();
    viewport()->update();
    return ok && m_dataset->isEditing();
}

void DBGrid::toggleLogical(const QString &typed)
{
    if (!canEditColumn(m_col) || !isLogicalColumn(m_col))
        return;
    if (m_rowCount == 0 && !virtualRow())
        return;
    int wanted = -1;
    if (!typed.isEmpty() && typed != QLatin1String(" ")) {
        wanted = logicalFromText(typed);
        if (wanted < 0) {
            QApplication::beep();
            return;
        }
    }
    if (!startEdit())
        return;
    Field *f = selectedField();
    if (!f)
        return;
    const bool value = wanted < 0 ? !f->asBoolean() : wanted == 1;
    attempt([&] { f->setValue(value); });
    viewport()->update();
}

void DBGrid::setSelectedIndex(int column)
{
    if (!this->column(column) || !m_columns[column]->visible() || column == m_col)
        return;
    moveTo(m_currentRow, column);
}

bool DBGrid::showEditor(const QString &typed)
{
    if (m_editor)
        return true;
    if (!canEditColumn(m_col) || isLogicalColumn(m_col))
        return false;
    if (m_currentRow < 0 && !virtualRow())
        return false;
    if (!typed.isEmpty() && !startEdit())
        return false;

    DBGridColumn &col = *m_columns[m_col];
    Field *f = col.field();
    const int row = m_rowCount == 0 ? 0 : m_currentRow;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QWidget *w = m_delegate->createEditor(viewport(), option, m_model->index(row, m_col));
    if (!w)
        return false;
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        const QString now = col.onEditText ? col.onEditText() : f ? f->asString() : QString();
        cb->setCurrentIndex(col.pickList().indexOf(now));
        if (!typed.isEmpty()) {
            for (int i = 0; i < col.pickList().size(); ++i)
                if (col.pickList()[i].startsWith(typed, Qt::CaseInsensitive)) {
                    cb->setCurrentIndex(i);
                    break;
                }
        }
        connect(cb, &QComboBox::activated, this, &DBGrid::markEditorDirty);
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        QString text;
        if (!typed.isEmpty())
            text = typed;
        else if (col.onEditText)
            text = col.onEditText();
        else if (!col.passwordEditor() && f && m_rowCount > 0)
            text = editorText(f, col.displayFormat());
        le->setText(text);
        if (typed.isEmpty())
            le->selectAll();
        connect(le, &QLineEdit::textEdited, this, &DBGrid::markEditorDirty);
    }
    if (col.onEditorCreated)
        col.onEditorCreated(w);
    m_editor = w;
    m_editorColumn = m_col;
    m_editorDirty = !typed.isEmpty();
    w->installEventFilter(this);
    placeEditor();
    w->show();
    w->setFocus(Qt::OtherFocusReason);
    viewport()->update();
    return true;
}

void DBGrid::markEditorDirty()
{
    if (!m_editor || m_editorDirty)
        return;
    m_editorDirty = true;
    if (!startEdit())
        destroyEditor();
}

QString DBGrid::editorContents() const
{
    if (auto *le = qobject_cast<QLineEdit *>(m_editor))
        return le->text();
    if (auto *cb = qobject_cast<QComboBox *>(m_editor))
        return cb->currentIndex() >= 0 ? cb->currentData().toString() : QString();
    return {};
}

bool DBGrid::commitEditor()
{
    if (!m_editor || !m_editorDirty)
        return true;
    if (!m_dataset || !m_dataset->isEditing()) {
        // The row was posted or cancelled under the editor; its text has nowhere to go.
        destroyEditor();
        return true;
    }
    DBGridColumn *col = column(m_editorColumn);
    Field *f = col ? col->field() : nullptr;
    const QString text = editorContents();
    if (m_refusalFresh && text == m_refusedText) {
        // The same text was refused a moment ago, in the same gesture (leaving the cell for
        // a button that then posts): the operator has just read the message.
        m_editor->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const bool ok = attempt([&] {
        if (col && col->onSetText)
            col->onSetText(text);
        else if (f)
            f->setEditText(text);
    });
    if (ok) {
        m_editorDirty = false;
        viewport()->update();
        return true;
    }
    m_refusalFresh = true;
    m_refusedText = text;
    QMetaObject::invokeMethod(
        this, [this] { m_refusalFresh = false; }, Qt::QueuedConnection);
    if (m_editor) {
        m_editor->setFocus(Qt::OtherFocusReason);
        if (auto *le = qobject_cast<QLineEdit *>(m_editor))
            le->selectAll();
    }
    return false;
}

void DBGrid::hideEditor()
{
    destroyEditor();
}

void DBGrid::destroyEditor()
{
    if (!m_editor)
        return;
    QWidget *w = m_editor;
    m_editor = nullptr;
    m_editorDirty = false;
    m_editorColumn = -1;
    w->removeEventFilter(this);
    const bool hadFocus = w->hasFocus();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    w->hide();
    w->deleteLater();
    viewport()->update();
}

void DBGrid::tabColumn(bool forward)
{
    const int next = nextVisibleColumn(m_col, forward ? 1 : -1);
    if (next >= 0) {
        moveTo(m_currentRow, next);
        return;
    }
    if (forward) {
        if (m_currentRow >= 0 && m_currentRow < m_rowCount - 1) {
            if (moveTo(m_currentRow + 1, -1))
                moveTo(m_currentRow, firstVisibleColumn());
        } else if (canInsert() && m_rowCount > 0 &&
                   !(m_dataset->state() == Dataset::State::Insert && !m_dataset->isModified())) {
            if (appendRow())
                moveTo(m_currentRow, firstVisibleColumn());
        }
    } else if (m_currentRow > 0) {
        if (moveTo(m_currentRow - 1, -1))
            moveTo(m_currentRow, lastVisibleColumn());
    }
}

bool DBGrid::focusNextPrevChild(bool next)
{
    if (m_dataset && m_dataset->isOpen() && columnCount() > 0 && hasFocus()) {
        tabColumn(next);
        return true;
    }
    return QTableView::focusNextPrevChild(next);
}

bool DBGrid::editorKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cancelRow();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (commitEditor())
            destroyEditor();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (commitEditor()) {
            destroyEditor();
            tabColumn(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (event->modifiers() & Qt::AltModifier)
            return false; // Alt+Down opens a drop-down
        if (commitEditor()) {
            destroyEditor();
            keyPressEvent(event);
        }
        return true;
    default:
        return false;
    }
}

bool DBGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (m_editor && watched == m_editor) {
        if (event->type() == QEvent::KeyPress)
            return editorKey(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusOut && !m_busy) {
            const auto *fe = static_cast<QFocusEvent *>(event);
            if (fe->reason() == Qt::PopupFocusReason || fe->reason() == Qt::ActiveWindowFocusReason)
                return false;
            QWidget *now = QApplication::focusWidget();
            if (now && (now == this || isAncestorOf(now)))
                return false; // a click in the grid: the grid writes back as it moves
            // The focus left the grid: write back, keep the row in edit for the screen.
            if (commitEditor()) {
                destroyEditor();
                cancelEmptyInsert();
            }
            return false;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void DBGrid::focusInEvent(QFocusEvent *event)
{
    // Not the item view's: it would pick a current cell of its own; the grid's is the cursor's.
    QAbstractScrollArea::focusInEvent(event);
    if (m_editor && event->reason() != Qt::OtherFocusReason)
        m_editor->setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void DBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
    if (m_busy || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    QWidget *now = QApplication::focusWidget();
    if (now && (now == m_editor || isAncestorOf(now)))
        return;
    cancelEmptyInsert();
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    if (!m_dataset || !m_dataset->isOpen() || columnCount() == 0) {
        event->ignore();
        return;
    }
    if (m_editor) {
        // A key that reaches the grid while its editor is open belongs to the editor. One the
        // editor ignores comes back here through its parents and stops.
        if (editorKey(event) || m_forwarding)
            return;
        m_forwarding = true;
        QPointer<QWidget> editor = m_editor;
        editor->setFocus(Qt::OtherFocusReason);
        QApplication::sendEvent(editor, event);
        m_forwarding = false;
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    // A key that moves or edits leaves what was selected for copying (a modifier alone does
    // not: it starts Ctrl+C).
    switch (event->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        break;
    default:
        selectionModel()->clearSelection();
    }
    switch (event->key()) {
    case Qt::Key_Up:
        if (m_dataset->state() == Dataset::State::Insert && !m_dataset->isModified() &&
            m_currentRow == m_rowCount - 1) {
            cancelRow(); // Up from an untouched new last row takes it back
            break;
        }
        moveRows(-1);
        break;
    case Qt::Key_Down:
        if (m_currentRow >= 0 && m_currentRow == m_rowCount - 1) {
            if (canInsert() &&
                !(m_dataset->state() == Dataset::State::Insert && !m_dataset->isModified()))
                appendRow();
            else
                commitEditor();
        } else if (m_rowCount == 0 && canInsert()) {
            appendRow();
        } else {
            moveRows(1);
        }
        break;
    case Qt::Key_PageUp:
        moveRows(-std::max(1, visibleRowCount()));
        break;
    case Qt::Key_PageDown:
        moveRows(std::max(1, visibleRowCount()));
        break;
    case Qt::Key_Home:
        if (ctrl)
            goToRow(0);
        else
            moveTo(m_currentRow, firstVisibleColumn());
        break;
    case Qt::Key_End:
        if (ctrl)
            goToRow(m_rowCount - 1);
        else
            moveTo(m_currentRow, lastVisibleColumn());
        break;
    case Qt::Key_Left:
        if (int c = nextVisibleColumn(m_col, -1); c >= 0)
            moveTo(m_currentRow, c);
        break;
    case Qt::Key_Right:
        if (int c = nextVisibleColumn(m_col, 1); c >= 0)
            moveTo(m_currentRow, c);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (isLogicalColumn(m_col)) {
            if (event->key() == Qt::Key_F2)
                toggleLogical({});
        } else {
            showEditor();
        }
        break;
    case Qt::Key_Space:
        if (isLogicalColumn(m_col))
            toggleLogical({});
        else if (canEditColumn(m_col))
            showEditor(event->text());
        break;
    case Qt::Key_Escape:
        if (m_dataset->isEditing())
            cancelRow();
        else
            event->ignore(); // the window's own Escape (a dialog's Cancel)
        return;
    case Qt::Key_Insert:
        if (!mods && canInsert())
            insertRow();
        break;
    case Qt::Key_Delete:
        if (ctrl)
            deleteRow();
        break;
    case Qt::Key_Backspace:
        if (!m_typedAhead.isEmpty() && !canEditColumn(m_col)) {
            typeAhead(QStringLiteral("\b"));
            break;
        }
        event->ignore();
        return;
    default: {
        const QString text = event->text();
        if (!ctrl && !(mods & Qt::AltModifier) && !text.isEmpty() && text.at(0).isPrint() &&
            !canEditColumn(m_col) && typeAhead(text))
            break;
        if (!ctrl && !(mods & Qt::AltModifier) && !text.isEmpty() && text.at(0).isPrint() &&
            canEditColumn(m_col)) {
            if (isLogicalColumn(m_col))
                toggleLogical(text);
            else
                showEditor(text);
            break;
        }
        event->ignore();
        return;
    }
    }
    event->accept();
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!m_dataset || !m_dataset->isOpen())
        return;
    const int row = rowAt(pos.y());
    if (row < 0)
        return;
    const int col = columnAt(pos.x());
    if ((event->modifiers() & Qt::ShiftModifier) && col >= 0 && currentIndex().isValid()) {
        // Shift and a click select the cells from the current one, for copying.
        selectionModel()->select(QItemSelection(currentIndex(), m_model->index(row, col)),
                                 QItemSelectionModel::ClearAndSelect);
        return;
    }
    selectionModel()->clearSelection();
    const bool onCurrent = !m_editor && col >= 0 && col == m_col &&
                           (row == m_currentRow || (m_rowCount == 0 && row == 0));
    if (!moveTo(row, col))
        return;
    m_anchor = col >= 0 ? m_model->index(row, col) : QModelIndex();
    if (onCurrent && !isLogicalColumn(col))
        showEditor();
}

void DBGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging with the button held selects the cells passed over; the cursor stays.
    if (!(event->buttons() & Qt::LeftButton) || !m_anchor.isValid() || m_editor)
        return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at != m_anchor)
        selectionModel()->select(QItemSelection(m_anchor, at), QItemSelectionModel::ClearAndSelect);
}

void DBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_anchor = QModelIndex();
    event->accept();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !m_dataset || !m_dataset->isOpen())
        return;
    const int row = rowAt(pos.y());
    const int col = columnAt(pos.x());
    if (row < 0 || col < 0)
        return;
    if (!moveTo(row, col))
        return;
    if (isLogicalColumn(col))
        toggleLogical({});
    else if (canEditColumn(col))
        showEditor();
    emit cellDoubleClicked(row, col);
}

void DBGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_popup) {
        event->ignore();
        return;
    }
    if (event->reason() == QContextMenuEvent::Mouse && m_dataset && m_dataset->isOpen()) {
        // The menu acts on the row under the mouse; over empty space it has nothing to act on.
        const int row = rowAt(event->pos().y());
        if (row < 0 || !moveTo(row, columnAt(event->pos().x())))
            return;
    }
    m_popup->exec(event->globalPos());
}

} // namespace kadrix
