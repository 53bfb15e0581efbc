/*
 * Checks how text typed for a field becomes a stored value and how stored values are shown again.
 * Each convert row gives a field type, the typed text, whether conversion should succeed, and
 * either the exact text the box shows afterwards or a word the failure message must contain. A
 * successful result is converted again from its shown text and the stored forms compared; dates
 * are compared by reading the shown text back, since its form varies. shownValues checks the text
 * given for stored values directly.
 */
#include "../common/TestMain.h"

#include "db/ValueConversion.h"
#include "db/engine/Types.h"

#include <QDateTime>
#include <QTest>

using namespace vt;
using namespace vt::db;

class ValueConversionTest : public QObject {
    Q_OBJECT
private slots:
    // Typed text against each field type: what the box shows afterwards, or
    // that the conversion fails (and why, in the message).
    void convert_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown"); // the box's text, or a word of the message

        QTest::newRow("flag true") << int(dbBoolean) << "true" << true << "True";
        QTest::newRow("flag number") << int(dbBoolean) << "0" << true << "False";
        QTest::newRow("flag word") << int(dbBoolean) << "maybe" << false << "True or False";
        // Numbers are read with the blanks around them ignored, while text fields keep them, as
        // the text row below shows.
        QTest::newRow("byte") << int(dbByte) << " 255 " << true << "255";
        QTest::newRow("byte overflow") << int(dbByte) << "256" << false << "Overflow";
        QTest::newRow("byte negative") << int(dbByte) << "-1" << false << "Overflow";
        // 2.5 lies halfway between 2 and 3, and the result is the even one, 2.
        QTest::newRow("short rounds half to even") << int(dbInteger) << "2.5" << true << "2";
        QTest::newRow("short limit") << int(dbInteger) << "-32768" << true << "-32768";
        QTest::newRow("short overflow") << int(dbInteger) << "32768" << false << "Overflow";
        QTest::newRow("long") << int(dbLong) << "2147483647" << true << "2147483647";
        QTest::newRow("long overflow") << int(dbLong) << "2147483648" << false << "Overflow";
        QTest::newRow("long text") << int(dbLong) << "abc" << false << "Type mismatch";
        QTest::newRow("long empty") << int(dbLong) << "" << false << "cannot be left empty";
        // For a number, blanks alone count as empty; an empty text field is accepted.
        QTest::newRow("long blanks") << int(dbLong) << "   " << false << "cannot be left empty";
        // Kept to four decimal places: 12.34567 has 6 in the fifth place, so it rounds up to
        // 12.3457.
        QTest::newRow("currency keeps four places") << int(dbCurrency) << "12.34567" << true << "12.3457";
        QTest::newRow("single") << int(dbSingle) << "1.1" << true << "1.1";
        QTest::newRow("double") << int(dbDouble) << "1e3" << true << "1000";
        QTest::newRow("double text") << int(dbDouble) << "1,2,3x" << false << "Type mismatch";
        // The shown text stays empty because the date branch of convert checks the value and the
        // read-back text instead.
        QTest::newRow("date iso") << int(dbDate) << "2001-06-15" << true << "";
        QTest::newRow("date nonsense") << int(dbDate) << "31/31/2020" << false << "a date";
        QTest::newRow("date empty") << int(dbDate) << "" << false << "cannot be left empty";
        QTest::newRow("text unchanged") << int(dbText) << "  a'b  " << true << "  a'b  ";
        QTest::newRow("text empty") << int(dbText) << "" << true << "";
        QTest::newRow("memo") << int(dbMemo) << "x\ny" << true << "x\ny";
    }
    void convert()
    {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        const ConvertedValue c = ConvertFieldText(typed, type, 50, "Field1");
        QCOMPARE(c.ok, ok);
        if (ok) {
            QVERIFY(c.error.isEmpty());
            if (type == dbDate) {
                // Whatever the short date form, the box's text reads back as the same date.
                QCOMPARE(c.value.toDateTime().date(), QDate(2001, 6, 15));
                QCOMPARE(ParseDateText(c.text).date(), QDate(2001, 6, 15));
            } else {
                QCOMPARE(c.text, shown);
            }
            // The value is stored as it is: converting it again changes nothing.
            QCOMPARE(ToStored(type, 50, c.value), ToStored(type, 50, QVariant(c.text)));
        } else {
            QVERIFY2(c.error.contains(shown), qPrintable(c.error));
            QVERIFY2(c.error.contains("Field1"), qPrintable(c.error));
            // A failed conversion carries no value: the QVariant is invalid.
            QVERIFY(!c.value.isValid());
        }
    }

    void shownValues()
    {
        QCOMPARE(FieldValueText(QVariant(), dbLong), QString());
        QCOMPARE(FieldValueText(QVariant(true), dbBoolean), QString("True"));
        // 0.1 + 0.2 is not exactly 0.3 as a double, so every digit appears rather than a rounded
        // 0.3.
        QCOMPARE(FieldValueText(QVariant(0.1 + 0.2), dbDouble), QString("0.30000000000000004"));
        // A single is shown at its own precision, so 1.1f reads 1.1 rather than the extra digits
        // it gains as a double.
        QCOMPARE(FieldValueText(QVariant(float(1.1f)), dbSingle), QString("1.1"));
        QCOMPARE(FieldValueText(QVariant(42), dbLong), QString("42"));
    }
};

VT_TEST(ValueConversionTest)
#include "ValueConversionTest.moc"
