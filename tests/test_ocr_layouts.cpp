// Screens whose layout defeats a single automatic reading, through the
// whole pipeline with the real Tesseract: tables that come back column by
// column, bordered tables whose grid turns into "|", forms whose labels and
// values part, and, as the guard, narrow prose columns that must not be
// taken for a table.
#include "ocr_engine/engine.h"
#include "recognise_now.h"
#include "rendered_cases.h"
#include "test_support.h"

#include <QObject>

using namespace ocr_engine;

class TestOcrLayouts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void read_in_order_data();
    void read_in_order();

private:
    std::vector<rendered_cases::Case> cases;
};

void TestOcrLayouts::initTestCase() {
    if (test_support::find_program(QStringLiteral("tesseract")).isEmpty() &&
        qEnvironmentVariable("TESSERACT_CMD").isEmpty())
        TARNBECK_REQUIRE(false, QStringLiteral("tesseract"));
    cases = rendered_cases::all_cases();
}

void TestOcrLayouts::read_in_order_data() {
    QTest::addColumn<QString>("name");
    // Each of these but the prose columns came back wrong from one mode 3
    // run at the factor of the crop's longest side: CER 0.16 to 0.97.
    QTest::addRow("table: mode 4 reads the rows across") << "table 2, Nimbus Sans 13px, light";
    QTest::addRow("table with columns far apart: mode 4 keeps them apart, mode 6 does not")
        << "table 11, P052 14px, dark";
    QTest::addRow("table of big type in a small crop: x2, not x4")
        << "table 14, Nimbus Sans 18px, light";
    QTest::addRow("bordered table: the grid painted over")
        << "bordered table 15, Liberation Sans 13px, light";
    QTest::addRow("bordered table on a coloured theme")
        << "bordered table 14, DejaVu Sans 12px, coloured";
    QTest::addRow("list dialog with a header bar and a selected row")
        << "list dialog 3, DejaVu Sans 15px, coloured";
    QTest::addRow("form with fields and buttons") << "form 12, Nimbus Sans 14px, light";
    QTest::addRow("property sheet, labels right-aligned, dark") << "form 3, Nimbus Sans 15px, dark";
    QTest::addRow("property sheet cut to its ink")
        << "tight crop 19, Nimbus Sans 11px, dark, cut to 2 px";
    // Short lines side by side, as in a table, but prose: read column by
    // column, as mode 3 already does.
    QTest::addRow("two narrow prose columns") << "narrow columns 0, DejaVu Sans 12px, light";
    QTest::addRow("two narrow monospace prose columns")
        << "narrow columns 8, Nimbus Mono PS 12px, light";
}

void TestOcrLayouts::read_in_order() {
    QFETCH(QString, name);
    const auto found = std::find_if(cases.begin(), cases.end(),
                                    [&](const rendered_cases::Case& c) { return c.name == name; });
    QVERIFY2(found != cases.end(), qPrintable(name));
    Engine engine;
    QCOMPARE(recognise_now::text_of(engine, found->image).simplified(), found->text.simplified());
}

QTEST_MAIN(TestOcrLayouts)
#include "test_ocr_layouts.moc"
