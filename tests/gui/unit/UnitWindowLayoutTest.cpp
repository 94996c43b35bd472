#include "UnitWindowFixture.h"
#include "gui/unit/KeyEditors.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>

namespace {

QRect RectIn(QWidget* widget, QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// On a laptop screen the whole working area fits: the three columns with the editors visible, the
// buttons under the settings list. UNITSCOPE_SCREENSHOT_DIR saves what the window shows.
TEST_F(UnitWindowTest, LaptopSizedWindowShowsValuesEditorsAndButtonsBelowTheList) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    Window->resize(1040, 660);
    QApplication::processEvents();
    SettingsTreeWidget& list = Window->SettingsListView();
    QWidget* viewport = list.viewport();

    const QRect listRect = RectIn(&list, Window.get());
    for (const char* caption : {"Refresh", "Send New Settings", "Close"}) {
        QPushButton* button = Window->FindButton(QString::fromLatin1(caption));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible()) << caption;
        EXPECT_GE(RectIn(button, Window.get()).top(), listRect.bottom()) << caption;
    }
    // The value column is wide enough for the longest value of the menu, and the editors stand fully
    // inside the list.
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    auto* gateway = qobject_cast<QLineEdit*>(list.RowEditor(Row("Gateway")));
    ASSERT_NE(gateway, nullptr);
    ASSERT_TRUE(gateway->isVisible());
    const QRect editorRect = RectIn(gateway, viewport);
    EXPECT_GE(editorRect.left(), list.header()->sectionPosition(SettingsTreeWidget::COLUMN_NEW_VALUE));
    EXPECT_LE(editorRect.right(), viewport->width());
    EXPECT_GE(editorRect.width(), 150);
    // Every row of the IP menu is in view without scrolling.
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());

    const QString folder = qEnvironmentVariable("UNITSCOPE_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(Window->grab().save(QDir(folder).filePath(QStringLiteral("unit-settings.png"))));
    }
}

TEST_F(UnitWindowTest, MultiLineEditorGrowsOverTheRowsBelowWithoutMovingThem) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    Window->show();
    ChooseMenu(QStringLiteral("Alarm Server"), QStringLiteral("Server Host (IP)"));
    QApplication::processEvents();
    SettingsTreeWidget& list = Window->SettingsListView();
    auto* memo = qobject_cast<KeyMemoEdit*>(list.RowEditor(Row("Server Host (IP)")));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toolTip(), QStringLiteral("Strings are separated by rows"));
    const int normal = memo->height();
    EXPECT_LT(normal, KeyMemoEdit::GROWN_HEIGHT);
    const QRect rowBefore = list.visualItemRect(Row("Server Host (IP)"));
    const QRect nextBefore = list.visualItemRect(Row("Server Host (GPRS)"));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(memo, &enter);
    QApplication::processEvents();
    EXPECT_EQ(memo->height(), KeyMemoEdit::GROWN_HEIGHT);
    // The rows keep their places; the editor lies over the next one and is drawn above its editor.
    EXPECT_EQ(list.visualItemRect(Row("Server Host (IP)")), rowBefore);
    EXPECT_EQ(list.visualItemRect(Row("Server Host (GPRS)")), nextBefore);
    const QRect grown = RectIn(memo, list.viewport());
    EXPECT_GT(grown.bottom(), nextBefore.bottom());
    QWidget* nextEditor = list.RowEditor(Row("Server Host (GPRS)"));
    ASSERT_NE(nextEditor, nullptr);
    const QPoint overlap = nextEditor->mapTo(list.viewport(), QPoint(10, nextEditor->height() / 2));
    QWidget* top = list.viewport()->childAt(overlap);
    EXPECT_TRUE(top == memo || memo->isAncestorOf(top)) << (top ? top->metaObject()->className() : "none");

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(memo, &leave);
    QApplication::processEvents();
    EXPECT_EQ(memo->height(), normal);
    EXPECT_LT(RectIn(memo, list.viewport()).bottom(), nextBefore.top());
}

// At the smallest size the window allows, label and value give way so the "New Value" column with a
// whole editor stays in view; a value cut short shows whole as its tooltip.
TEST_F(UnitWindowTest, AtItsMinimumSizeTheNewValueColumnAndItsEditorsStayInView) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    Window->show();
    Window->resize(Window->minimumSize());
    QApplication::processEvents();
    SettingsTreeWidget& list = Window->SettingsListView();
    QWidget* viewport = list.viewport();
    auto* gateway = qobject_cast<QLineEdit*>(list.RowEditor(Row("Gateway")));
    ASSERT_NE(gateway, nullptr);
    ASSERT_TRUE(gateway->isVisible());
    const QRect editorRect = RectIn(gateway, viewport);
    EXPECT_GE(editorRect.width(), KeyEditors::EDITOR_WIDTH);
    EXPECT_LE(editorRect.right(), viewport->width());
    EXPECT_LE(list.header()->sectionPosition(SettingsTreeWidget::COLUMN_NEW_VALUE) + KeyEditors::EDITOR_WIDTH,
              viewport->width());
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());

    // A long value: cut in the cell, whole in the tooltip.
    QTreeWidgetItem* row = Row("NTP Server");
    ASSERT_NE(row, nullptr);
    const QString longValue = QStringLiteral("a-very-long-host-name-that-cannot-fit.example.net");
    list.SetCellText(row, SettingsTreeWidget::COLUMN_VALUE, longValue);
    QApplication::processEvents();
    const QRect rowRect = list.visualItemRect(row);
    const QRect cellRect(list.header()->sectionViewportPosition(SettingsTreeWidget::COLUMN_VALUE),
                         rowRect.top(), list.header()->sectionSize(SettingsTreeWidget::COLUMN_VALUE),
                         rowRect.height());
    ASSERT_LT(cellRect.width(), list.fontMetrics().horizontalAdvance(longValue));
    QHelpEvent help(QEvent::ToolTip, cellRect.center(), viewport->mapToGlobal(cellRect.center()));
    QApplication::sendEvent(viewport, &help);
    EXPECT_EQ(QToolTip::text(), longValue);
    QToolTip::hideText();

    if (const QString folder = qEnvironmentVariable("UNITSCOPE_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(Window->grab().save(QDir(folder).filePath(QStringLiteral("unit-settings-minimum.png"))));
    }
}

// A unit whose owner text holds every byte value and a thousand line breaks.
class HostileValueTest : public UnitWindowTest {
protected:
    void AdjustSite(SimSite& site) override {
        QByteArray value;
        for (int i = 0; i < 1000; ++i)
            value += QByteArray(1, static_cast<char>(i & 0xFF)) + "\r\n";
        site.Unit(0).SetKey(101, value);
    }
};

TEST_F(HostileValueTest, AValueOfAnyBytesAndLengthIsShownInARowOfBoundedHeight) {
    ASSERT_NE(OpenDemoUnit(0), nullptr);
    ChooseMenu(QStringLiteral("System"), QStringLiteral("System Owner"));
    QApplication::processEvents();
    SettingsTreeWidget& list = Window->SettingsListView();
    QTreeWidgetItem* owner = Row("System Owner");
    EXPECT_EQ(owner->text(1).size(), 3000);
    EXPECT_EQ(owner->text(1).at(3), QChar(1));
    EXPECT_LT(list.visualItemRect(owner).height(), list.viewport()->height() / 2);
    // The keys after it still arrive and get their rows.
    EXPECT_TRUE(WaitUntil([&] { return Row("Contact (Name)") != nullptr; }));
}

} // namespace
