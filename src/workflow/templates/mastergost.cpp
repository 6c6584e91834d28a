/*
 * A modal dialog that lists the active method templates, shows the values of the chosen one, adds
 * a template from the values typed in and deactivates one by name. Every list change goes through
 * FillTemplateList, which reloads the names from the store and then loads the selected template
 * into the controls through selgostSelect. Adding or deleting sets templatesChanged_. finish,
 * reached from both closeEvent and done, turns that flag into the dialog's result, so run reports
 * true after any change. FormShow clears both flags on each show the program makes, so each
 * showing reports only its own changes.
 */
#include "workflow/templates/mastergost.h"

#include "db/database.h"
#include "db/schema.h"
#include "workflow/dialogs.h"
#include "ui/main/mainscreenapi.h"
#include "workflow/templates/templatestore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QShowEvent>
#include <QCloseEvent>

Tmastergost::Tmastergost(MainScreenApi *mainScreen, QWidget *parent) : QDialog(parent), main_(mainScreen)
{
    setWindowTitle(QStringLiteral("Мастер шаблонов"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // At least the size it always had; more where the labels need it, so
    // none is cut in any font. Not resizable.
    setMinimumSize(578, 275);

    selgost = new QComboBox(this);
    selgost->setEditable(true);
    // Editable so that a new name can be typed. NoInsert keeps a typed name out of the list, which
    // is filled only from the store.
    selgost->setInsertPolicy(QComboBox::NoInsert);
    SpinEdit1 = spin(105);
    SpinEdit2 = spin(130);
    SpinEdit3 = spin(30);
    SpinEdit4 = spin(60);
    SpinEdit5 = spin(30);
    // Either way from the method's temperature, in tenths of a degree.
    spinTolerance = new QDoubleSpinBox(this);
    spinTolerance->setRange(0.1, db::kMaxTemplateTolerance);
    spinTolerance->setDecimals(1);
    spinTolerance->setSingleStep(0.5);
    spinTolerance->setValue(2);
    spinTolerance->setAccessibleName(QStringLiteral("Допуск температуры, °C"));
    CheckBox1 = new QCheckBox(QStringLiteral("С подсушкой"), this);
    RadioGroup1 = new QGroupBox(QStringLiteral("Количество бюкс подсушки"), this);
    bottles = new QButtonGroup(this);
    auto *one = new QRadioButton(QStringLiteral("1 бюкса"), RadioGroup1);
    auto *two = new QRadioButton(QStringLiteral("2 бюксы"), RadioGroup1);
    bottles->addButton(one, 0);
    bottles->addButton(two, 1);
    one->setChecked(true);
    auto *rl = new QVBoxLayout(RadioGroup1);
    rl->addWidget(one);
    rl->addWidget(two);
    Button1 = new QPushButton(QStringLiteral("Добавить"), this);
    Button3 = new QPushButton(QStringLiteral("Удалить"), this);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    // No button is auto-default, so Enter in the editable name field does not press Add, Delete or
    // Close.
    Button1->setAutoDefault(false);
    Button3->setAutoDefault(false);
    Button2->setAutoDefault(false);

    lblPreTemp_ = new QLabel(QStringLiteral("Температура подсушки"), this);
    lblPreTime_ = new QLabel(QStringLiteral("Время подсушки по умолчанию"), this);
    lblCoolTime_ = new QLabel(QStringLiteral("Время охлаждения по умолчанию"), this);

    auto *grid = new QGridLayout(this);
    auto *nameBox = new QVBoxLayout;
    nameBox->addWidget(new QLabel(QStringLiteral("Название шаблона"), this));
    nameBox->addWidget(selgost);
    grid->addLayout(nameBox, 0, 0, 1, 2);
    grid->addWidget(CheckBox1, 0, 2);
    grid->addWidget(RadioGroup1, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Температура сушки"), this), 1, 0);
    grid->addWidget(SpinEdit2, 1, 1);
    grid->addWidget(lblPreTemp_, 2, 0);
    grid->addWidget(SpinEdit1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Время сушки по умолчанию"), this), 1, 2);
    grid->addWidget(SpinEdit4, 1, 3);
    grid->addWidget(lblPreTime_, 2, 2);
    grid->addWidget(SpinEdit3, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Допуск температуры, °C"), this), 3, 0);
    grid->addWidget(spinTolerance, 3, 1);
    grid->addWidget(lblCoolTime_, 3, 2);
    grid->addWidget(SpinEdit5, 3, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 4, 0, 1, 4);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // activated is emitted only when the user makes a choice, not on setCurrentIndex, which is why
    // FillTemplateList calls selgostSelect itself.
    connect(selgost, &QComboBox::activated, this, [this] { selgostSelect(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // CheckBox1 starts unchecked, so the pre-drying controls start disabled. setChecked never
    // emits clicked, hence the direct call.
    CheckBox1Click();
}

QSpinBox *Tmastergost::spin(int value)
{
    auto *s = new QSpinBox(this);
    s->setRange(0, 999);
    s->setValue(value);
    return s;
}

void Tmastergost::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, for example a restore from minimized. Only a
    // show made by the program refills the list and resets the flags, so a restore keeps what was
    // typed and the change state.
    if (!e->spontaneous())
        FormShow();
}

void Tmastergost::FormShow()
{
    templatesChanged_ = false;
    finished_ = false;
    FillTemplateList(main_ ? main_->methodText() : QString());
}

void Tmastergost::FillTemplateList(const QString &preferred)
{
    const QStringList names = templates::activeNames();
    selgost->clear();
    selgost->addItems(names);
    // On an empty list nothing is selected, and the controls keep their last values.
    if (!names.isEmpty()) {
        selgost->setCurrentIndex(0);
        selgostSelect();
    }
    // Example: names A, B, C with preferred B first load A at index 0, then B at index 1. An
    // unknown or empty preferred name leaves A selected.
    const int i = preferred.isEmpty() ? -1 : int(names.indexOf(preferred));
    if (i >= 0) {
        selgost->setCurrentIndex(i);
        selgostSelect();
    }
}

void Tmastergost::selgostSelect()
{
    // The name is looked up again in the store. A name that was typed but is not listed, or a
    // template deactivated meanwhile, loads nothing and leaves the controls as they are.
    const auto t = templates::findActive(selgost->currentText());
    if (!t)
        return;
    SpinEdit1->setValue(t->tempPreDry);
    SpinEdit2->setValue(t->tempDry);
    SpinEdit3->setValue(t->timePreDry);
    SpinEdit4->setValue(t->timeDry);
    SpinEdit5->setValue(t->timeCool);
    spinTolerance->setValue(t->tolerance);
    CheckBox1->setChecked(t->usesPreDrying);
    bottles->button(t->twoBottles ? 1 : 0)->setChecked(true);
    // setChecked above does not emit clicked, so the enabled state is refreshed here.
    CheckBox1Click();
}

void Tmastergost::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(SpinEdit1), static_cast<QWidget *>(SpinEdit3),
                       static_cast<QWidget *>(SpinEdit5), static_cast<QWidget *>(lblPreTemp_),
                       static_cast<QWidget *>(lblPreTime_), static_cast<QWidget *>(lblCoolTime_),
                       static_cast<QWidget *>(RadioGroup1)})
        w->setEnabled(on);
}

void Tmastergost::Button1Click()
{
    const QString name = selgost->currentText().trimmed();
    // The trimmed name is written back, so the field shows exactly the name that is checked and
    // stored.
    selgost->setEditText(name);
    if (name.isEmpty()) {
        wfdialogs::inform(this, QStringLiteral("Введите название шаблона"));
        return;
    }
    templates::GostTemplate t;
    t.name = name;
    t.tempPreDry = SpinEdit1->value();
    t.tempDry = SpinEdit2->value();
    t.timePreDry = SpinEdit3->value();
    t.timeDry = SpinEdit4->value();
    t.timeCool = SpinEdit5->value();
    t.tolerance = spinTolerance->value();
    t.usesPreDrying = CheckBox1->isChecked();
    t.twoBottles = bottles->checkedId() == 1;
    templates::AddResult added = templates::AddResult::Added;
    try {
        // Only db::ServerUnavailable is caught below. Any other db error thrown by add goes on to
        // the caller.
        added = templates::add(t);
    } catch (const db::ServerUnavailable &) {
        wfdialogs::inform(this, QStringLiteral("Нет связи с общим архивом. Шаблоны можно изменить, "
                                               "когда связь восстановится."));
        return;
    }
    if (added == templates::AddResult::Duplicate) {
        wfdialogs::ask(this, QMessageBox::Information,
                       QStringLiteral("Шаблон с таким именем уже существует. Измените название и попробуйте "
                                      "добавить заново"),
                       QMessageBox::Ok);
        return;
    }
    templatesChanged_ = true;
    // Refilling selects the new name, so the controls show its values as read back from the store.
    FillTemplateList(name);
}

void Tmastergost::Button3Click()
{
    // The combo's current text is used untrimmed, as typed or selected.
    if (wfdialogs::ask(this, QMessageBox::Question, QStringLiteral("Удалить?"),
                       QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
        try {
            templates::deactivate(selgost->currentText());
        } catch (const db::ServerUnavailable &) {
            wfdialogs::inform(this, QStringLiteral("Нет связи с общим архивом. Шаблоны можно изменить, "
                                                   "когда связь восстановится."));
            return;
        }
        templatesChanged_ = true;
    }
    // Reached after OK and after Cancel alike, unless the server was away. The list then starts
    // again at its first template.
    FillTemplateList(QString());
}

void Tmastergost::Button2Click()
{
    close();
}

void Tmastergost::closeEvent(QCloseEvent *e)
{
    // The base class rejects a visible dialog, which reaches done below. finish has already run by
    // then, so done only passes on the result.
    finish();
    QDialog::closeEvent(e);
}

void Tmastergost::done(int r)
{
    finish();
    // Any ending, reject and Escape included, returns Accepted once a template was added or
    // deleted. Otherwise the code that was asked for is returned.
    QDialog::done(templatesChanged_ ? QDialog::Accepted : r);
}

// Closing after a change returns OK; the main screen then reloads its method
// list, keeping the name it had chosen before when it still exists.
void Tmastergost::finish()
{
    // finished_ makes this run once per showing; FormShow clears it again.
    if (finished_)
        return;
    finished_ = true;
    setResult(templatesChanged_ ? QDialog::Accepted : QDialog::Rejected);
}

bool Tmastergost::run()
{
    return wfdialogs::execModal(this) == QDialog::Accepted;
}
