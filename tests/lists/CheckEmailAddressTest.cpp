/*
 * Checks CheckEmailAddress against a table of addresses and the bool it must return, with one data
 * row per case, run by rules through QFETCH. The rows pin down which marks the local part may use,
 * which letters, digits, dots and hyphens the domain may use, where dots and hyphens may stand,
 * and the longest part accepted on each side of the at sign.
 */
#include "../common/TestMain.h"

#include "lists/CheckEmailAddress.h"

#include <QTest>

using namespace vt;

class CheckEmailAddressTest : public QObject {
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "ann@example.com" << true;
        QTest::newRow("no at") << "ann.example.com" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("nothing before at") << "@example.com" << false;
        QTest::newRow("nothing after at") << "ann@" << false;
        QTest::newRow("blank in local") << "ann smith@example.com" << false;
        QTest::newRow("two dots in local") << "ann..smith@example.com" << false;
        // A single dot at either end of the local part is accepted, while two dots in a row are
        // refused.
        QTest::newRow("leading dot") << ".ann@example.com" << true;
        QTest::newRow("trailing dot") << "ann.@example.com" << true;
        QTest::newRow("bang and brace") << "a!b{c}@example.com" << true;
        QTest::newRow("all allowed marks") << "!#$%&'*+-/=?^_`{|}~.x@example.com" << true;
        QTest::newRow("quote o'brien") << "o'brien@example.com" << true;
        QTest::newRow("parenthesis") << "a(b@example.com" << false;
        QTest::newRow("colon") << "a:b@example.com" << false;
        // Adds one refused row for each character of this string, placed between two letters; the
        // row name is built from that character, so every tag stays distinct.
        for (QChar c : QStringLiteral("()<>[]\\,;:\""))
            QTest::addRow("refused %s in local", qPrintable(QString(c))) << QString("a") + c + "b@example.com" << false;
        // The first and last printable ASCII characters, '!' and '~', are each accepted as the
        // whole local part, while character 127 just above them is refused.
        QTest::newRow("lowest printable") << "!@example.com" << true;
        QTest::newRow("highest printable") << "~@example.com" << true;
        QTest::newRow("delete char") << QString("a") + QChar(127) + "@example.com" << false;
        QTest::newRow("nbsp") << QString("a") + QChar(0xA0) + "b@example.com" << false;
        QTest::newRow("control char") << QString("a\tb@example.com") << false;
        QTest::newRow("accent in local") << QString::fromUtf8("zoë@example.com") << false;
        QTest::newRow("accent in domain") << QString::fromUtf8("zoe@exämple.com") << false;
        // The domain is refused when it ends in a dot or a hyphen or holds two dots in a row, but
        // later rows accept a leading dot or hyphen and a hyphen right after a dot.
        QTest::newRow("domain ends in dot") << "ann@example.com." << false;
        QTest::newRow("domain ends in hyphen") << "ann@example-" << false;
        QTest::newRow("domain two dots") << "ann@example..com" << false;
        QTest::newRow("hyphen before dot") << "ann@example-.com" << false;
        QTest::newRow("hyphen between letters") << "ann@my-example.com" << true;
        QTest::newRow("underscore in domain") << "ann@my_example.com" << false;
        QTest::newRow("digits and capitals in domain") << "ann@Mail2.EXAMPLE9.com" << true;
        QTest::newRow("blank in domain") << "ann@exa mple.com" << false;
        QTest::newRow("plus in domain") << "ann@a+b.com" << false;
        QTest::newRow("hyphen after dot") << "ann@example.-com" << true;
        QTest::newRow("second at") << "ann@b@example.com" << false;
        QTest::newRow("no dot needed") << "x@y" << true;
        QTest::newRow("domain may start with dot") << "x@.y" << true;
        QTest::newRow("domain may start with hyphen") << "x@-y" << true;
        QTest::newRow("display name form") << "Ann <ann@example.com>" << false;
        QTest::newRow("huge local part") << QString(40000, 'a') + "@example.com" << false;
        QTest::newRow("huge domain") << "a@" + QString(40000, 'b') << false;
        // Length boundaries: 32766 letters put the at sign at the 32767th character and pass, and
        // one letter more fails; likewise a domain of 32767 characters passes and one of 32768
        // fails.
        QTest::newRow("at at position 32767") << QString(32766, 'a') + "@b" << true;
        QTest::newRow("at at position 32768") << QString(32767, 'a') + "@b" << false;
        QTest::newRow("domain of 32767") << "a@" + QString(32767, 'b') << true;
        QTest::newRow("domain of 32768") << "a@" + QString(32768, 'b') << false;
    }
    void rules()
    {
        QFETCH(QString, address);
        QFETCH(bool, ok);
        // The whole address is checked in one call, and QTest names the failing data row in its
        // message.
        QCOMPARE(CheckEmailAddress(address), ok);
    }
};

VT_TEST(CheckEmailAddressTest)
#include "CheckEmailAddressTest.moc"
