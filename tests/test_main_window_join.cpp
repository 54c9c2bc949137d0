// "Join lines" in the text box's menu: the whole text or the selection, with
// the real dictionary deciding the hyphens, undone in one step.
#include "main_window/spell_text_edit.h"
#include "main_window/window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

namespace {

// Drives "Join lines" through the context menu of a shown window and compares the text of the box
// before and after. Each test fills the box or leaves it empty, lets choose_join_lines() open the
// menu and trigger the entry, then checks the text and, where something was joined, that a single
// undo restores it. The window must be exposed first, because the menu is a popup placed at a
// screen position.
SpellCheckTextEdit* text_box(const MainWindow& window) {
    return window.findChild<SpellCheckTextEdit*>();
}

// Opens the box's menu with the mouse and chooses "Join lines"; false when
// the menu has no such entry or it is disabled.
bool choose_join_lines(SpellCheckTextEdit& box) {
    const QPoint pos = box.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, box.viewport()->mapToGlobal(pos));
    // Delivered synchronously, so the popup is already open on return. This relies on the menu
    // being opened without blocking: an exec() in the handler would keep the next lines from
    // running.
    QApplication::sendEvent(box.viewport(), &event);
    auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction* join = nullptr;
    for (QAction* const action : menu->actions())
        if (action->text() == QStringLiteral("Join lines"))
            join = action;
    // Noted before the trigger, since joining may change what the action's state would say
    // afterwards.
    const bool usable = join && join->isEnabled();
    if (usable)
        join->trigger();
    // Closed in the disabled case too, so that no popup is left over for the next test to find.
    menu->close();
    return usable;
}

// Covers the different line ends: "en-/tries" loses its hyphen, "long-/term" keeps it, a plain
// break becomes a space, and the blank line separates two paragraphs.
const QString COLUMN = QStringLiteral("The index en-\ntries list a long-\nterm\nplan.\n\n"
                                      "A second para-\ngraph\nhere.");

} // namespace

class TestMainWindowJoin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void joins_the_whole_text_data();
    void joins_the_whole_text();
    void joins_only_the_selection();
    void nothing_to_join_changes_nothing();
    void empty_box_offers_nothing_to_join();
};

void TestMainWindowJoin::joins_the_whole_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("joined");
    QTest::addRow("hyphens the dictionary resolves, paragraphs kept")
        << COLUMN
        << QStringLiteral("The index entries list a long-term plan.\n\nA second paragraph here.");
    // Without a dictionary word to justify dropping the hyphen, only the line break goes.
    QTest::addRow("a word the dictionary lacks keeps its hyphen")
        << QStringLiteral("the tarn-\nbeck") << QStringLiteral("the tarn-beck");
}

void TestMainWindowJoin::joins_the_whole_text() {
    QFETCH(QString, text);
    QFETCH(QString, joined);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SpellCheckTextEdit* const box = text_box(window);
    // setPlainText() clears the undo history, so the join is the one step that can be undone
    // below.
    box->setPlainText(text);
    QVERIFY(choose_join_lines(*box));
    QCOMPARE(box->toPlainText(), joined);
    // One step back, and nothing before it.
    box->undo();
    QCOMPARE(box->toPlainText(), text);
    QVERIFY(!box->document()->isUndoAvailable());
}

void TestMainWindowJoin::joins_only_the_selection() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SpellCheckTextEdit* const box = text_box(window);
    box->setPlainText(COLUMN);
    // The second paragraph only.
    QTextCursor cursor(box->document());
    // An index in the string serves as a document position, because a line break counts as one
    // character in both.
    cursor.setPosition(int(COLUMN.indexOf(QStringLiteral("A second"))));
    // Keeps the anchor at "A second", so the selection runs from there to the end of the text.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    QVERIFY(choose_join_lines(*box));
    // The first paragraph still has its line breaks and hyphens, which shows that the join stopped
    // at the selection.
    QCOMPARE(box->toPlainText(), QStringLiteral("The index en-\ntries list a long-\nterm\nplan.\n\n"
                                                "A second paragraph here."));
    box->undo();
    QCOMPARE(box->toPlainText(), COLUMN);
}

// The entry is enabled for text without line breaks to join, yet choosing it must not leave an
// empty undo step behind.
void TestMainWindowJoin::nothing_to_join_changes_nothing() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SpellCheckTextEdit* const box = text_box(window);
    box->setPlainText(QStringLiteral("One line.\n\nAnother."));
    QVERIFY(choose_join_lines(*box));
    QCOMPARE(box->toPlainText(), QStringLiteral("One line.\n\nAnother."));
    QVERIFY(!box->document()->isUndoAvailable());
}

// A new window starts with an empty box, so no text is set; the entry must then be absent or
// disabled.
void TestMainWindowJoin::empty_box_offers_nothing_to_join() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!choose_join_lines(*text_box(window)));
}

QTEST_MAIN(TestMainWindowJoin)
#include "test_main_window_join.moc"
