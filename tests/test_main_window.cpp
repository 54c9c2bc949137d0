// The main window: its widget tree and style, the text box with its cap and
// status line, the clipboard, and the text tool commands.
#include "hotkey_listener/key_combination.h"
#include "main_window/hotkey_choice.h"
#include "main_window/style.h"
#include "main_window/window.h"
#include "main_window/window_p.h"
#include "modal_boxes.h"
#include "selection_overlay/portal_grabber.h"
#include "spellcheck/spellcheck.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <memory>

using namespace main_window;
using modal_boxes::on_next_modal;

namespace {

// One code point but two UTF-16 units in a QString, so a count taken with size() gives 2 where the
// window is expected to say 1.
const QString EMOJI = QString::fromUtf8("\U0001F600");

// Walks the whole widget tree, since findChildren is recursive, and returns the first match, or
// null if no widget of type T has that accessible name. With the default T it finds buttons,
// labels and the text box alike.
template <class T = QWidget> T* by_accessible_name(const QWidget& window, const QString& name) {
    for (T* const widget : window.findChildren<T*>())
        if (widget->accessibleName() == name)
            return widget;
    return nullptr;
}

// Looks the box up by its Qt base class, so the tests depend on no object name. The browser in the
// tips dialog derives from QTextEdit and cannot be picked up here by mistake.
QPlainTextEdit* text_box(const MainWindow& window) {
    return window.findChild<QPlainTextEdit*>();
}

// Compares the whole visible text, so a new label on a button must be carried into each test that
// clicks it.
QPushButton* button(const MainWindow& window, const QString& text) {
    for (QPushButton* const b : window.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The status text, provided a screen reader would hear the same.
QString status(const MainWindow& window) {
    const auto* const label = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    // The helper returns a value, so it cannot use QCOMPARE, which returns without one. Handing
    // back a sentence that no test expects makes the caller's own comparison fail with both texts
    // in its output.
    if (label->accessibleDescription() != label->text())
        return QStringLiteral("description '%1' differs from text '%2'")
            .arg(label->accessibleDescription(), label->text());
    return label->text();
}

QString repeated(const QString& unit, qsizetype times) {
    return unit.repeated(times);
}

// Independent of the window's own counting: via UCS-4.
qsizetype code_points(const QString& text) {
    // toUcs4 joins each surrogate pair into one number: an emoji followed by "a" is 3 UTF-16 units
    // but gives 2 here.
    return text.toUcs4().size();
}

QString last_code_points(const QString& text, qsizetype keep) {
    const QList<uint> ucs4 = text.toUcs4();
    // Clamping the start at 0 returns a text shorter than keep whole: 3 code points with keep 10
    // would otherwise start at -7. With 10,012 and keep 10,000 the start is 12.
    const QList<uint> kept = ucs4.mid(qMax<qsizetype>(0, ucs4.size() - keep));
    // uint and char32_t have the same width, so the cast only satisfies the signature. The length
    // is passed because the list carries no terminating zero.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

// A text of n distinct-looking characters, so a wrong cut shows.
QString numbered(qsizetype n) {
    QString text;
    // The letters run a to z and start over, so a cut that is off by one begins with another
    // letter. Dropping 17 characters, for example, must leave a text that starts with "r". Each
    // character is a single UTF-16 unit, so size() and the code point count agree.
    for (qsizetype i = 0; i < n; ++i)
        text += QChar(char16_t(u'a' + i % 26));
    return text;
}

bool is_caret_at_end(const QPlainTextEdit& box) {
    const QTextCursor cursor = box.textCursor();
    // Both halves are needed: a selection that reaches the end of the text also reports atEnd().
    return !cursor.hasSelection() && cursor.atEnd();
}

} // namespace

// Qt Test runs each private slot as a test, once for each row that the slot of the same name plus
// _data supplies. Tests that need a window build their own, so box text, status and undo history
// start fresh each time. The clipboard and the application's style sheet belong to the process and
// outlive a single test.
class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void widget_texts_and_names_data();
    void widget_texts_and_names();
    void window_identity();
    void tips_button_stands_alone_at_the_right();
    void layout_margins_and_spacing();
    void initial_state();
    void status_line_shows_the_whole_message_data();
    void status_line_shows_the_whole_message();
    void style_rules_in_order();
    void footer_ends_with_version();
    void append_and_cap_data();
    void append_and_cap();
    void cap_replacement_emits_no_text_change();
    void typing_past_the_cap_is_counted();
    void copy_data();
    void copy();
    void clear_replaces_any_message();
    void a_change_of_no_character_keeps_the_message();
    void remove_em_dashes_data();
    void remove_em_dashes();
    void ai_check_report_data();
    void ai_check_report();
    void tips_dialog();
    void tips_html_pieces();
    void asset_path_rule_data();
    void asset_path_rule();
    void asset_path_in_this_run();
    void logo_scaled_to_header_height();
    void missing_logo_leaves_label_empty();
};

// Rows are looked up by accessible name. An empty object_name is itself an expectation: the widget
// must have none. The text column counts only for buttons and labels.
void TestMainWindow::widget_texts_and_names_data() {
    QTest::addColumn<QString>("accessible_name");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<QString>("object_name");
    QTest::addColumn<QString>("text");

    QTest::addRow("tips button") << "AI writing tips button"
                                 << "QPushButton"
                                 << "tipsButton"
                                 << "Tips";
    QTest::addRow("capture button shows the hotkey") << "Select screen area button"
                                                     << "QPushButton"
                                                     << ""
                                                     << "Select Screen Area (Ctrl+Shift+S)";
    QTest::addRow("copy button") << "Copy captured text button"
                                 << "QPushButton"
                                 << ""
                                 << "Copy";
    QTest::addRow("clear button") << "Clear captured text button"
                                  << "QPushButton"
                                  << ""
                                  << "Clear";
    QTest::addRow("em-dash button") << "Remove em dashes button"
                                    << "QPushButton"
                                    << ""
                                    << "Remove Em Dashes";
    QTest::addRow("AI check button") << "Check for AI signs button"
                                     << "QPushButton"
                                     << ""
                                     << "Check for AI Signs";
    QTest::addRow("tagline") << "Tagline"
                             << "QLabel"
                             << "taglineLabel"
                             << "Korvane AI Text for School, Work, or Social Media - No Watermark";
    QTest::addRow("instructions with curly quotes")
        << "Instructions"
        << "QLabel"
        << "instructionsLabel"
        << QString::fromUtf8("Click \u201CSelect Screen Area\u201D then select the target text "
                             "on your screen. The recognized text is typed into the box below. "
                             "Misspelled words are underlined, right-click for suggestions.");
    QTest::addRow("status") << "Status"
                            << "QLabel"
                            << "statusLabel"
                            << "0 / 10,000 characters";
    QTest::addRow("footer") << "About"
                            << "QLabel"
                            << "footerLabel" << QString(FOOTER_TEXT);
    // The empty text is checked, because the logo is a label: it must show its picture and no
    // words.
    QTest::addRow("logo") << "Korvane logo"
                          << "QLabel"
                          << ""
                          << "";
    // Neither a button nor a label, so the text column is ignored here and the row is about the
    // class name.
    QTest::addRow("text box is the spell-checking editor") << "Captured text"
                                                           << "SpellCheckTextEdit"
                                                           << ""
                                                           << "";
}

void TestMainWindow::widget_texts_and_names() {
    QFETCH(QString, accessible_name);
    QFETCH(QString, class_name);
    QFETCH(QString, object_name);
    QFETCH(QString, text);
    const MainWindow window;
    QWidget* const widget = by_accessible_name(window, accessible_name);
    QVERIFY2(widget, qPrintable(accessible_name));
    // metaObject() is virtual, so it reports the class the widget was created as, although the
    // pointer here is a plain QWidget.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), class_name);
    QCOMPARE(widget->objectName(), object_name);
    // qobject_cast gives null for other types, which is how the text box passes through with its
    // text column unchecked.
    if (auto* const b = qobject_cast<QPushButton*>(widget))
        QCOMPARE(b->text(), text);
    if (auto* const label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
}

void TestMainWindow::window_identity() {
    const MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral(" "));
    QCOMPARE(window.objectName(), QStringLiteral("rootWindow"));
    QCOMPARE(window.accessibleName(), QStringLiteral("Korvane tarnbeck window"));
    // The size is held against the constants and the limits against literals, so changing
    // WINDOW_WIDTH or WINDOW_HEIGHT means changing this test too. Equal minimum and maximum sizes
    // keep the user from resizing the window.
    QCOMPARE(window.size(), QSize(WINDOW_WIDTH, WINDOW_HEIGHT));
    QCOMPARE(window.minimumSize(), QSize(720, 600));
    QCOMPARE(window.maximumSize(), QSize(720, 600));
    // The sheet must sit on the application and not on the window, which is why the window's own
    // sheet is expected to be empty. Set there, it also reaches the dialogs.
    QCOMPARE(qApp->styleSheet(), QString(STYLE));
    QVERIFY(window.styleSheet().isEmpty());
    QVERIFY(!QApplication::windowIcon().isNull());

    // The window needs a transparent icon of its own: a widget without one reports the
    // application's icon, which the check above requires to exist.
    const QImage icon = window.windowIcon().pixmap(64, 64).toImage();
    // Checked before the loop, because an empty image has no pixels and the loop would then pass
    // without comparing anything.
    QCOMPARE(icon.size(), QSize(64, 64));
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            QCOMPARE(qAlpha(icon.pixel(x, y)), 0);

    auto* const header = window.findChild<QFrame*>(QStringLiteral("headerCard"));
    QVERIFY(header);
    QVERIFY(header->accessibleName().isEmpty());
}

void TestMainWindow::tips_button_stands_alone_at_the_right() {
    const MainWindow window;
    auto* const tips = window.findChild<QPushButton*>(QStringLiteral("tipsButton"));
    QCOMPARE(tips->toolTip(), QStringLiteral("Common signs that text was written by AI"));
    QCOMPARE(tips->cursor().shape(), Qt::PointingHandCursor);
    auto* const header = window.findChild<QFrame*>(QStringLiteral("headerCard"));
    // The button belongs to the header card, so the later lookups through the card's layout are
    // about the same widget.
    QCOMPARE(tips->parentWidget(), header);
    auto* const header_layout = qobject_cast<QVBoxLayout*>(header->layout());
    QCOMPARE(header_layout->count(), 2);
    // layout() gives null for an item that holds a widget or a spacer, so the check below fails if
    // the second header row is no longer a horizontal layout of its own.
    auto* const tips_row = qobject_cast<QHBoxLayout*>(header_layout->itemAt(1)->layout());
    QVERIFY(tips_row);
    QCOMPARE(tips_row->count(), 2);
    // The spacer before the button takes the spare width and pushes the button to the right edge.
    // The other way round, the button would sit at the left.
    QVERIFY(tips_row->itemAt(0)->spacerItem());
    QCOMPARE(tips_row->itemAt(1)->widget(), tips);
}

void TestMainWindow::layout_margins_and_spacing() {
    const MainWindow window;
    auto* const root = qobject_cast<QVBoxLayout*>(window.layout());
    QVERIFY(root);
    QCOMPARE(root->contentsMargins(), QMargins(16, 16, 16, 14));
    QCOMPARE(root->spacing(), 10);
    // The count guards the positions used below: the text box is fetched as item 3 and the bottom
    // row as item 4, so an item inserted above them shifts both.
    QCOMPARE(root->count(), 5);

    auto* const header_layout =
        qobject_cast<QVBoxLayout*>(window.findChild<QFrame*>("headerCard")->layout());
    QCOMPARE(header_layout->contentsMargins(), QMargins(14, 10, 14, 8));
    QCOMPARE(header_layout->spacing(), 6);
    auto* const header_row = qobject_cast<QHBoxLayout*>(header_layout->itemAt(0)->layout());
    QCOMPARE(header_row->spacing(), 14);
    // Stretch 0 for the first item and 1 for the second: the first keeps its own width, centered
    // vertically, while the text column takes whatever width is left.
    QCOMPARE(header_row->stretch(0), 0);
    QCOMPARE(header_row->itemAt(0)->alignment(), Qt::AlignVCenter);
    QCOMPARE(header_row->stretch(1), 1);
    auto* const text_column = qobject_cast<QVBoxLayout*>(header_row->itemAt(1)->layout());
    QCOMPARE(text_column->spacing(), 4);
    // The tagline has to fit on one line, while the longer instructions may break over several and
    // so change their height with the width.
    QVERIFY(!window.findChild<QLabel*>("taglineLabel")->wordWrap());
    QVERIFY(window.findChild<QLabel*>("instructionsLabel")->wordWrap());

    // The text box is the fourth item and the only one that grows.
    QCOMPARE(root->itemAt(3)->widget(), text_box(window));
    auto* const bottom = qobject_cast<QHBoxLayout*>(root->itemAt(4)->layout());
    QCOMPARE(bottom->count(), 3);
    QCOMPARE(bottom->itemAt(0)->widget()->objectName(), QStringLiteral("statusLabel"));
    // The spacer between the two labels keeps the status at the left and the footer at the right.
    QVERIFY(bottom->itemAt(1)->spacerItem());
    QCOMPARE(bottom->itemAt(2)->widget()->objectName(), QStringLiteral("footerLabel"));
}

// A new window must show the count and not an empty status line, with the same limit of 10,000 in
// both the status and the placeholder.
void TestMainWindow::initial_state() {
    const MainWindow window;
    QCOMPARE(status(window), QStringLiteral("0 / 10,000 characters"));
    QVERIFY(text_box(window)->toPlainText().isEmpty());
    QCOMPARE(text_box(window)->placeholderText(),
             QStringLiteral("Captured text will appear here (up to 10,000 characters)..."));
}

// The longest things the status line says, each whole at the window's
// designed size and at the smallest its layout takes (a small screen), and
// without moving the box.
void TestMainWindow::status_line_shows_the_whole_message_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("smallest");
    // The footer stays beside a short text; whether it steps aside for the
    // others depends on the font.
    QTest::addColumn<bool>("beside");
    // All four modifiers at once, so that a message that spells out the combination is tested at a
    // demanding length.
    const auto every_modifier = *hotkey_listener::parse_key_combination("Ctrl+Alt+Shift+Super+K");
    // Messages come from the program's own constants and functions where it has them, so a
    // reworded message is measured in its new form without an edit here. The last member says
    // whether the footer must stay visible, which is demanded only of the count.
    const QList<std::tuple<const char*, QString, bool>> texts{
        {"the count", QStringLiteral("10,000 / 10,000 characters"), true},
        {"the hotkey hint", QString(HOTKEY_HINT), false},
        {"the stored refusal", QString(selection_overlay::PORTAL_REFUSED_MESSAGE), false},
        {"the portal missing", QString(selection_overlay::PORTAL_MISSING_MESSAGE), false},
        {"the portal too slow", QString(selection_overlay::PORTAL_TIMEOUT_MESSAGE), false},
        {"KDE's pictures folder missing",
         QStringLiteral("The desktop could not save its screen picture: KDE's screenshot portal "
                        "saves it in /home/alexandra.papadopoulou/Pictures, which is missing or "
                        "not writable."),
         false},
        {"a hotkey taken back",
         unavailable_message(every_modifier, hotkey_listener::Unavailable::lost), false},
        {"no hotkeys here",
         unavailable_message(every_modifier, hotkey_listener::Unavailable::no_hotkeys), false},
        {"a long hotkey that cannot be read",
         choose_hotkey(QStringLiteral("Control+Alternate+Shift+Super+Hyper+Meta+Q")).problem,
         false},
    };
    // Each text gives two rows, one at the designed size and one at the smallest, so the nine
    // texts make eighteen. The flag for the footer is the same in both.
    for (const auto& [name, text, beside] : texts) {
        QTest::addRow("%s", name) << text << false << beside;
        QTest::addRow("%s, smallest", name) << text << true << beside;
    }
}

void TestMainWindow::status_line_shows_the_whole_message() {
    QFETCH(QString, text);
    QFETCH(bool, smallest);
    QFETCH(bool, beside);
    MainWindow window;
    // The window starts with equal minimum and maximum sizes, so a plain resize could not shrink
    // it. setFixedSize moves both limits at once.
    if (smallest)
        window.setFixedSize(window.minimumSizeHint());
    window.show();
    // Visibility and final geometry mean something only once the window is on the screen, and the
    // checks on the footer below depend on both.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Runs any pending layout now instead of at the next event, so the rectangle stored next is
    // the settled one.
    window.layout()->activate();
    const QRect box = text_box(window)->geometry();

    // Goes through the test access to set a message directly, without having to bring about a
    // refused portal or a lost hotkey. The layout is activated again afterwards because a longer
    // text can change what the label needs.
    MainWindowTestAccess::set_status(window, text);
    window.layout()->activate();
    const auto* const label = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    const auto* const about = window.findChild<QLabel*>(QStringLiteral("footerLabel"));
    QCOMPARE(label->text(), text);
    const QRect room = label->contentsRect();
    // Laid out as the label draws it.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // Wraps the text to the width of the room and returns the space it takes, which may be larger
    // than the room. A text needing 300x45 in a room of 300x30, for example, is not contained, and
    // the message prints both sizes.
    const QRect needed = label->fontMetrics().boundingRect(room, flags, text);
    QVERIFY2(room.contains(needed), qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                                                   .arg(text)
                                                   .arg(needed.width())
                                                   .arg(needed.height())
                                                   .arg(room.width())
                                                   .arg(room.height())));
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QVERIFY(window.rect().contains(label->geometry()));
    if (beside)
        QVERIFY(about->isVisible());
    // The overlap matters only while the footer is shown, since a hidden footer's rectangle takes
    // no space on the screen. For the rows where beside is false, hiding it is an accepted way to
    // make room.
    if (about->isVisible())
        QVERIFY(!about->geometry().intersects(label->geometry()));
    // Two separate demands: the label must stay clear of where the box was before the message, and
    // the box must still be exactly there.
    QVERIFY(!box.intersects(label->geometry()));
    QCOMPARE(text_box(window)->geometry(), box);
}

void TestMainWindow::style_rules_in_order() {
    const QString sheet = STYLE;
    QStringList selectors;
    QStringList bodies;
    // Group 1 is what stands before an opening brace and group 2 what stands up to the closing
    // one. That is enough because the rules in a Qt style sheet do not nest.
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    for (const QRegularExpressionMatch& m : rule.globalMatch(sheet)) {
        selectors << m.captured(1).trimmed();
        bodies << m.captured(2).trimmed();
    }
    // Order is part of the behavior: between rules of equal specificity the later one wins. A
    // button that is held down is usually hovered too, so :pressed has to come after :hover to be
    // seen.
    const QStringList expected{
        "*",
        "QWidget#rootWindow",
        "QLabel",
        "QFrame#headerCard",
        "QFrame#headerCard QLabel",
        "QLabel#taglineLabel",
        "QPushButton#tipsButton",
        "QPushButton#tipsButton:hover",
        "QPushButton#tipsButton:pressed",
        "QLabel#instructionsLabel",
        "QPushButton",
        "QPushButton:hover",
        "QPushButton:pressed",
        "QPlainTextEdit",
        "QPlainTextEdit:focus",
        "QLabel#statusLabel",
        "QLabel#footerLabel",
    };
    QCOMPARE(selectors, expected);
    // The bodies share their index with the selectors, so bodies[6] belongs to the tips button and
    // bodies[13] to the text box. The comparison above ends the test on a mismatch, so these
    // indexes are reached only when the list is as expected.
    QCOMPARE(bodies[0], QStringLiteral("font-family: \"Segoe UI Variable\", \"Segoe UI\", "
                                       "\"Helvetica Neue\", Arial, sans-serif;"));
    QCOMPARE(bodies[1], QStringLiteral("background-color: #D8D9D9;"));
    QCOMPARE(bodies[2], QStringLiteral("color: #1E2328;"));
    QCOMPARE(bodies[6], QStringLiteral("background-color: #233966; color: #FFFFFF; border: none; "
                                       "border-radius: 6px; padding: 4px 14px; font-size: 12px; "
                                       "font-weight: 600;"));
    QCOMPARE(bodies[13],
             QStringLiteral("background-color: #FFFFFF; color: #1E2328; border: none; "
                            "border-radius: 10px; padding: 10px; font-size: 14px; "
                            "selection-background-color: #AC1D39; selection-color: #FFFFFF;"));
    QCOMPARE(bodies[14], QStringLiteral("border: 2px solid #AC1D39;"));
    QCOMPARE(bodies[16], QStringLiteral("color: #52525C; font-size: 11px;"));
}

void TestMainWindow::footer_ends_with_version() {
    // The version stands in the footer and in a constant of its own. A new version has to change
    // both, and both expectations here.
    QVERIFY(QString(FOOTER_TEXT).endsWith(QStringLiteral(" - v01.01")));
    QCOMPARE(QString(APP_VERSION), QStringLiteral("v01.01"));
}

void TestMainWindow::append_and_cap_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("appended");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("status");

    // The blank line is two line feeds, and they count: 3 + 2 + 3 = 8.
    QTest::addRow("non-empty box gets a blank line first") << "xyz"
                                                           << "abc"
                                                           << "xyz\n\nabc"
                                                           << "8 / 10,000 characters";
    QTest::addRow("empty box gets no separator") << ""
                                                 << "abc"
                                                 << "abc"
                                                 << "3 / 10,000 characters";
    // Spaces count as content, so the separator is added here as well: 3 + 2 + 3 = 8. Only a box
    // with no characters at all goes without it.
    QTest::addRow("whitespace-only box gets a separator") << "   "
                                                          << "abc"
                                                          << "   \n\nabc"
                                                          << "8 / 10,000 characters";
    // Two code points in four UTF-16 units; the status must say 2.
    QTest::addRow("an emoji counts once")
        << "" << EMOJI + EMOJI << EMOJI + EMOJI << "2 / 10,000 characters";

    const QString old_9995 = numbered(9995);
    const QString new_20 = repeated(QStringLiteral("Z"), 20);
    // 9,995 + 2 + 20 = 10,017, which is 17 over the cap. The cut comes off the front, leaving
    // 9,978 old characters, the separator and all of the new text.
    QTest::addRow("9,995 plus 20 drops the oldest 17")
        << old_9995 << new_20 << (old_9995.mid(17) + "\n\n" + new_20)
        << "10,000 / 10,000 characters";

    const QString big = numbered(12000);
    QTest::addRow("12,000 into an empty box keeps the last 10,000")
        << "" << big << big.right(10000) << "10,000 / 10,000 characters";

    const QString old_9978 = numbered(9978);
    // 9,978 + 2 + 20 = 10,000: the cap itself is allowed, so a comparison that trims at 10,000
    // instead of above it would fail here.
    QTest::addRow("exactly 10,000 is left as it is")
        << old_9978 << new_20 << (old_9978 + "\n\n" + new_20) << "10,000 / 10,000 characters";

    // 9,990 emoji (19,980 UTF-16 units) plus 22 more: the cut lands between
    // two emoji, never inside one.
    const QString emoji_box = repeated(EMOJI, 9990);
    // 9,990 + 2 + 20 = 10,012 code points, so 12 emoji, or 24 UTF-16 units, must go. Counting
    // units instead would see 20,002 and cut far too much.
    QTest::addRow("an emoji at the cut stays whole")
        << emoji_box << new_20 << last_code_points(emoji_box + "\n\n" + new_20, 10000)
        << "10,000 / 10,000 characters";
    // 5,001 pairs are 10,002 code points, so exactly the first pair goes: two code points, but
    // three UTF-16 units.
    const QString mixed = repeated(QStringLiteral("a") + EMOJI, 5001);
    QTest::addRow("alternating emoji keep 10,000 code points")
        << "" << mixed << last_code_points(mixed, 10000) << "10,000 / 10,000 characters";

    // Results at and beyond the cap on their own, after text already there:
    // the box ends as if all of it had gone in and then been cut.
    const auto joined = [](const QString& box, const QString& result) {
        // The expected text is worked out the long way: join everything, then keep the end.
        // Whatever shortcut the window takes for a large result has to arrive at the same text.
        return last_code_points(box + "\n\n" + result, 10000);
    };
    const QString kept = QStringLiteral("kept text");
    const QString under = numbered(9999);
    // 9 + 2 + 9,999 = 10,010, so ten characters go: the nine of "kept text" and the first line
    // feed. The box then starts with the second one.
    QTest::addRow("9,999 after text keeps the separator's last line feed")
        << kept << under << joined(kept, under) << "10,000 / 10,000 characters";
    const QString at_cap = numbered(10000);
    // The result fills the cap by itself, so the 11 characters before it, old text and separator,
    // are all dropped.
    QTest::addRow("exactly 10,000 after text leaves only the result")
        << kept << at_cap << at_cap << "10,000 / 10,000 characters";
    // One past the cap: the old text and the separator go, and so does the first character of the
    // result.
    const QString over = numbered(10001);
    QTest::addRow("10,001 after text keeps the result's last 10,000")
        << kept << over << over.right(10000) << "10,000 / 10,000 characters";
    const QString huge = numbered(10'000'000);
    QTest::addRow("10 million characters after text keep their last 10,000")
        << kept << huge << huge.right(10000) << "10,000 / 10,000 characters";
    // 10,001 code points: dropping the "x" leaves 10,000 emoji, which are 20,000 UTF-16 units and
    // still within the cap.
    const QString emoji_over = QStringLiteral("x") + repeated(EMOJI, 10000);
    QTest::addRow("an emoji result over the cap is cut between two emoji")
        << kept << emoji_over << repeated(EMOJI, 10000) << "10,000 / 10,000 characters";
    const QString emoji_mixed = repeated(EMOJI + QStringLiteral("b"), 6000);
    QTest::addRow("a cut just after an emoji keeps it out whole")
        << kept << emoji_mixed << joined(kept, emoji_mixed) << "10,000 / 10,000 characters";
}

void TestMainWindow::append_and_cap() {
    QFETCH(QString, before);
    QFETCH(QString, appended);
    QFETCH(QString, after);
    QFETCH(QString, status);
    MainWindow window;
    QPlainTextEdit* const box = text_box(window);
    box->setPlainText(before);
    MainWindowTestAccess::append_text(window, appended);
    // Compared first, so that a wrong length is reported as two numbers before the long texts are
    // compared.
    QCOMPARE(code_points(box->toPlainText()), code_points(after));
    QCOMPARE(box->toPlainText(), after);
    // A low surrogate at the front would be the second half of an emoji that the cut had split.
    // front() needs a text that is not empty, which holds because no row expects an empty box.
    QVERIFY(!box->toPlainText().front().isLowSurrogate());
    // The fetched column hides the helper of the same name, so the call needs the leading colons.
    QCOMPARE(::status(window), status);
    QVERIFY(is_caret_at_end(*box));
}

void TestMainWindow::cap_replacement_emits_no_text_change() {
    MainWindow window;
    QPlainTextEdit* const box = text_box(window);
    box->setPlainText(numbered(9995));
    // Created after the box is filled, so the change made by setPlainText is not counted.
    const QSignalSpy changes(box, &QPlainTextEdit::textChanged);
    MainWindowTestAccess::append_text(window, numbered(20));
    // The separator and the text; the trim itself stays silent.
    QCOMPARE(changes.count(), 2);
    // Although the trim is silent, the status must show the length after it and not the 10,017
    // that the parts add up to.
    QCOMPARE(status(window), QStringLiteral("10,000 / 10,000 characters"));
}

// The cap belongs to appended captures. Text that enters the box directly is kept whole, and the
// status simply counts past the limit.
void TestMainWindow::typing_past_the_cap_is_counted() {
    MainWindow window;
    text_box(window)->setPlainText(numbered(10250));
    QCOMPARE(status(window), QStringLiteral("10,250 / 10,000 characters"));
    QCOMPARE(text_box(window)->toPlainText().size(), 10250);
}

void TestMainWindow::copy_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("clipboard");

    // The third column is what the clipboard must hold afterwards; here that is the text the test
    // put there beforehand, proving that an empty box does not wipe it.
    QTest::addRow("empty box leaves the clipboard alone") << ""
                                                          << "Nothing to copy yet."
                                                          << "left alone";
    QTest::addRow("one character, still 'characters'") << "x"
                                                       << "Copied 1 characters to the clipboard."
                                                       << "x";
    const QString text_1234 = numbered(1234);
    QTest::addRow("thousands get a comma")
        << text_1234 << "Copied 1,234 characters to the clipboard." << text_1234;
    QTest::addRow("an emoji counts once")
        << EMOJI << "Copied 1 characters to the clipboard." << EMOJI;
    // Space, line feed, space: three code points. Unlike the AI check, copying treats a box with
    // only whitespace as filled.
    QTest::addRow("whitespace is copied too") << " \n "
                                              << "Copied 3 characters to the clipboard."
                                              << " \n ";
}

void TestMainWindow::copy() {
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(QString, clipboard);
    MainWindow window;
    // The clipboard keeps its content from one row to the next, so each row first plants a known
    // text.
    QGuiApplication::clipboard()->setText(QStringLiteral("left alone"));
    text_box(window)->setPlainText(text);
    button(window, QStringLiteral("Copy"))->click();
    // Read straight after click() without waiting, so the handler has to finish its work before
    // click() returns.
    QCOMPARE(::status(window), status);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void TestMainWindow::clear_replaces_any_message() {
    MainWindow window;
    text_box(window)->setPlainText(QStringLiteral("some text"));
    button(window, QStringLiteral("Copy"))->click();
    QCOMPARE(status(window), QStringLiteral("Copied 9 characters to the clipboard."));
    button(window, QStringLiteral("Clear"))->click();
    QVERIFY(text_box(window)->toPlainText().isEmpty());
    // Clearing also drops the undo history, so the removed text cannot be brought back with undo.
    QVERIFY(!text_box(window)->document()->isUndoAvailable());
    QCOMPARE(status(window), QStringLiteral("0 / 10,000 characters"));
}

// An input method's empty commit (sent when the box gets the focus on some
// desktops) changes no character, so it is no reason to drop a message.
void TestMainWindow::a_change_of_no_character_keeps_the_message() {
    MainWindow window;
    text_box(window)->setPlainText(QStringLiteral("some text"));
    button(window, QStringLiteral("Copy"))->click();
    // The spy shows that textChanged really was emitted. Without that, the unchanged message would
    // prove nothing about how the window handles the signal.
    QSignalSpy changed(text_box(window), &QPlainTextEdit::textChanged);
    // textCursor() returns a copy. Selecting the whole document with it below leaves the box's own
    // selection alone, so the "!" typed later is added to the text instead of replacing it.
    QTextCursor cursor = text_box(window)->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(QString());
    cursor.endEditBlock();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.select(QTextCursor::Document);
    // Formatting is a change to the document with no change to its characters, the second way to
    // bring about such a signal after the empty insert.
    cursor.mergeCharFormat(bold);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(status(window), QStringLiteral("Copied 9 characters to the clipboard."));
    // The counterpart: one real character, 9 + 1 = 10, must replace the message with the count.
    text_box(window)->insertPlainText(QStringLiteral("!"));
    QCOMPARE(status(window), QStringLiteral("10 / 10,000 characters"));
}

// Rows other than "nothing to remove" need the real text tools.
void TestMainWindow::remove_em_dashes_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("status");

    QTest::addRow("empty box: nothing to remove") << ""
                                                  << ""
                                                  << "No em dashes found.";
    QTest::addRow("en dash in a range is not a dash to remove")
        << QString::fromUtf8("pages 10\u201320") << QString::fromUtf8("pages 10\u201320")
        << "No em dashes found.";
    // The dash goes together with the spaces around it and leaves one space behind, so "one two"
    // has 7 characters.
    QTest::addRow("one dash: singular") << QString::fromUtf8("one \u2014 two") << "one two"
                                        << "Removed 1 em dash. 7 / 10,000 characters";
    // A dash without spaces also becomes a space, so the words on either side do not run together:
    // 3 + 1 + 3 + 1 + 5 = 13.
    QTest::addRow("two dashes: plural")
        << QString::fromUtf8("one \u2014 two\u2014three") << "one two three"
        << "Removed 2 em dashes. 13 / 10,000 characters";
    const QString padding = numbered(1221);
    // The start has 13 characters and the padding 1,221, which makes 1,234. Each spaced dash
    // shrinks from three characters to one, so three of them take away 6 and leave 1,228.
    QTest::addRow("1,234 code points with three dashes become 1,228")
        << QString::fromUtf8("a \u2014 b \u2014 c \u2014 d") + padding << "a b c d" + padding
        << "Removed 3 em dashes. 1,228 / 10,000 characters";
    const QString long_tail = numbered(10247);
    // 5 + 10,247 = 10,252 before and 3 + 10,247 = 10,250 after: removing dashes must not trim the
    // box to the cap.
    QTest::addRow("text typed past the cap keeps its length")
        << QString::fromUtf8("a \u2014 b") + long_tail << "a b" + long_tail
        << "Removed 1 em dash. 10,250 / 10,000 characters";
}

void TestMainWindow::remove_em_dashes() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, status);
    MainWindow window;
    QPlainTextEdit* const box = text_box(window);
    // Typed, so the box has an undo history that only a removal may empty.
    box->insertPlainText(before);
    button(window, QStringLiteral("Remove Em Dashes"))->click();
    QCOMPARE(box->toPlainText(), after);
    QCOMPARE(::status(window), status);
    // The rows do not say which case they are; a difference between the two texts is taken as the
    // sign of a removal.
    const bool removed = before != after;
    // Undo stays available only where text was typed and nothing was removed, as in the row with
    // the en dash. An empty box has nothing to undo, and a removal clears the history.
    QCOMPARE(box->document()->isUndoAvailable(), !before.isEmpty() && !removed);
    if (removed)
        QVERIFY(is_caret_at_end(*box));
}

// Rows need the real text tools.
void TestMainWindow::ai_check_report_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("report");

    QTest::addRow("empty box") << ""
                               << "There's no text in the box yet.";
    // The check ignores whitespace when it decides whether there is text, so this row gets the
    // same report as the empty box.
    QTest::addRow("only whitespace") << "  \n\t "
                                     << "There's no text in the box yet.";
    // Five words and 22 characters, well below the minimum that the report itself names.
    QTest::addRow("too short to assess")
        << "Just a few words here."
        << "Not enough text to assess: a meaningful check needs at least ~200 characters (40+ "
           "words).";
}

void TestMainWindow::ai_check_report() {
    QFETCH(QString, text);
    QFETCH(QString, report);
    MainWindow window;
    text_box(window)->setPlainText(text);
    const QString status_before = status(window);
    QString title;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Registered before the click, since the message box may already be up before click() returns.
    // The values are copied out because the box may be gone by the time they are compared. A
    // failed check inside the callback leaves only the callback, not the test.
    on_next_modal(&window, [&](QWidget* modal) {
        auto* const box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        shown = box->text();
        format = box->textFormat();
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->parentWidget(), &window);
    });
    button(window, QStringLiteral("Check for AI Signs"))->click();
    // Keeps handling events until the callback has filled in the title, so it does not matter
    // whether the box opens during the click or shortly after it.
    QTRY_COMPARE(title, QStringLiteral("AI text check (heuristic)"));
    QCOMPARE(shown, report);
    // Plain text, so characters in the report that look like markup are shown as they are.
    QCOMPARE(format, Qt::PlainText);
    // The check only reads: the text in the box and the status line must be the same as before.
    QCOMPARE(text_box(window)->toPlainText(), text);
    QCOMPARE(status(window), status_before);
}

void TestMainWindow::tips_dialog() {
    MainWindow window;
    // A QPointer turns null when its object is destroyed, which is how the test notices the end of
    // the dialog. Null alone could also mean that no dialog ever opened, hence the separate flag.
    QPointer<QDialog> first;
    bool seen = false;
    on_next_modal(&window, [&](QWidget* modal) {
        seen = true;
        first = qobject_cast<QDialog*>(modal);
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), &window);
        QCOMPARE(first->windowTitle(), QStringLiteral("Signs text may be AI-written"));
        QCOMPARE(first->minimumSize(), QSize(560, 560));
        QVERIFY(first->width() >= 560 && first->height() >= 560);
        // The dialog carries a small sheet of its own for its background, in addition to the one
        // on the application.
        QCOMPARE(first->styleSheet(), QStringLiteral("QDialog { background-color: #FFFFFF; }"));
        auto* const layout = qobject_cast<QVBoxLayout*>(first->layout());
        QCOMPARE(layout->contentsMargins(), QMargins(18, 18, 18, 14));
        QCOMPARE(layout->spacing(), 12);
        auto* const browser = first->findChild<QTextBrowser*>();
        QVERIFY(browser);
        QVERIFY(!browser->openExternalLinks());
        // The first item in the layout takes the spare height when the dialog is enlarged, and the
        // items after it do not compete with it at this check's stretch of 1.
        QCOMPARE(layout->stretch(0), 1);
        QCOMPARE(browser->styleSheet(),
                 QStringLiteral("QTextBrowser { border: none; background: #FFFFFF; font-size: "
                                "14px; color: #1E2328; }"));
        QVERIFY(
            browser->toPlainText().contains(QStringLiteral("Common signs text was written by AI")));
        auto* const buttons = first->findChild<QDialogButtonBox*>();
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Close);
    });
    button(window, QStringLiteral("Tips"))->click();
    QTRY_VERIFY(seen);
    QTRY_VERIFY(first.isNull()); // destroyed once closed

    bool opened_again = false;
    // Opening the dialog a second time shows that the window does not hold on to the one already
    // destroyed.
    on_next_modal(&window, [&](QWidget* modal) { opened_again = qobject_cast<QDialog*>(modal); });
    button(window, QStringLiteral("Tips"))->click();
    QTRY_VERIFY(opened_again);
}

void TestMainWindow::tips_html_pieces() {
    const MainWindow window;
    const QString html = MainWindowTestAccess::tips_html(window);
    // The expected start runs on into the first section's heading tag, so nothing may come between
    // the introduction and that section.
    QVERIFY(html.startsWith(QStringLiteral(
        "<h2 style=\"color:#233966; margin-top:0;\">Common signs text was written by AI</h2>"
        "<p style=\"color:#52525C;\">A quick reference. None of these is proof on its own; it is "
        "the combination that hints at AI authorship.</p><h3 style=\"color:#AC1D39; "
        "margin-bottom:4px;\">")));
    // Five headings, and next the same number of headings directly followed by a list: together
    // they show that no section is without its bullets.
    QCOMPARE(html.count(QStringLiteral("<h3 style=\"color:#AC1D39; margin-bottom:4px;\">")), 5);
    QCOMPARE(html.count(QStringLiteral("</h3><ul style=\"margin-top:0;\">")), 5);
    // Needs the real tips content: 16 bullets, headings verbatim.
    QCOMPARE(html.count(QStringLiteral("<li style=\"margin-bottom:4px;\">")), 16);
    QVERIFY(html.contains(QStringLiteral(
        "margin-bottom:4px;\">Vocabulary tells (strongest signals)</h3><ul style=\"margin-top:0;\">"
        "<li style=\"margin-bottom:4px;\">Overused ")));
    // The ampersand is expected as it stands and not as an entity, so the headings go into the
    // HTML unescaped.
    QVERIFY(html.contains(QStringLiteral(">Punctuation & formatting</h3>")));
    QVERIFY(html.endsWith(QStringLiteral("</li></ul>")));
}

void TestMainWindow::asset_path_rule_data() {
    QTest::addColumn<bool>("packaged");
    QTest::addColumn<QString>("expected");

    // The two rows use different made-up roots, so taking the wrong one shows in the result.
    // toNativeSeparators makes the expectation hold on Windows too, where the path has
    // backslashes.
    QTest::addRow("development run reads the source tree")
        << false << QDir::toNativeSeparators("/src/tree/assets/korvane_logo.png");
    QTest::addRow("packaged run reads the data folder")
        << true << QDir::toNativeSeparators("/opt/app/share/assets/korvane_logo.png");
}

void TestMainWindow::asset_path_rule() {
    QFETCH(bool, packaged);
    QFETCH(QString, expected);
    // The first call picks the folder from the flag and the second adds the file name. Only
    // strings are compared, so none of these paths has to exist.
    const QString folder = app_paths::assets_folder_for(packaged, QStringLiteral("/opt/app/share"),
                                                        QStringLiteral("/src/tree"));
    QCOMPARE(app_paths::asset_path(QStringLiteral("korvane_logo.png"), folder), expected);
}

void TestMainWindow::asset_path_in_this_run() {
    // Tests run from the build tree: a development run.
    for (const QString& name :
         {QStringLiteral("korvane_icon.png"), QStringLiteral("korvane_logo.png")}) {
        const QString path = app_paths::asset_path(name);
        // TARNBECK_SOURCE_DIR has to be a string literal set by the build, since it is joined to
        // the rest of the path at compile time.
        QCOMPARE(path,
                 QDir::toNativeSeparators(QStringLiteral(TARNBECK_SOURCE_DIR "/assets/") + name));
        // A matching path is not enough: a pixmap is null when its file is missing or cannot be
        // decoded.
        QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
    }
}

void TestMainWindow::logo_scaled_to_header_height() {
    const MainWindow window;
    const QPixmap logo =
        by_accessible_name<QLabel>(window, QStringLiteral("Korvane logo"))->pixmap();
    QVERIFY(!logo.isNull());
    // The size is taken in device-independent pixels: on a screen with a ratio of 2, a pixmap of
    // twice LOGO_HEIGHT still gives LOGO_HEIGHT. Rounding absorbs the fraction that scaling can
    // leave.
    QCOMPARE(qRound(logo.deviceIndependentSize().height()), LOGO_HEIGHT);
}

void TestMainWindow::missing_logo_leaves_label_empty() {
    const QTemporaryDir empty;
    // The window takes its assets folder as an argument, and an empty folder stands for a missing
    // logo file. The folder is declared first, so it outlives the window.
    const MainWindow window(empty.path());
    const auto* const logo = by_accessible_name<QLabel>(window, QStringLiteral("Korvane logo"));
    QVERIFY(logo);
    QVERIFY(logo->pixmap().isNull());
    QVERIFY(logo->text().isEmpty());
    // The rest of the window has to come up as usual: tagline, tips button and status are there
    // without the picture.
    QCOMPARE(window.findChild<QLabel*>("taglineLabel")->text(),
             QStringLiteral("Korvane AI Text for School, Work, or Social Media - No Watermark"));
    QVERIFY(window.findChild<QPushButton*>("tipsButton"));
    QCOMPARE(status(window), QStringLiteral("0 / 10,000 characters"));
}

// Supplies main(), with the QApplication that the widgets need, and runs the slots. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
