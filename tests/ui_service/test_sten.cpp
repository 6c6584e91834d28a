// The heater service dialog: per cent and raw values, the WiFi name on its
// way to the unit, nothing sent that was never read, and "Выполнено" only
// after the unit reported back what it was given.
#include "servicefixture.h"

#include "ui/service/radiogroup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

using namespace comlink;

struct Sten : ServiceFixture {
    // The unit's answers to the dialog's reads.
    void answerAll(int rawTop = 4250, int rawBottom = 4250, const QByteArray &name = "VOREN_LAB", int v = 2)
    {
        heaterReply(0, rawTop);
        heaterReply(1, rawBottom);
        QByteArray sixteen = name;
        sixteen.append(QByteArray(16 - name.size(), '\0'));
        nameReply(sixteen);
        reply({0x12, static_cast<std::uint8_t>(v)});
    }
    // What the worker does with the write flags: sends and lowers them.
    void workerSends()
    {
        needshimwrite.store(0);
        needssidwrite.store(0);
        needvariantwrite.store(0);
    }
    bool nothingSent() const
    {
        return needshimwrite.load() == 0 && needssidwrite.load() == 0 && needvariantwrite.load() == 0;
    }
};

TEST_F(Sten, ReadsFillTheControls)
{
    showSten();
    EXPECT_EQ(sten->prochi->text(), QStringLiteral("нет данных"));
    EXPECT_EQ(sten->wifiname->text(), QString());
    EXPECT_EQ(sten->Nvoren->itemIndex(), -1);
    EXPECT_EQ(needshimread.load(), 1);
    EXPECT_EQ(zaprosssid.count.load(), 10);
    answerAll(250, 8250, "\xC2\xCE\xD0\xC5\xCD_1", 2);
    EXPECT_EQ(sten->topheat->value(), 8000);
    EXPECT_EQ(sten->spintop->value(), 8000);
    EXPECT_EQ(sten->prochi->text(), QStringLiteral("100%"));
    EXPECT_EQ(sten->bottomheat->value(), 0);
    EXPECT_EQ(sten->proclo->text(), QStringLiteral("0%"));
    EXPECT_EQ(sten->wifiname->text(), QStringLiteral("ВОРЕН_1"));
    EXPECT_EQ(sten->Nvoren->itemIndex(), 1);
    EXPECT_TRUE(sten->lblState->text().isEmpty());
}

TEST_F(Sten, PercentShownAndRawValueSent)
{
    const struct {
        int position;
        const char *percent;
        int raw;
    } rows[] = {{0, "0%", 8250}, {4000, "50%", 4250}, {8000, "100%", 250}};
    showSten();
    answerAll();
    for (const auto &r : rows) {
        sten->topheat->setValue(r.position);
        sten->bottomheat->setValue(8000 - r.position);
        EXPECT_EQ(sten->prochi->text(), QString::fromLatin1(r.percent));
        EXPECT_EQ(sten->spintop->value(), r.position);
        QTest::mouseClick(sten->Button1, Qt::LeftButton);
        EXPECT_EQ(shim[0].load(), r.raw) << r.position;
        EXPECT_EQ(shim[1].load(), 8250 - (8000 - r.position));
        EXPECT_EQ(needshimwrite.load(), 1);
        // The unit reports back what it was given; the dialog says so.
        workerSends();
        answerAll(r.raw, 8250 - (8000 - r.position));
        ASSERT_EQ(infos.size(), 1) << r.position;
        EXPECT_EQ(infos.takeFirst(), QStringLiteral("Выполнено"));
        EXPECT_TRUE(warnings.isEmpty());
    }
}

TEST_F(Sten, TypedSpinValueMovesTheBarWhenLeft)
{
    showSten();
    answerAll();
    sten->spintop->setFocus();
    sten->spintop->selectAll();
    QTest::keyClicks(sten->spintop, QStringLiteral("6000"));
    EXPECT_EQ(sten->topheat->value(), 4000); // not yet: the edit still has the focus
    sten->wifiname->setFocus();              // leaving the spin edit
    EXPECT_EQ(sten->topheat->value(), 6000);
    EXPECT_EQ(sten->prochi->text(), QStringLiteral("75%"));
}

TEST_F(Sten, TypedValueEqualToTheBarsPositionIsTheOperatorsValue)
{
    showSten(); // the unit has reported nothing: both bars stand at 0
    // Passing through a field without typing gives it no value.
    sten->spintop->setFocus();
    sten->wifiname->setFocus();
    EXPECT_EQ(sten->prochi->text(), QStringLiteral("нет данных"));

    sten->spintop->setFocus();
    sten->spintop->selectAll();
    QTest::keyClicks(sten->spintop, QStringLiteral("0"));
    sten->spinbottom->setFocus(); // leaving the top field
    EXPECT_EQ(sten->prochi->text(), QStringLiteral("0%"));
    sten->spinbottom->selectAll();
    QTest::keyClicks(sten->spinbottom, QStringLiteral("4000"));
    QTest::mouseClick(sten->Button1, Qt::LeftButton);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();
    EXPECT_EQ(needshimwrite.load(), 1);
    EXPECT_EQ(shim[0].load(), 8250);
    EXPECT_EQ(shim[1].load(), 4250);
}

TEST_F(Sten, BadWifiNamesAreRefusedAndNothingIsSent)
{
    showSten();
    answerAll();
    const struct {
        QString name;
        const char *warning;
    } rows[] = {
        {QStringLiteral("VOREN_12345678901"), "более 16 символов"},
        {QStringLiteral("    "), "более 16 символов"},
        {QStringLiteral("VOREN_ÜBER"), "Windows-1251"},
        {QStringLiteral("VOREN\tX"), "управляющих"},
    };
    for (const auto &r : rows) {
        warnings.clear();
        sten->wifiname->setText(r.name);
        QTest::mouseClick(sten->Button1, Qt::LeftButton);
        ASSERT_EQ(warnings.size(), 1) << r.name.toStdString();
        EXPECT_TRUE(warnings[0].contains(QString::fromUtf8(r.warning))) << warnings[0].toStdString();
        EXPECT_TRUE(nothingSent()) << r.name.toStdString();
        EXPECT_FALSE(sten->confirming());
    }
    // Exactly 16 characters, blanks around: trimmed and sent.
    sten->wifiname->setText(QStringLiteral(" VOREN_1234567890 "));
    QTest::mouseClick(sten->Button1, Qt::LeftButton);
    EXPECT_EQ(sten->wifiname->text(), QStringLiteral("VOREN_1234567890"));
    EXPECT_EQ(needssidwrite.load(), 1);
    EXPECT_EQ(ssid(), QByteArray("VOREN_1234567890"));
}

TEST_F(Sten, ValuesNeverReadAreNotSent)
{
    showSten();
    QTest::mouseClick(sten->Button1, Qt::LeftButton);
    EXPECT_TRUE(nothingSent());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("Нечего отправлять")));

    // Only the variant arrives; the operator picks the other one.
    reply({0x12, 1});
    click(sten->Nvoren->item(1));
    EXPECT_EQ(variant.load(), 2);
    QTest::mouseClick(sten->Button1, Qt::LeftButton);
    EXPECT_EQ(needvariantwrite.load(), 1);
    EXPECT_EQ(needshimwrite.load(), 0);
    EXPECT_EQ(needssidwrite.load(), 0);
    workerSends();
    reply({0x12, 2});
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("Выполнено")));
    EXPECT_TRUE(infos[0].contains(QStringLiteral("мощность нагревателей")));
    EXPECT_TRUE(infos[0].contains(QStringLiteral("название сети WIFI")));
}

TEST_F(Sten, UnconfirmedValuesAreNamedWithoutBlockingTheWindow)
{
    sten->confirmTimeoutMs = 300;
    showSten();
    answerAll(4250, 4250, "OLD", 1);
    sten->topheat->setValue(8000);
    sten->wifiname->setText(QStringLiteral("NEW"));
    QTest::mouseClick(sten->Button1, Qt::LeftButton);
    EXPECT_TRUE(sten->confirming());
    EXPECT_FALSE(sten->Button1->isEnabled());
    workerSends();
    // The unit took the heaters and the variant but kept its old name.
    answerAll(250, 4250, "OLD", 1);
    EXPECT_TRUE(sten->confirming());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sten->confirming(); }, 5000));
    EXPECT_TRUE(infos.isEmpty());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("Блок не подтвердил: название сети WIFI."));
    EXPECT_TRUE(sten->Button1->isEnabled());
}
