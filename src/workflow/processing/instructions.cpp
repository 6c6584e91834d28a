/*
 * Holds the two fixed operator instruction texts: one for runs with pre-drying and cooling, one
 * for the drying stage. Each is built from a list of lines joined with newlines; neither reads any
 * state, so every call returns the same text.
 */
#include "workflow/processing/instructions.h"

#include <QStringList>

namespace instructions {

// Text for runs that pre-dry: twelve numbered steps from mixing the sample to weighing the bottles
// after cooling.
QString preDrying()
{
    // Many lines end in a tab; it stays part of the text and is not trimmed.
    const QStringList lines = {
        QStringLiteral("Порядок работы при подсушивании пробы\t"),
        QStringLiteral("\t"),
        QStringLiteral("1. Перед началом анализа пробу тщательно перемешивают."),
        QStringLiteral("2. Сушильную камеру разогревают."),
        QStringLiteral("3. Просушивают и взвешивают бюксы.\t"),
        QStringLiteral("4. Отбирают навески.\t"),
        QStringLiteral("5. Взвешивают навески с бюксами.\t"),
        QStringLiteral("6. Загружают бюксы в измерительные ячейки\t"),
        QStringLiteral("7. Время по умолчанию в соответствии с выбранной методикой"),
        QStringLiteral("8. Нажимают кнопку \"Начать подсушку\"\t"),
        QStringLiteral("9. Таймер отсчитывает обратное время, по окончании звучит сигнал\t"),
        QStringLiteral("10. Бюксы вынимают из ячейки и нажимают кнопку \"Начать охлаждение\""),
        QStringLiteral("      Установить время охлаждения.\t"),
        QStringLiteral("11. Затем охлаждают бюксу, по окончании звучит сигнал\t"),
        QStringLiteral("12. Взвешивают бюксы с навесками"),
    };
    // Joined with '\n' only, so the text has no trailing newline after its last step.
    return lines.join(QLatin1Char('\n'));
}

// Text for the drying stage: twelve numbered steps, ending with archiving the result and the
// return to the main page.
QString drying()
{
    // Lines without a step number begin with spaces and continue the step above them.
    const QStringList lines = {
        QStringLiteral("Порядок работы при определении влаги"),
        QStringLiteral("\t"),
        QStringLiteral("1. Сушильную камеру разогревают\t"),
        QStringLiteral("2. Производят измельчение пробы (если требует метод)\t"),
        QStringLiteral("3. Взвешивают бюксы.\t"),
        QStringLiteral("4. Отбирают навески\t"),
        QStringLiteral("5. Взвешивают бюксы с навесками\t"),
        QStringLiteral("6. Загружают бюксы в измерительную ячейку\t"),
        QStringLiteral("7. Нажимают кнопку \"Начать сушку\". "),
        QStringLiteral("    Время по умолчанию в соответствии с выбранной методикой"),
        QStringLiteral("8. Таймер отсчитывает обратное время, по окончании звучит сигнал"),
        QStringLiteral("9. Охлаждают навески с бюксами в эксикаторе "),
        QStringLiteral("     Таймер показвает прошедшее время охлаждения."),
        QStringLiteral("     Остановить охлаждение оператор может по своему усмотрению."),
        QStringLiteral("10.Взвешивают навески с бюксами"),
        QStringLiteral("11.После заполнения всех  данных таблиц 1 и 2  появятся значения "),
        QStringLiteral("     влажности  (W) и разницы показаний по двум навескам (∆W)"),
        QStringLiteral("12.После нажатия \"Закончить измерения\" данные измерений "),
        QStringLiteral("      заносятся в архив, а программа автоматически выходит на "),
        QStringLiteral("      главную страницу"),
    };
    // Same joining as preDrying, so both texts come out in one format.
    return lines.join(QLatin1Char('\n'));
}

} // namespace instructions
