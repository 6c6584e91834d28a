// One run of the kill test of the journal of analyses in progress (driven by
// bench/journal_kill.sh, which kills it with SIGKILL at a random moment).
//
// It builds the real Program (offscreen) on the given ulma.db against a
// running voren-sim and drives one measurement without pre-drying through the
// real forms, as the operator would: cell 5 loaded, two bottles typed, the
// step armed, the unit's column 2 timer pressed and stopped through the
// simulator's control socket, the weights after drying typed in the cooling
// slot, the last step writing the archive row. The window's timers are
// stopped; the 100 ms unit-timer tick (which writes the journal) is run here.
//
// After every committed change it prints a line
//   COMMITTED st=<stage> nb1=11 e1=10 f1=20 ... [archived=1]
// holding every field the journal holds at that moment (read after a sync
// that succeeded). Started on a database that holds an analysis in progress,
// it first compares the restored analysis with the last such line of the
// previous runs (--committed) and prints
//   CHECK restored=0|1 lost=N wrong=N duplicated=0|1 [what]
// then goes on from where the analysis stands. A finished measurement prints DONE.
//
//   journal-killrun --create --db DB                 a fresh database
//   journal-killrun --db DB --link PTY --control SOCK [--committed LINE]
//   journal-killrun --verify --db DB                 VERIFY archive=N moisture=M dW=D journal=J
#include "../tests/support/asklog.h"
#include "../tests/support/simcontrol.h"

#include "app/program.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/settings.h"
#include "link/comengine.h"
#include "link/linkstate.h"
#include "model/analysis.h"
#include "ui/cells/coolcell.h"
#include "ui/cells/termocell.h"
#include "ui/main/frmmain.h"
#include "ui/main/soundoutput.h"
#include "workflow/loading/initcell.h"
#include "ui/main/journalscreen.h"
#include "workflow/loading/mycombo.h"
#include "workflow/processing/processing.h"
#include "workflow/loading/referencelist.h"
#include "workflow/processing/weighinggrid.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kCell = 5;
constexpr int kColumn = 2; // the unit's column of cell 5 (1..4)
constexpr int kWaitMs = 15000;
const QString kNp = QStringLiteral("Р-5'");
const QString kProduct = QStringLiteral("Пшеница 'твёрдая'");
const QString kOperator = QStringLiteral("O'Brien");

// The fields the operator types, in the order typed, and their final values.
// Bottle 1: 20 - 10 = 10 g, after 18.75 - 10 = 8.75 g: (10 - 8.75) * 100 / 10 = 12.5 %
// Bottle 2: 22 - 12 = 10 g, after 20.76 - 12 = 8.76 g: (10 - 8.76) * 100 / 10 = 12.4 %
// Moisture (12.5 + 12.4) / 2 = 12.45 %, difference 0.1 %.
struct Field {
    const char *key;
    int row, bottle;
    const char *typed;
};
const Field kBefore[] = {{"nb1", 1, 1, "11"}, {"e1", 2, 1, "10"}, {"f1", 3, 1, "20"},
                         {"nb2", 1, 2, "12"}, {"e2", 2, 2, "12"}, {"f2", 3, 2, "22"}};
const Field kAfter[] = {{"a1", 4, 1, "18.75"}, {"a2", 4, 2, "20.76"}};

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString &why)
{
    say(QStringLiteral("FAIL ") + why);
    std::fflush(stdout);
    std::_Exit(3);
}

QString number(float v) { return v == 0.0f ? QString() : QString::number(double(v), 'g', 9); }

// A field of the analysis as the progress lines write it; empty when not typed.
QString fieldOf(const TAnalysis &a, const Field &f)
{
    const TBuksa &b = a.buksa[std::size_t(f.bottle)];
    switch (f.row) {
    case 1: return b.strNB;
    case 2: return number(b.ves);
    case 3: return number(b.vesFullDo);
    default: return number(b.vesFullPosle);
    }
}

QString expectedOf(const Field &f)
{
    return f.row == 1 ? QString::fromUtf8(f.typed) : number(QString::fromUtf8(f.typed).toFloat());
}

std::map<QString, QString> parseLine(const QString &line)
{
    std::map<QString, QString> m;
    for (const QString &part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            m[part.left(eq)] = part.mid(eq + 1);
    }
    return m;
}

int count(const QString &sql)
{
    QSqlQuery q = db::exec(sql);
    return q.next() ? q.value(0).toInt() : -1;
}

struct SilentSound : SoundOutput {
    void playTones(std::function<void()> done) override { done(); }
    void playAlarm() override {}
};

class Run {
public:
    Run(const QString &linkPath, const QString &control) : sim_(control)
    {
        settings::setsettings(QStringLiteral("com"), linkPath);
        comlink::resetShared();
        program_ = std::make_unique<Program>(QCoreApplication::applicationDirPath() + QLatin1Char('/'), false);
        main_ = program_->frmMain.get();
    }

    // Compares what the start-up rebuilt with the last committed line.
    void check(const QString &committedLine)
    {
        const auto c = parseLine(committedLine);
        const int archived = count(QStringLiteral("select count(*) from Analizy"));
        TAnalysis *a = analysis();
        int lost = 0, wrong = 0;
        QStringList what;
        const bool duplicated = archived > 1 || (archived == 1 && a);
        if (duplicated)
            what << QStringLiteral("archive rows %1 with %2 analysis in progress").arg(archived).arg(a ? 1 : 0);
        if (c.count(QStringLiteral("archived")) && archived == 0) {
            ++lost;
            what << QStringLiteral("archive row");
        }
        if (!a && archived == 0 && c.count(QStringLiteral("st"))) {
            ++lost;
            what << QStringLiteral("analysis");
        }
        if (a) {
            if (a->strNp != kNp || a->strProduct != kProduct || a->strOper != kOperator || a->ncell != kCell) {
                ++wrong;
                what << QStringLiteral("identity %1/%2/%3/%4").arg(a->strNp, a->strProduct, a->strOper).arg(a->ncell);
            }
            const auto st = c.find(QStringLiteral("st"));
            if (st != c.end() && a->Status < st->second.toInt()) {
                ++lost;
                what << QStringLiteral("stage %1 < %2").arg(a->Status).arg(st->second);
            }
            if (a->Status < 5 || a->Status > 7) {
                ++wrong;
                what << QStringLiteral("stage %1").arg(a->Status);
            }
            auto compare = [&](const Field &f) {
                const QString now = fieldOf(*a, f);
                const auto was = c.find(QString::fromLatin1(f.key));
                if (was != c.end() && now != was->second) {
                    ++(now.isEmpty() ? lost : wrong);
                    what << QStringLiteral("%1=%2 (committed %3)").arg(QLatin1String(f.key), now, was->second);
                } else if (was == c.end() && !now.isEmpty() && now != expectedOf(f)) {
                    ++wrong;
                    what << QStringLiteral("%1=%2").arg(QLatin1String(f.key), now);
                }
            };
            for (const Field &f : kBefore)
                compare(f);
            for (const Field &f : kAfter)
                compare(f);
        }
        say(QStringLiteral("CHECK restored=%1 lost=%2 wrong=%3 duplicated=%4 %5")
                .arg(program_->restored ? program_->restored->restored : 0)
                .arg(lost)
                .arg(wrong)
                .arg(duplicated ? 1 : 0)
                .arg(what.join(QStringLiteral("; "))));
        if (archived >= 1 && !a) {
            say(QStringLiteral("DONE already archived"));
            std::_Exit(0);
        }
    }

    void start()
    {
        main_->setTimersRunning(false);
        main_->setSoundOutput(std::make_unique<SilentSound>());
        main_->showMessage = [](const QString &) {};
        main_->showNotice = [](const QString &) {};
        main_->confirm = [](const QString &) { return false; };
        program_->showError = [](const QString &m) { say(QStringLiteral("ERROR ") + m); };
        auto readTime = program_->comengine->syncreadtime;
        program_->comengine->syncreadtime = [this, readTime] {
            if (readTime)
                readTime();
            ++durationsRead_;
        };
        program_->start();
        main_->show();
        main_->setTimersRunning(false);
        waitFor([&] {
            for (int v : main_->shownTimer)
                if (v == -1)
                    return false;
            return durationsRead_ >= 4;
        }, "the link's first readings");
    }

    // Goes on from where the measurement stands to its archive row.
    void finish()
    {
        TAnalysis *a = analysis();
        if (!a) {
            const int i = main_->cmbGOST->findText(QStringLiteral("ГОСТ 13586.5-93"));
            main_->cmbGOST->setCurrentIndex(i);
            main_->cmbGOSTClick();
            if (!main_->cmbGOSTSelect())
                fail(QStringLiteral("method refused"));
            main_->cmbTemperature1->setCurrentIndex(0);
            main_->cmbTemperature2->setCurrentIndex(0);
            QTest::mouseClick(main_->cell(kCell), Qt::LeftButton);
            TfrmInitCell *init = program_->frmInitCell.get();
            init->cmb1->setCurrentIndex(init->cmb1->findText(kProduct));
            init->cmb2->setCurrentIndex(init->cmb2->findText(kOperator));
            init->txtNp->setText(kNp);
            init->vlaga->button(0)->click();
            QTest::mouseClick(init->btnToProc, Qt::LeftButton);
            a = analysis();
            if (!a)
                fail(QStringLiteral("loading made no analysis"));
            committed();
        }
        if (a->Status == 5) {
            open(main_->cell(kCell));
            for (const Field &f : kBefore)
                type(a, f);
            if (!processing()->btnGo->isVisible())
                fail(QStringLiteral("no step button at stage 5"));
            QTest::mouseClick(processing()->btnGo, Qt::LeftButton); // armed
            committed();
            // The preset reaches the unit; a column that counts already
            // (pressed before the last kill) starts the drying by itself.
            waitFor([&] { return comlink::zaprostimewrite[kColumn].count.load() == 0 || a->Status == 6; }, "the preset");
            if (a->Status == 5 && sim_.timerState(kColumn) == QLatin1String("idle"))
                sim_.command(QStringLiteral("press %1").arg(kColumn));
            waitFor([&] { return a->Status == 6; }, "the drying");
            committed();
        }
        if (a->Status == 6) {
            if (sim_.timerState(kColumn) != QLatin1String("idle"))
                sim_.command(QStringLiteral("stop %1").arg(kColumn));
            waitFor([&] { return main_->lstCool().size() == 1 && a->Status == 7; }, "the cooling");
            committed();
        }
        if (a->Status != 7 || main_->lstCool().size() != 1)
            fail(QStringLiteral("stage %1, %2 slots").arg(a->Status).arg(main_->lstCool().size()));
        open(main_->lstCool().first());
        for (const Field &f : kAfter)
            type(a, f);
        QTest::mouseClick(processing()->btnGo, Qt::LeftButton);
        if (!main_->lstCool().isEmpty())
            fail(QStringLiteral("the last step did not archive: %1").arg(asks_.texts.join(QLatin1Char('|'))));
        say(QStringLiteral("COMMITTED archived=1"));
        tick();
        say(QStringLiteral("DONE"));
    }

private:
    TfrmProcessing *processing() { return program_->frmProcessing.get(); }

    TAnalysis *analysis()
    {
        if (TAnalysis *a = main_->cell(kCell)->analysis)
            return a;
        return main_->lstCool().isEmpty() ? nullptr : main_->lstCool().first()->analysis;
    }

    void tick()
    {
        main_->timtempTimer();
        if (!program_->recorder->sync(journal::entriesOf(*main_)))
            fail(QStringLiteral("journal write failed"));
    }

    template <typename Pred> void waitFor(Pred pred, const char *what)
    {
        if (!QTest::qWaitFor([&] {
                tick();
                return pred();
            }, kWaitMs))
            fail(QStringLiteral("timed out waiting for %1").arg(QLatin1String(what)));
    }

    // The tick writes the journal; the line says what it holds now.
    void committed()
    {
        tick();
        // The line is printed only once the commit is on the disk.
        if (!program_->recorder->flush())
            fail(QStringLiteral("journal commit failed"));
        TAnalysis *a = analysis();
        QString line = QStringLiteral("COMMITTED st=%1").arg(a->Status);
        for (const Field &f : kBefore)
            if (!fieldOf(*a, f).isEmpty())
                line += QStringLiteral(" %1=%2").arg(QLatin1String(f.key), fieldOf(*a, f));
        for (const Field &f : kAfter)
            if (!fieldOf(*a, f).isEmpty())
                line += QStringLiteral(" %1=%2").arg(QLatin1String(f.key), fieldOf(*a, f));
        say(line);
    }

    void open(TContainerCell *container)
    {
        if (!(processing()->isVisible() && processing()->CurCell == container))
            QTest::mouseClick(container, Qt::LeftButton);
        if (!processing()->isVisible() || processing()->CurCell != container)
            fail(QStringLiteral("the processing screen did not open"));
    }

    // Types a field not typed yet, with an operator's pace between the keys.
    void type(TAnalysis *a, const Field &f)
    {
        if (fieldOf(*a, f) == expectedOf(f))
            return;
        QLineEdit *e = processing()->grid->edit(f.row, f.bottle);
        if (!e->isEnabled())
            fail(QStringLiteral("field %1 disabled").arg(QLatin1String(f.key)));
        if (f.row >= 2)
            processing()->grid->EditEnter(f.row, f.bottle);
        e->selectAll();
        QTest::keyClicks(e, QString::fromUtf8(f.typed), Qt::NoModifier, 20);
        if (f.row >= 2)
            processing()->grid->EditExit(f.row, f.bottle);
        if (fieldOf(*a, f) != expectedOf(f))
            fail(QStringLiteral("%1 holds %2 after typing").arg(QLatin1String(f.key), fieldOf(*a, f)));
        committed();
    }

    AskLog asks_;
    SimControl sim_;
    std::unique_ptr<Program> program_;
    TfrmMain *main_ = nullptr;
    int durationsRead_ = 0;
};

int create(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.close();
    {
        QSqlDatabase c = db::openFile(path, QStringLiteral("create"));
        db::createSchema(c);
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("create"));
    db::setDatabasePath(path);
    ReferenceList(ReferenceList::Kind::Products).addName(kProduct);
    ReferenceList(ReferenceList::Kind::Operators).addName(kOperator);
    return 0;
}

int verify()
{
    const int rows = count(QStringLiteral("select count(*) from Analizy"));
    QSqlQuery q = db::exec(QStringLiteral("select Vlaznost, dW, Np from Analizy order by id"));
    QString moisture, dW, np;
    if (q.next()) {
        moisture = QString::number(q.value(0).toDouble(), 'f', 4);
        dW = QString::number(q.value(1).toDouble(), 'f', 4);
        np = q.value(2).toString();
    }
    q = QSqlQuery();
    say(QStringLiteral("VERIFY archive=%1 moisture=%2 dW=%3 np=%4 journal=%5")
            .arg(rows)
            .arg(moisture, dW, np)
            .arg(count(QStringLiteral("select count(*) from journal"))));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString dbPath, link, control, committedLine;
    bool creating = false, verifying = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--create"))
            creating = true;
        else if (a == QLatin1String("--verify"))
            verifying = true;
        else if (a == QLatin1String("--db"))
            dbPath = next, ++i;
        else if (a == QLatin1String("--link"))
            link = next, ++i;
        else if (a == QLatin1String("--control"))
            control = next, ++i;
        else if (a == QLatin1String("--committed"))
            committedLine = next, ++i;
    }
    if (dbPath.isEmpty()) {
        std::fprintf(stderr, "usage: journal-killrun [--create|--verify] --db DB [--link PTY --control SOCK --committed LINE]\n");
        return 2;
    }
    if (creating)
        return create(dbPath);
    db::setDatabasePath(dbPath);
    if (verifying)
        return verify();
    Run run(link, control);
    run.check(committedLine);
    run.start();
    run.finish();
    std::fflush(stdout);
    // As a kill would end it: the test is about what the journal holds.
    std::_Exit(0);
}
