// The window from the keyboard: where the focus starts, Enter on a button,
// Tab out of the text box, and the spelling menu at the text cursor with its
// "Ignore".
#include "main_window/spell_text_edit.h"
#include "main_window/window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// Sends key events to a shown, active window and checks where the focus goes, what the status line
// says and what the spelling menu offers. ShownWindow supplies the window, and each test using it
// first waits until it is active, since keyboard focus depends on that. Menus are read with
// take_menu(), which also closes them, and spelling marks with underlined(), which turns them into
// a short string to compare. Buttons are found by accessible name, so renaming one there breaks
// these tests.
QPushButton* button(const MainWindow& window, const QString& accessible_name) {
    for (QPushButton* const b : window.findChildren<QPushButton*>())
        if (b->accessibleName() == accessible_name)
            return b;
    return nullptr;
}

SpellCheckTextEdit* text_box(const MainWindow& window) {
    return window.findChild<SpellCheckTextEdit*>();
}

QString status(const MainWindow& window) {
    return window.findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
}

// The starts of the wave-underlined words of each block, "|" between blocks.
QString underlined(const QTextDocument& document) {
    // The marks are read from each block's layout, where a syntax highlighter puts its formats,
    // not from the text's own character formats. Positions count from the start of the block: "teh
    // cat", an empty block and "A dog and Teh" give "0||10", and the same three blocks without
    // marks give "||".
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QStringList starts;
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.format.underlineStyle() == QTextCharFormat::WaveUnderline)
                starts.append(QString::number(range.start));
        blocks.append(starts.join(u','));
    }
    return blocks.join(u'|');
}

// What the popup menu that is open shows, and where; the entry named
// `trigger` is chosen, then the menu is closed.
struct SeenMenu {
    // Texts in menu order, with "-" for a separator; empty when no menu was open.
    QStringList entries;
    QPoint at;
};
// With no argument it only looks and chooses nothing. If no popup is open it returns an empty
// SeenMenu, so callers notice a missing menu by its entries.
SeenMenu take_menu(const QString& trigger = {}) {
    SeenMenu seen;
    auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return seen;
    seen.at = menu->pos();
    // The entries are collected in full before one is triggered, so the action's effects cannot
    // alter the list.
    for (QAction* const action : menu->actions())
        seen.entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    for (QAction* const action : menu->actions())
        if (!trigger.isEmpty() && action->text() == trigger)
            action->trigger();
    menu->close();
    return seen;
}

// Shows and activates its window on construction. Activation may take a moment, which is why the
// tests still call qWaitForWindowActive() before they send keys.
struct ShownWindow {
    MainWindow window;
    ShownWindow() {
        window.show();
        QApplication::setActiveWindow(&window);
    }
};

} // namespace

class TestMainWindowKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focus_starts_on_the_capture_button();
    void enter_activates_the_focused_button_data();
    void enter_activates_the_focused_button();
    void tab_leaves_the_text_box_data();
    void tab_leaves_the_text_box();
    void ctrl_tab_types_a_tab();
    void keyboard_opens_the_spelling_menu_at_the_text_cursor_data();
    void keyboard_opens_the_spelling_menu_at_the_text_cursor();
    void ignore_lets_the_word_be_everywhere();
};

void TestMainWindowKeys::focus_starts_on_the_capture_button() {
    ShownWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    QCOMPARE(QApplication::focusWidget(),
             button(shown.window, QStringLiteral("Select screen area button")));
}

// The box is empty in these rows, so the status text is each button's reply to having nothing to
// work on, and proof that it was pressed.
void TestMainWindowKeys::enter_activates_the_focused_button_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("status");
    QTest::addRow("Return on Copy")
        << "Copy captured text button" << int(Qt::Key_Return) << "Nothing to copy yet.";
    // Key_Enter is the key on the number pad, while Key_Return is the main one; both have to work.
    QTest::addRow("Enter on Remove Em Dashes")
        << "Remove em dashes button" << int(Qt::Key_Enter) << "No em dashes found.";
    QTest::addRow("Space still on Copy")
        << "Copy captured text button" << int(Qt::Key_Space) << "Nothing to copy yet.";
}

void TestMainWindowKeys::enter_activates_the_focused_button() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, status);
    ShownWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    // The :: picks the helper function over the fetched column of the same name.
    QPushButton* const target = ::button(shown.window, button);
    target->setFocus(Qt::TabFocusReason);
    // Real number pad events carry KeypadModifier, so Enter is sent with it and the other keys
    // without.
    QTest::keyClick(target, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(::status(shown.window), status);
}

void TestMainWindowKeys::tab_leaves_the_text_box_data() {
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("lands_on");
    // The box is last in the tab order, so Tab wraps to the first control.
    QTest::addRow("Tab") << false << "AI writing tips button";
    QTest::addRow("Shift+Tab") << true << "Check for AI signs button";
}

void TestMainWindowKeys::tab_leaves_the_text_box() {
    QFETCH(bool, backwards);
    QFETCH(QString, lands_on);
    ShownWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    SpellCheckTextEdit* const box = text_box(shown.window);
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(box, QStringLiteral("ab"));
    // Qt reports Shift+Tab as Key_Backtab with Shift held, so that is what a real key press looks
    // like to the box.
    if (backwards)
        QTest::keyClick(box, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::keyClick(box, Qt::Key_Tab);
    // Compared as well as the focus, because a box that typed the tab and then moved on would
    // still be wrong.
    QCOMPARE(box->toPlainText(), QStringLiteral("ab"));
    QCOMPARE(QApplication::focusWidget(), button(shown.window, lands_on));
}

// The counterpart of the test above: with Ctrl held, the tab goes into the text and the focus
// stays. The "c" typed afterwards shows that the box still takes input.
void TestMainWindowKeys::ctrl_tab_types_a_tab() {
    ShownWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    SpellCheckTextEdit* const box = text_box(shown.window);
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(box, QStringLiteral("ab"));
    QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("c"));
    QCOMPARE(box->toPlainText(), QStringLiteral("ab\tc"));
    QCOMPARE(QApplication::focusWidget(), box);
}

void TestMainWindowKeys::keyboard_opens_the_spelling_menu_at_the_text_cursor_data() {
    QTest::addColumn<bool>("menu_key"); // else Shift+F10
    QTest::addRow("Shift+F10") << false;
    // The platform turns the Menu key into a keyboard context-menu event,
    // placed wherever the mouse happens to be.
    QTest::addRow("the Menu key") << true;
}

// The menu must belong to the word at the caret and open there, whichever key asks for it. The
// caret stands at position 21, just past "teh" at 18 to 20, so a word that ends at the caret has
// to count as well.
void TestMainWindowKeys::keyboard_opens_the_spelling_menu_at_the_text_cursor() {
    QFETCH(bool, menu_key);
    ShownWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    SpellCheckTextEdit* const box = text_box(shown.window);
    box->setFocus(Qt::MouseFocusReason);
    // Typed as a user does: the caret right after the misspelled word.
    QTest::keyClicks(box, QStringLiteral("I saw the cat and teh"));
    // cursorRect() is in viewport coordinates, so the viewport does the mapping. Taken before the
    // menu opens, as the place to expect it.
    const QPoint caret = box->viewport()->mapToGlobal(box->cursorRect().bottomLeft());
    if (menu_key) {
        // A point away from the caret: a menu that followed the event's position would fail the
        // comparison below.
        const QPoint elsewhere(2, 2);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, elsewhere,
                                box->mapToGlobal(elsewhere));
        QApplication::sendEvent(box, &event);
    } else {
        QTest::keyClick(box, Qt::Key_F10, Qt::ShiftModifier);
    }
    const SeenMenu seen = take_menu();
    // value(0) gives an empty string when there are no entries, so a missing menu fails here with
    // a message.
    QVERIFY2(seen.entries.value(0) == QStringLiteral("Replace with \"the\""),
             qPrintable(seen.entries.join(u'/')));
    QVERIFY(seen.entries.contains(QStringLiteral("Ignore")));
    // The menu's top left corner meets the bottom of the caret, leaving the word itself uncovered.
    QCOMPARE(seen.at, caret);
    QCOMPARE(box->toPlainText(), QStringLiteral("I saw the cat and teh"));
}

void TestMainWindowKeys::ignore_lets_the_word_be_everywhere() {
    ShownWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    SpellCheckTextEdit* const box = text_box(shown.window);
    box->setPlainText(QStringLiteral("teh cat\n\nA dog and Teh"));
    // Confirms both words are marked at first; otherwise their absence later would mean nothing.
    QCOMPARE(underlined(*box->document()), QStringLiteral("0||10"));
    QTextCursor at(box->document());
    // Inside the first "teh", so the spelling menu is about that word.
    at.setPosition(1);
    box->setTextCursor(at);
    QTest::keyClick(box, Qt::Key_F10, Qt::ShiftModifier);
    const SeenMenu seen = take_menu(QStringLiteral("Ignore"));
    QVERIFY(seen.entries.contains(QStringLiteral("Ignore")));
    // Gone in every paragraph, the capitalised one too; no text changed.
    QCOMPARE(underlined(*box->document()), QStringLiteral("||"));
    QCOMPARE(box->toPlainText(), QStringLiteral("teh cat\n\nA dog and Teh"));
    // setPlainText() left no undo history, so any step here would come from ignoring the word.
    QVERIFY(!box->document()->isUndoAvailable());
    // New text with the word stays clear, and its menu offers nothing of spelling.
    box->moveCursor(QTextCursor::End);
    // Typing makes the last block be checked again, which shows that the word stays ignored beyond
    // the marks removed before.
    QTest::keyClicks(box, QStringLiteral(" teh"));
    QCOMPARE(underlined(*box->document()), QStringLiteral("||"));
    QTest::keyClick(box, Qt::Key_F10, Qt::ShiftModifier);
    const SeenMenu again = take_menu();
    // Makes sure that a menu did open, so the missing "Ignore" in the next check is not down to
    // there being no menu.
    QVERIFY(!again.entries.isEmpty());
    QVERIFY(!again.entries.contains(QStringLiteral("Ignore")));
    // Nothing is kept: the next run (a new window) underlines it again.
    MainWindow next;
    // The first window is still alive at this point, so the ignored word is neither stored nor
    // shared between windows.
    text_box(next)->setPlainText(QStringLiteral("teh"));
    QCOMPARE(underlined(*text_box(next)->document()), QStringLiteral("0"));
}

QTEST_MAIN(TestMainWindowKeys)
#include "test_main_window_keys.moc"
