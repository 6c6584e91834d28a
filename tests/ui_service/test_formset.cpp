// The settings dialog on a fresh store, driven with real clicks; the unit's
// answers played through the link's reply handling.
#include "servicefixture.h"

#include "db/backup.h"
#include "db/database.h"
#include "scales/balancemodels.h"
#include "link/portsettings.h"
#include "support/scopedenv.h"
#include "ui/service/radiogroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace comlink;

using Formset = ServiceFixture;

// With an empty settings store the dialog falls back to its defaults, and merely showing it queues
// the unit's reads on the link: the read flags go to 1, the duration read of slot 4 carries a
// count of 7 and the sound-level read a count of 10.
TEST_F(Formset, EmptyStoreShowsTheDefaultsAndSaysTheUnitHasNotAnswered)
{
    showFormset();
    EXPECT_EQ(formset->SpinEdit1->currentText(), QStringLiteral("1"));
    EXPECT_FALSE(formset->CheckBox1->isChecked());
    EXPECT_FALSE(formset->CheckBox2->isChecked());
    EXPECT_FALSE(formset->CheckBox2->isEnabled());
    EXPECT_FALSE(formset->CheckBox3->isChecked());
    // The link's default speed, so an untouched save changes nothing.
    EXPECT_EQ(formset->ComboBox1->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(formset->RadioGroup1->itemIndex(), 0);
    EXPECT_EQ(formset->RadioGroup1->item(0)->text(), QStringLiteral("8 бит"));
    EXPECT_EQ(formset->RadioGroup2->itemIndex(), 0);
    EXPECT_EQ(formset->RadioGroup3->itemIndex(), 0);
    EXPECT_EQ(formset->RadioGroup3->item(0)->text(), QStringLiteral("Нет"));
    EXPECT_EQ(formset->ComboBox2->currentText(), QStringLiteral("CAS"));
    // With the balance box unchecked the speed and the first two port groups are disabled, while
    // the parity group and the model list stay usable.
    EXPECT_FALSE(formset->ComboBox1->isEnabled());
    EXPECT_FALSE(formset->RadioGroup1->isEnabled());
    EXPECT_FALSE(formset->RadioGroup2->isEnabled());
    EXPECT_TRUE(formset->RadioGroup3->isEnabled());
    EXPECT_TRUE(formset->ComboBox2->isEnabled());
    // st holds the timer-duration spin boxes; each shows "нет данных" until the unit reports a
    // duration, so an unanswered read is visible.
    for (QSpinBox *s : formset->st)
        EXPECT_EQ(s->text(), QStringLiteral("нет данных"));
    EXPECT_TRUE(formset->lblUnitState->text().contains(QStringLiteral("длительности таймеров")));
    // The reads went to the link.
    EXPECT_EQ(needsoundread.load(), 1);
    EXPECT_EQ(needtimeread.load(), 1);
    EXPECT_EQ(zaprostimeread[4].count.load(), 7);
    EXPECT_EQ(zaprossound.count.load(), 10);
}

// The temperature box enables its dependent box on each click, but the balance box governs the
// port controls only when the dialog is shown again, so after checking CheckBox3 the speed list is
// still disabled until the save and the next showing.
TEST_F(Formset, TemperatureBoxFollowsAtOnceBalanceBoxAtTheNextShowing)
{
    showFormset();
    click(formset->CheckBox1);
    EXPECT_TRUE(formset->CheckBox2->isEnabled());
    click(formset->CheckBox1);
    EXPECT_FALSE(formset->CheckBox2->isEnabled());

    click(formset->CheckBox3);
    EXPECT_FALSE(formset->ComboBox1->isEnabled());
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_FALSE(formset->isVisible());
    // A checked box is stored as "-1" and an unchecked one as "0": CheckBox1 was clicked twice and
    // ends unchecked.
    EXPECT_EQ(setting("canusescale"), QStringLiteral("-1"));
    EXPECT_EQ(setting("usedtemp"), QStringLiteral("0"));
    showFormset();
    EXPECT_TRUE(formset->ComboBox1->isEnabled());
    EXPECT_TRUE(formset->RadioGroup1->isEnabled());
}

// Each model is stored by its numeric id, not by its position or text; each round saves one model,
// shows the dialog again and expects the id to map back to the same entry.
TEST_F(Formset, BalanceModelIsStoredByIdAndShownAgain)
{
    const struct {
        const char *name;
        const char *stored;
    } rows[] = {{"OHAUS 5202", "12"}, {"Обучение новых весов", "255"}, {"RADWAG 2", "11"}, {"CAS", "0"}};
    for (const auto &r : rows) {
        showFormset();
        const int i = formset->ComboBox2->findText(QString::fromUtf8(r.name));
        ASSERT_GE(i, 0) << r.name;
        formset->ComboBox2->setCurrentIndex(i);
        QTest::mouseClick(formset->Button1, Qt::LeftButton);
        EXPECT_EQ(setting("numscales"), QString::fromLatin1(r.stored)) << r.name;
        showFormset();
        EXPECT_EQ(formset->ComboBox2->currentText(), QString::fromUtf8(r.name));
        // Hidden before the next round so that showFormset reads the stored id afresh.
        formset->hide();
    }
}

// With the balance enabled through a stored "true", the speed and the three groups are stored as
// item indexes, and saving raises needreconnect for the balance port.
TEST_F(Formset, BalancePortIndexesAreStored)
{
    settings::setsettings(QStringLiteral("canusescale"), QStringLiteral("true"));
    showFormset();
    // Index 10 is stored as "10", the index, not the speed's text.
    formset->ComboBox1->setCurrentIndex(10);
    click(formset->RadioGroup1->item(1));
    click(formset->RadioGroup2->item(1));
    click(formset->RadioGroup3->item(2));
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_EQ(setting("speed"), QStringLiteral("10"));
    EXPECT_EQ(setting("WordLength"), QStringLiteral("1"));
    EXPECT_EQ(setting("StopBits"), QStringLiteral("1"));
    EXPECT_EQ(setting("Parity"), QStringLiteral("2"));
    EXPECT_EQ(setting("canusescale"), QStringLiteral("-1"));
    EXPECT_EQ(needreconnect.load(), 1);
}

// A stored device path is kept as text and listed in the port box; saving it unchanged stores it
// back and does not restart the link.
TEST_F(Formset, PortTextIsComparedAndStoredAsText)
{
    settings::setsettings(QStringLiteral("com"), QStringLiteral("/dev/ttyUSB7"));
    showFormset();
    EXPECT_EQ(formset->SpinEdit1->currentText(), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_GE(formset->SpinEdit1->findText(QStringLiteral("/dev/ttyUSB7")), 0);
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_EQ(setting("com"), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(restarts, 0);

    // Bad port texts are refused with a message; nothing is stored.
    const struct {
        const char *typed;
        const char *message;
    } bad[] = {{"", "Укажите порт"},
               {"0", "от 1 до 99"},
               {"100", "от 1 до 99"},
               // Neither a number nor a device that is there.
               {"-3", "не найден"},
               {"abc", "не найден"},
               {"٣", "не найден"},
               {"/dev/ttyUSB8", "не найден"}};
    // Each refusal must keep the dialog open with exactly one message and leave the stored port
    // untouched.
    for (const auto &b : bad) {
        messages.clear();
        showFormset();
        formset->SpinEdit1->setEditText(QString::fromUtf8(b.typed));
        QTest::mouseClick(formset->Button1, Qt::LeftButton);
        EXPECT_TRUE(formset->isVisible()) << b.typed;
        ASSERT_EQ(messages.size(), 1) << b.typed;
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(b.message))) << messages[0].toStdString();
        EXPECT_EQ(setting("com"), QStringLiteral("/dev/ttyUSB7"));
        formset->hide();
    }

    // A number typed as the operator types it: stored in decimal, link restarted once.
    showFormset();
    // Typed through the line edit as keystrokes; "03" is stored as "3", and since the port changed
    // the link restart hook runs once.
    formset->SpinEdit1->lineEdit()->selectAll();
    QTest::keyClicks(formset->SpinEdit1->lineEdit(), QStringLiteral("03"));
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_EQ(setting("com"), QStringLiteral("3"));
    EXPECT_EQ(restarts, 1);

    // A device that is there, though the system lists no such port.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString pty = QString::fromLocal8Bit(::ptsname(master));
    messages.clear();
    showFormset();
    formset->SpinEdit1->setEditText(pty);
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    ::close(master);
    EXPECT_TRUE(messages.filter(QStringLiteral("порт"), Qt::CaseInsensitive).isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(setting("com"), pty);
    EXPECT_EQ(restarts, 2);
}

// Each row stores one value for one key and "-" for the other three, which must fall back to the
// defaults 5, 0, 0, 0; for example speed "11" and "abc" show 5, while " 7 " is read as 7. The
// dialog and storedBalancePort, which the link sends, must agree on every key.
TEST_F(Formset, UnreadableStoredPortValuesShowAndSendTheDefaults)
{
    settings::setsettings(QStringLiteral("canusescale"), QStringLiteral("true"));
    const struct {
        const char *key, *stored;
        int shown; // the item the dialog selects and the link sends
    } rows[] = {
        {"speed", "abc", 5},   {"speed", "11", 5},  {"speed", "-1", 5}, {"speed", " 7 ", 7},
        {"WordLength", "5", 0}, {"WordLength", "1", 1}, {"StopBits", "-1", 0}, {"StopBits", "x", 0},
        {"Parity", "3", 0},    {"Parity", "2", 2},
    };
    for (const auto &r : rows) {
        const QString key = QString::fromLatin1(r.key);
        for (const char *k : {"speed", "WordLength", "StopBits", "Parity"})
            settings::setsettings(QString::fromLatin1(k), QLatin1String(k) == key ? QString::fromLatin1(r.stored) : QStringLiteral("-"));
        settings::setsettings(key, QString::fromLatin1(r.stored));
        showFormset();
        const int shown[] = {formset->ComboBox1->currentIndex(), formset->RadioGroup1->itemIndex(),
                             formset->RadioGroup2->itemIndex(), formset->RadioGroup3->itemIndex()};
        const BalancePortSettings sent = storedBalancePort();
        const int linkSends[] = {sent.speed, sent.wordLength, sent.stopBits, sent.parity};
        const int defaults[] = {5, 0, 0, 0};
        const char *keys[] = {"speed", "WordLength", "StopBits", "Parity"};
        for (int i = 0; i < 4; ++i) {
            const int expected = key == QLatin1String(keys[i]) ? r.shown : defaults[i];
            EXPECT_EQ(shown[i], expected) << r.key << "=" << r.stored << ": " << keys[i];
            EXPECT_EQ(linkSends[i], expected) << r.key << "=" << r.stored << ": " << keys[i];
        }
        // Saved untouched: the value shown, never a 0 for a missing selection.
        QTest::mouseClick(formset->Button1, Qt::LeftButton);
        // Saving untouched writes the index shown, so speed "abc" is saved as "5".
        EXPECT_EQ(setting(r.key), QString::number(r.shown)) << r.key << "=" << r.stored;
        formset->hide();
    }
}

// Without any reply from the unit, saving queues no duration or volume write, still sends the
// balance port settings, and tells once that both values were never reported.
TEST_F(Formset, NothingIsWrittenForValuesTheUnitNeverReported)
{
    showFormset();
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_FALSE(formset->isVisible());
    EXPECT_EQ(needtimewrite.load(), 0);
    EXPECT_EQ(needsoundwrite.load(), 0);
    for (int d = 1; d <= 4; ++d)
        EXPECT_EQ(zaprostimewrite[d].count.load(), 0);
    EXPECT_EQ(needreconnect.load(), 1); // the balance port's settings still go
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("длительности таймеров")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("уровень звука")));
}

TEST_F(Formset, ReportedAndChangedValuesAreWrittenAndHeld)
{
    showFormset();
    // Seconds 629, 1229, 1829, 2429 are 10.48 to 40.48 minutes; the boxes show whole minutes, 10
    // for the first and 40 for the last.
    for (int d = 0; d < 4; ++d)
        durationReply(d, 600 * (d + 1) + 29); // 10.48, 20.48, ... minutes: rounded
    reply({0x07, 200});
    EXPECT_EQ(formset->st[0]->value(), 10);
    EXPECT_EQ(formset->st[3]->value(), 40);
    EXPECT_EQ(formset->tracksoundlevel->value(), 200);
    EXPECT_TRUE(formset->lblUnitState->text().isEmpty());

    // The operator types 1000 minutes into the first timer and leaves it.
    formset->st[0]->setFocus();
    formset->st[0]->selectAll();
    QTest::keyClicks(formset->st[0], QStringLiteral("1000"));
    // Moving the focus to the slider ends the edit of the first box; Key_Left lowers the volume
    // from 200 to 199.
    formset->tracksoundlevel->setFocus();
    QTest::keyClick(formset->tracksoundlevel, Qt::Key_Left);
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    // 1000 minutes become 60000 seconds; the second timer is sent as its shown 20 minutes, 1200
    // seconds, not the reported 1229.
    EXPECT_EQ(timeset[0].load(), 60000);
    EXPECT_EQ(timeset[1].load(), 1200);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(timesetHeld[d].load(), 1);
    EXPECT_EQ(needtimewrite.load(), 1);
    EXPECT_EQ(zaprostimewrite[1].count.load(), 7);
    EXPECT_EQ(soundlevel.load(), 199);
    EXPECT_EQ(needsoundwrite.load(), 1);
    // A late answer to an old volume read cannot replace the value to send.
    reply({0x07, 17});
    EXPECT_EQ(soundlevel.load(), 199);
}

// Cancel closes without storing the changed box (usedtemp stays absent) and raises no write or
// reconnect flag, even after a duration was reported.
TEST_F(Formset, CancelStoresAndSendsNothing)
{
    showFormset();
    durationReply(0, 60);
    click(formset->CheckBox1);
    QTest::mouseClick(formset->Button2, Qt::LeftButton);
    EXPECT_FALSE(formset->isVisible());
    EXPECT_EQ(setting("usedtemp"), QStringLiteral("<none>"));
    EXPECT_EQ(needtimewrite.load(), 0);
    EXPECT_EQ(needreconnect.load(), 0);
}

// The shared archive's service: shown from the setting, checked on a thread
// of its own without storing anything, stored by "Сохранить" for the next
// start; a name that could carry other connection options is refused and
// then nothing at all is stored.
TEST_F(Formset, SharedArchiveServiceIsCheckedWithoutStoringAndStoredOnSave)
{
    // A service file that describes no service.
    QTemporaryDir dir;
    // PGSERVICEFILE points libpq at an empty service file, so every name looked up is undescribed.
    const QString serviceFile = dir.filePath(QStringLiteral("pg_service.conf"));
    {
        QFile f(serviceFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const ScopedEnv services("PGSERVICEFILE", serviceFile.toLocal8Bit());
    settings::setsettings(QStringLiteral("sharedarchive"), QStringLiteral("lab_one"));
    showFormset();
    EXPECT_EQ(formset->edSharedService->text(), QStringLiteral("lab_one"));
    EXPECT_TRUE(formset->lblServerCheck->text().isEmpty());

    formset->edSharedService->setText(QStringLiteral("lab_two"));
    // The spy catches the check's result; its first argument false means the service was not
    // found, and the button stays disabled while the check runs.
    QSignalSpy checked(formset.get(), &Tformset::serverChecked);
    QTest::mouseClick(formset->btnCheckServer, Qt::LeftButton);
    EXPECT_FALSE(formset->btnCheckServer->isEnabled());
    ASSERT_TRUE(checked.wait(15000));
    EXPECT_FALSE(checked.at(0).at(0).toBool());
    EXPECT_TRUE(formset->lblServerCheck->text().contains(QStringLiteral("«lab_two» не описана")))
        << formset->lblServerCheck->text().toStdString();
    EXPECT_TRUE(formset->btnCheckServer->isEnabled());
    EXPECT_EQ(setting("sharedarchive"), QStringLiteral("lab_one"));
    EXPECT_TRUE(messages.isEmpty());

    // Closed while a check runs: the answer arrives at the hidden dialog.
    QTest::mouseClick(formset->btnCheckServer, Qt::LeftButton);
    QTest::mouseClick(formset->Button2, Qt::LeftButton);
    EXPECT_FALSE(formset->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked.size() == 2; }, 15000));
    EXPECT_TRUE(formset->btnCheckServer->isEnabled());
    EXPECT_EQ(setting("sharedarchive"), QStringLiteral("lab_one"));

    // "Сохранить" of a new service checks it first and asks when it does
    // not answer; leaving a service with results waiting for it asks too.
    QStringList questions;
    bool answer = false;
    const struct {
        const char *typed;
        bool yes;           // the answer to a question
        const char *stored; // after "Сохранить"
        const char *asks;   // in the question, if one is asked
        const char *says;   // in the one message
        bool closes;
        int waiting = 0;    // results in the outbox for the stored service
    } rows[] = {
        {"lab two", true, "lab_one", nullptr, "Недопустимое имя службы", false},
        {"lab;host=evil", true, "lab_one", nullptr, "Недопустимое имя службы", false},
        {" lab_two ", false, "lab_one", "не описана", nullptr, false},
        {" lab_two ", true, "lab_two", "не отвечает", "со следующего запуска программы", true},
        {"lab_two", true, "lab_two", nullptr, nullptr, true}, // unchanged: nothing to tell or ask
        {"", false, "lab_two", "не отправленных в общий архив «lab_two»: 1", nullptr, false, 1},
        {"", true, "", "не отправленных в общий архив «lab_two»: 1", "Местный архив будет использоваться со следующего запуска",
         true, 1},
    };
    for (const auto &r : rows) {
        messages.clear();
        questions.clear();
        answer = r.yes;
        // The outbox is emptied each round so the waiting count in the question is exactly the
        // row's value.
        db::exec(QStringLiteral("delete from outbox"));
        if (r.waiting)
            db::exec(QStringLiteral("insert into outbox (ukey, Np, Ustanovka, service) values ('k', '1', 'x', 'lab_two')"));
        showFormset();
        formset->askYesNo = [&](const QString &text) {
            questions << text;
            return answer;
        };
        formset->edSharedService->setText(QString::fromUtf8(r.typed));
        // CheckBox1 changes beside the service so a refused save can be seen to store none of the
        // other options either.
        click(formset->CheckBox1); // an option changed beside it
        QTest::mouseClick(formset->Button1, Qt::LeftButton);
        // Saving may start a check on another thread; the wait ends when it finishes, and
        // processEvents delivers its queued result before the checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !formset->serverCheckRunning(); }, 15000)) << r.typed;
        QCoreApplication::processEvents();
        EXPECT_EQ(setting("sharedarchive"), QString::fromUtf8(r.stored)) << r.typed;
        EXPECT_EQ(formset->isVisible(), !r.closes) << r.typed;
        if (r.asks) {
            EXPECT_TRUE(questions.join(QLatin1Char('|')).contains(QString::fromUtf8(r.asks)))
                << r.typed << ": " << questions.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_TRUE(questions.isEmpty()) << r.typed << ": " << questions.join(QLatin1Char('|')).toStdString();
        }
        const QString said = messages.join(QLatin1Char('|'));
        if (r.says) {
            EXPECT_TRUE(said.contains(QString::fromUtf8(r.says))) << r.typed << ": " << said.toStdString();
        } else {
            EXPECT_FALSE(said.contains(QStringLiteral("запуска"))) << r.typed << ": " << said.toStdString();
        }
        // Refused: not even the other options were stored.
        if (!r.closes && !r.asks) {
            EXPECT_EQ(setting("usedtemp"), QStringLiteral("<none>")) << r.typed;
        }
        formset->askYesNo = nullptr;
        formset->hide();
    }
    db::exec(QStringLiteral("delete from outbox"));

    // The dialog goes away while a check runs: nothing is left to crash.
    showFormset();
    QTest::mouseClick(formset->btnCheckServer, Qt::LeftButton);
    formset.reset();
}

// "Резервные копии": the folder and the number of copies, typed and saved;
// the copies of this run then go to that folder.
TEST_F(Formset, BackupFolderAndCountAreShownAndStoredOnSave)
{
    showFormset();
    // An empty folder means the default place; 14 copies are kept by default.
    EXPECT_TRUE(formset->edBackupFolder->text().isEmpty()) << "empty: backup beside ulma.db";
    EXPECT_EQ(formset->spBackupKeep->value(), 14);
    QTemporaryDir dir;
    formset->edBackupFolder->clear();
    QTest::keyClicks(formset->edBackupFolder, dir.path());
    formset->spBackupKeep->setValue(30);
    QTest::mouseClick(formset->Button1, Qt::LeftButton);
    EXPECT_EQ(setting("backupdir"), dir.path());
    EXPECT_EQ(setting("backupkeep"), QStringLiteral("30"));
    // The saved folder applies at once for the current run, as backup::configuredFolder shows.
    EXPECT_EQ(backup::configuredFolder(), dir.path());
    showFormset();
    EXPECT_EQ(formset->edBackupFolder->text(), dir.path());
    EXPECT_EQ(formset->spBackupKeep->value(), 30);
    // Clears the folder configured for the run so later tests do not inherit it.
    backup::setConfiguredFolder(QString());
}
