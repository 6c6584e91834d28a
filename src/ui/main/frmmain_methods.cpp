// The method list and the chambers' temperature choice.
#include "ui/main/frmmain.h"

#include "db/convert.h"
#include "db/database.h"
#include "link/linkstate.h"
#include "model/analysis.h"
#include "ui/cells/termocell.h"
#include "ui/cells/thermosection.h"
#include "workflow/templates/templatestore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>

int TfrmMain::methodIndex() const { return cmbGOST->currentIndex(); }

QString TfrmMain::methodText() const { return cmbGOST->currentText(); }

void TfrmMain::LoadTemplates()
{
    // From where the templates live: the local file, or the shared archive's
    // server (its list as last read while the server is away).
    cmbGOST->clear();
    QString unreadable;
    cmbGOST->addItems(templates::activeNames(&unreadable));
    // An empty list because the shared archive could not be read is no
    // lab without templates: said on the screen, and the chambers' set-points
    // are left as they are (the rule that an empty list sends 0 is for a lab
    // that really has no templates).
    noMethodsReadable_ = cmbGOST->count() == 0 && !unreadable.isEmpty();
    setArchiveUnavailable(noMethodsReadable_ ? unreadable : QString());
    if (noMethodsReadable_)
        logEntry(QStringLiteral(" ") + unreadable);
    if (cmbGOST->count() > 0) {
        cmbGOST->setCurrentIndex(0);
        // The operator chose nothing here: a reload that meets an analysis of
        // another method goes back to that method without a refusal message.
        reloading_ = true;
        cmbGOSTSelect();
        reloading_ = false;
    }
}

void TfrmMain::FormShow()
{
    firstShow_ = true;
    LoadTemplates();
    QSqlQuery q = db::exec(QStringLiteral("select serNo, Metod, t105, \"t105-2\" from lastused"));
    if (q.next()) {
        dbSerNo->setText(q.value(0).toString());
        dbSerNo->setModified(false);
        cmbGOST->setCurrentIndex(q.value(1).toInt());
        cmbTemperature1->setCurrentIndex(q.value(2).toInt());
        cmbTemperature2->setCurrentIndex(q.value(3).toInt());
    }
    lblTemperature1Red->setText(TThermosection::labelText(cmbTemperature1->currentText()));
    lblTemperature2red->setText(TThermosection::labelText(cmbTemperature2->currentText()));
    cmbGOSTSelect();
    firstShow_ = false;
    if (chartReset)
        chartReset();
}

void TfrmMain::keepRunningTemperatures()
{
    // Analyses already in the cells at the first show were restored from the
    // journal: their chambers stay at the temperature chosen when the program
    // ended (stored in lastused), as the installation went on heating.
    QSqlQuery q = db::exec(QStringLiteral("select t105, \"t105-2\" from lastused"));
    if (!q.next())
        return;
    for (int chamber = 1; chamber <= 2; ++chamber) {
        const TThermosection *section = chamber == 1 ? termoSection1 : termosection2;
        bool holds = false;
        for (int n = 1; n <= cellCount && !holds; ++n) {
            const TTermoCell *c = cellAt(n);
            holds = c && c->analysis && c->termosection == section;
        }
        QComboBox *combo = section->comboTemeratureSet;
        const int stored = q.value(chamber - 1).toInt();
        if (holds && stored >= 0 && stored < combo->count())
            combo->setCurrentIndex(stored);
    }
}

void TfrmMain::cmbGOSTClick()
{
    logEntry(QStringLiteral(" Выбор шаблона: клик"));
    db::exec(QStringLiteral("UPDATE lastused set metod=?"), {cmbGOST->currentIndex()});
}

bool TfrmMain::cmbGOSTSelect()
{
    logEntry(QStringLiteral(" Выбор шаблона: смена"));
    for (int n = 1; n <= cellCount; ++n) {
        const TTermoCell *c = cellAt(n);
        // Compared by name: the list positions shift when the template wizard
        // adds or deletes a template while analyses are in the cells.
        if (!c || !c->analysis || cmbGOST->currentText() == c->analysis->strMetod)
            continue;
        if (showMessage && !reloading_)
            showMessage(QStringLiteral("Невозможно изменить методику. В настоящее время в установке проводится анализ "
                                       "по другому ГОСТУ.\r\rСначала необходимо закончить обработку всех анализов по "
                                       "другому ГОСТУ"));
        const int own = cmbGOST->findText(c->analysis->strMetod);
        cmbGOST->setCurrentIndex(own >= 0 ? own : c->analysis->gost);
        // The stored last method follows the restored choice, not the refused one.
        db::exec(QStringLiteral("UPDATE lastused set metod=?"), {cmbGOST->currentIndex()});
        logEntry(QStringLiteral(" Выбор шаблона: отказ1"));
        return false;
    }

    bool preDrying = false;
    if (const auto t = templates::findActive(cmbGOST->currentText())) {
        tempPre = t->tempPreDry;
        tempDry = t->tempDry;
        twoPreDryBottles_ = t->twoBottles ? 1 : 0;
        preDrying = t->usesPreDrying;
    }
    fillTemperatureLists(preDrying);
    if (firstShow_)
        keepRunningTemperatures();

    logEntry(QStringLiteral(" Выбор шаблона: смена выполнена"));
    if (isVisible()) {
        cmbTemperatureSelect(1);
        cmbTemperatureSelect(2);
    }
    return true;
}

void TfrmMain::fillTemperatureLists(bool withPre)
{
    for (QComboBox *c : {cmbTemperature1, cmbTemperature2}) {
        c->clear();
        if (withPre)
            c->addItem(QString::number(tempPre));
        c->addItem(QString::number(tempDry));
        c->setCurrentIndex(0);
    }
    if (cmbTemperature1->count() == 2) {
        const int first = convertstrtoint(cmbTemperature1->itemText(0));
        const int second = convertstrtoint(cmbTemperature1->itemText(1));
        cmbTemperature1->setCurrentIndex(first < second ? 1 : 0); // upper: the higher one
        cmbTemperature2->setCurrentIndex(second < first ? 1 : 0); // lower: the lower one
    }
}

void TfrmMain::cmbTemperatureSelect(int chamber)
{
    logEntry(chamber == 1 ? QStringLiteral(" Выбор температуры1") : QStringLiteral(" Выбор темературы2"));
    TThermosection *section = chamber == 1 ? termoSection1 : termosection2;
    // The first show sets what the program starts with: no choice of the
    // operator's to refuse.
    if (firstShow_)
        section->StoreTemperature();
    else
        section->SetTemperature();
    // Sent even when the change was refused: it is then the restored value.
    if (usedtemp && cansetdtemp && !noMethodsReadable_) {
        comlink::setpoint[chamber].store(convertstrtoint(section->comboTemeratureSet->currentText()));
        comlink::needsettemp[chamber].store(1);
    }
}

void TfrmMain::reloadTemplatesKeeping(const QString &name)
{
    LoadTemplates();
    const int i = cmbGOST->findText(name, Qt::MatchExactly);
    if (i >= 0) {
        cmbGOST->setCurrentIndex(i);
        cmbGOSTSelect();
    }
}

void TfrmMain::ButtonmasterClick()
{
    logEntry(QStringLiteral(" Открыт мастер шаблонов"));
    if (onTemplateWizard && onTemplateWizard())
        reloadTemplatesKeeping(cmbGOST->currentText());
}
