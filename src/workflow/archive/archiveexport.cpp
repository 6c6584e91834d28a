#include "workflow/archive/archiveexport.h"

#include "db/database.h"
#include "db/rawrows.h"
#include "sharedarchive/server.h"
#include "model/testrecord.h"
#include "workflow/archive/archivestats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <clocale>
#include <filesystem>
#include <optional>
#include <cstdio>
#include <vector>
#include <xlsxwriter.h>

namespace archive {

QString cellText(const QString &text, bool *cut)
{
    QString t = text;
    t.remove(QChar(0));
    if (cut)
        *cut = false;
    if (t.size() <= kMaxCellChars)
        return t;
    const QString mark = QString::fromUtf8(kCutMark);
    qsizetype keep = kMaxCellChars - mark.size();
    if (t.at(keep - 1).isHighSurrogate()) // never half a character
        --keep;
    if (cut)
        *cut = true;
    return t.left(keep) + mark;
}

QStringList gridTitles()
{
    QStringList titles{QStringLiteral("№"),        QStringLiteral("Дата"),    QStringLiteral("№ пробы"),
                       QStringLiteral("Оператор"), QStringLiteral("Продукт"), QStringLiteral("W"),
                       QStringLiteral(" ∆W"),      QStringLiteral("ГОСТ")};
    if (db::archiveShared())
        titles << QStringLiteral("Установка");
    return titles;
}

qint64 countRows(const Filter &filter)
{
    QStringList where;
    QVariantList values;
    filterWhere(filter, where, values);
    QString sql = QStringLiteral("select count(*) from Analizy a");
    if (filter.usloviya)
        sql += recordJoin();
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    QSqlDatabase c = db::archiveConnection();
    QSqlQuery q = db::exec(c, sql, values);
    return q.next() ? q.value(0).toLongLong() : 0;
}

namespace {

// The grid's eight, the installation on a shared archive, the verdict and
// its reasons.
constexpr int kColumns = 11;

// A text as SQLite hands it over that a cell takes unchanged: valid UTF-8,
// no NUL, within a cell's limit. Its length in UTF-16 units (what the
// column widths count), or -1 when it must go through cellText().
qsizetype plainCellLength(QByteArrayView utf8)
{
    if (utf8.size() > kMaxCellChars) // UTF-16 units never outnumber the bytes
        return -1;
    qsizetype units = 0;
    for (const char ch : utf8) {
        const auto b = uchar(ch);
        if (b == 0)
            return -1;
        if ((b & 0xC0) != 0x80)
            ++units;
        if (b >= 0xF0) // four bytes: a surrogate pair
            ++units;
    }
    return utf8.isValidUtf8() ? units : -1;
}

// "yyyy-MM-dd HH:mm:ss" as stored, read by position from its bytes when all
// nineteen are ASCII and the fields digits; false otherwise.
bool plainDataText(QByteArrayView t, lxw_datetime *d)
{
    if (t.size() != 19)
        return false;
    for (const char ch : t)
        if (uchar(ch) >= 0x80)
            return false;
    bool digits = true;
    const auto num = [&](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            if (t[i] < '0' || t[i] > '9')
                digits = false;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    *d = {num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), double(num(17, 2))};
    return digits;
}

// A moment of the record as a cell takes it: the wall clock of this
// computer. The document keeps local moments as "yyyy-MM-ddTHH:mm:ss.zzz",
// read by position (a conversion through the time zone asks the system for
// the zone every time: most of the export of thousands of records); one with
// an offset or in another form goes through QDateTime. False when none.
bool stampCell(const QString &text, lxw_datetime *d)
{
    // A record's moments carry the offset of the installation's clock
    // ("+03:00"): the wall time before it is the installation's own.
    const bool offset = text.size() == 25 && (text.at(19) == QLatin1Char('+') || text.at(19) == QLatin1Char('-'));
    if ((text.size() == 19 || offset || (text.size() == 23 && text.at(19) == QLatin1Char('.'))) &&
        text.at(10) == QLatin1Char('T')) {
        bool ok = true;
        const auto num = [&](int from, int len) {
            int v = 0;
            for (int i = from; i < from + len; ++i) {
                const char16_t ch = text.at(i).unicode();
                ok = ok && ch >= u'0' && ch <= u'9';
                v = v * 10 + (ch - u'0');
            }
            return v;
        };
        *d = {num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2),
              num(17, 2) + (text.size() == 23 ? num(20, 3) / 1000.0 : 0.0)};
        if (ok && QDate(d->year, d->month, d->day).isValid() && QTime::isValid(d->hour, d->min, int(d->sec)))
            return true;
    }
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime();
    if (!t.isValid())
        return false;
    *d = {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
          t.time().second() + t.time().msec() / 1000.0};
    return true;
}

// What the sheet of measurement data takes of a record's document: read
// without the chamber's readings, whose minimum, maximum and mean the
// document keeps beside them (a stage without them is worked out from the
// readings through testrecord), and without the moments of the weighings.
struct Measured {
    struct Stage {
        int status = 0;
        QString start, end;
        int cell = 0, chamber = 0;
        bool read = false; // the chamber's temperature was kept
        double min = 0, max = 0, mean = 0;
    };
    struct Bottle {
        int no = 0;
        QString number;
        double grams[3] = {}; // empty, before, after; 0 = not entered
        QString origin[3];
        int stage = 0;
    };
    QString method;
    QVector<Bottle> bottles;
    QVector<Stage> stages;
    double W1 = 0, W2 = 0;
};

// The same from the whole record.
Measured measuredFrom(const testrecord::Archived &a)
{
    Measured m;
    m.method = a.record.method.name;
    m.W1 = a.W1;
    m.W2 = a.W2;
    const auto stamp = [](const QDateTime &t) { return t.isValid() ? t.toString(Qt::ISODateWithMs) : QString(); };
    for (const testrecord::Stage &s : a.record.stages) {
        const bool read = !s.readings.isEmpty();
        m.stages.append({s.status, stamp(s.start), stamp(s.end), s.cell, s.chamber, read, read ? s.tMin() : 0,
                         read ? s.tMax() : 0, read ? s.tMean() : 0});
    }
    for (const testrecord::Bottle &b : a.bottles)
        m.bottles.append({b.no, b.number, {b.empty, b.before, b.after},
                          {testrecord::originText(b.mEmpty), testrecord::originText(b.mBefore), testrecord::originText(b.mAfter)},
                          b.stage});
    return m;
}

std::optional<Measured> measuredOf(const QByteArray &stored)
{
    const QByteArray doc = testrecord::storedText(stored);
    // The readings' arrays (numbers only) left out of the text to parse.
    static const QByteArray key = QByteArrayLiteral("\"readings\":[");
    QByteArray text;
    text.reserve(doc.size() / 4);
    qsizetype from = 0;
    for (qsizetype at = doc.indexOf(key); at >= 0; at = doc.indexOf(key, from)) {
        const qsizetype close = doc.indexOf(']', at + key.size());
        if (close < 0)
            return std::nullopt;
        text.append(doc.constData() + from, at + key.size() - from);
        // A mark that the stage had readings: "readings":[1]
        if (close > at + key.size())
            text.append('1');
        from = close;
    }
    text.append(doc.constData() + from, doc.size() - from);
    QJsonParseError pe{};
    const QJsonDocument d = QJsonDocument::fromJson(text, &pe);
    if (pe.error != QJsonParseError::NoError || !d.isObject())
        return std::nullopt;
    const QJsonObject o = d.object();
    if (o.value(QStringLiteral("v")).toInt() < 1 || !o.value(QStringLiteral("bottles")).isArray())
        return std::nullopt;
    Measured m;
    for (const QJsonValue &v : o.value(QStringLiteral("stages")).toArray()) {
        const QJsonObject x = v.toObject();
        Measured::Stage s;
        s.status = x.value(QStringLiteral("status")).toInt();
        s.start = x.value(QStringLiteral("start")).toString();
        s.end = x.value(QStringLiteral("end")).toString();
        s.cell = x.value(QStringLiteral("cell")).toInt();
        s.chamber = x.value(QStringLiteral("chamber")).toInt();
        s.read = !x.value(QStringLiteral("readings")).toArray().isEmpty();
        if (s.read && !x.contains(QStringLiteral("mean"))) {
            // Figures not kept beside the readings: worked out from them.
            const std::optional<testrecord::Archived> a = testrecord::Archived::fromText(doc);
            return a ? std::optional<Measured>(measuredFrom(*a)) : std::nullopt;
        }
        s.min = x.value(QStringLiteral("min")).toDouble();
        s.max = x.value(QStringLiteral("max")).toDouble();
        s.mean = x.value(QStringLiteral("mean")).toDouble();
        m.stages.append(s);
    }
    m.method = o.value(QStringLiteral("method")).toObject().value(QStringLiteral("name")).toString();
    static const QString weighings[3] = {QStringLiteral("empty"), QStringLiteral("before"), QStringLiteral("after")};
    for (const QJsonValue &v : o.value(QStringLiteral("bottles")).toArray()) {
        const QJsonObject x = v.toObject();
        Measured::Bottle b;
        b.no = x.value(QStringLiteral("no")).toInt();
        b.number = x.value(QStringLiteral("number")).toString();
        b.stage = x.value(QStringLiteral("stage")).toInt();
        for (int k = 0; k < 3; ++k) {
            const QJsonObject w = x.value(weighings[k]).toObject();
            b.grams[k] = w.value(QStringLiteral("g")).toDouble();
            // Where the weight came from; its moment is not shown here.
            testrecord::Mark mark = testrecord::markFromJson(QJsonObject{{QStringLiteral("src"), w.value(QStringLiteral("src"))},
                                                                         {QStringLiteral("balance"), w.value(QStringLiteral("balance"))}});
            b.origin[k] = testrecord::originText(mark);
        }
        m.bottles.append(b);
    }
    m.W1 = o.value(QStringLiteral("W1")).toDouble();
    m.W2 = o.value(QStringLiteral("W2")).toDouble();
    return m;
}

QString chamberText(int chamber)
{
    switch (chamber) {
    case 1: return QStringLiteral("верхняя");
    case 2: return QStringLiteral("нижняя");
    default: return QString();
    }
}

// One worksheet and the widest text of each of its columns so far.
struct Page {
    lxw_worksheet *ws = nullptr;
    std::vector<double> widths;
    void fit(lxw_col_t c, qsizetype chars)
    {
        if (c < widths.size())
            widths[c] = std::max(widths[c], double(chars));
    }
};

// One open workbook; closing it is the moment the file is written.
class Sheet {
public:
    explicit Sheet(const QByteArray &file)
    {
        lxw_workbook_options opt{};
        opt.constant_memory = LXW_TRUE; // rows go out as they are written
        wb_ = workbook_new_opt(file.constData(), &opt);
        if (!wb_)
            return;
        // All three sheets at once, in their order: each keeps its own rows,
        // so the first and the third are written side by side, and the
        // statistics when the rows are all read.
        main_.ws = workbook_add_worksheet(wb_, "Архив");
        stats_ = workbook_add_worksheet(wb_, "Статистика");
        data_.ws = workbook_add_worksheet(wb_, "Данные измерений");
        main_.widths.assign(kColumns, 0);
        data_.widths.assign(size_t(measurementTitles().size()), 0);
        // The rows go to a temporary file through the C library's buffer,
        // of one disk block by default: some ten thousand writes for 100,000
        // rows. A larger one is given before anything is written; it
        // outlives the file, which workbook_close() closes.
        if (main_.ws && main_.ws->optimize_tmpfile)
            std::setvbuf(main_.ws->optimize_tmpfile, rowBuffer_.data(), _IOFBF, rowBuffer_.size());
        if (data_.ws && data_.ws->optimize_tmpfile)
            std::setvbuf(data_.ws->optimize_tmpfile, dataBuffer_.data(), _IOFBF, dataBuffer_.size());
        bold_ = workbook_add_format(wb_);
        format_set_bold(bold_);
        date_ = workbook_add_format(wb_);
        format_set_num_format(date_, "dd.mm.yyyy hh:mm:ss");
        two_ = workbook_add_format(wb_);
        format_set_num_format(two_, "0.00");
        four_ = workbook_add_format(wb_);
        format_set_num_format(four_, "0.0000");
        wrap_ = workbook_add_format(wb_);
        format_set_text_wrap(wrap_);
        format_set_align(wrap_, LXW_ALIGN_VERTICAL_TOP);
    }
    ~Sheet()
    {
        if (wb_)
            workbook_close(wb_);
    }
    bool valid() const { return main_.ws && stats_ && data_.ws; }

    lxw_error text(lxw_row_t r, lxw_col_t c, const QString &s, lxw_format *f = nullptr)
    {
        return text(main_, r, c, s, f);
    }
    // A text column of an archive row read straight from SQLite: its UTF-8
    // bytes go to the cell as they are when cellText() would leave them
    // unchanged, otherwise the text takes the path above.
    lxw_error text(lxw_row_t r, lxw_col_t c, const db::RawRows &rows, int column, lxw_format *f = nullptr)
    {
        if (rows.isNull(column))
            return text(r, c, QString(), f);
        if (rows.isText(column)) {
            // SQLite's text ends with a NUL, as libxlsxwriter wants it.
            const QByteArrayView utf8 = rows.text(column);
            const qsizetype units = plainCellLength(utf8);
            if (units >= 0) {
                main_.fit(c, units);
                return worksheet_write_string(main_.ws, r, c, utf8.data(), f);
            }
        }
        return text(r, c, rows.value(column).toString(), f);
    }
    // Texts cut to a cell's limit so far.
    int cutCells() const { return cutCells_; }
    lxw_error number(lxw_row_t r, lxw_col_t c, double v, lxw_format *f, int shownChars)
    {
        return number(main_, r, c, v, f, shownChars);
    }
    // Data as stored, "yyyy-MM-dd HH:mm:ss", to a date-time cell; read by
    // position, as parsing through QDateTime would cost most of the export.
    lxw_error dateTime(lxw_row_t r, lxw_col_t c, const QString &data) { return dateTime(main_, r, c, data); }
    lxw_error dateTime(lxw_row_t r, lxw_col_t c, const db::RawRows &rows, int column)
    {
        lxw_datetime d{};
        if (!rows.isText(column) || !plainDataText(rows.text(column), &d))
            return dateTime(r, c, rows.value(column).toString());
        main_.fit(c, 19);
        return worksheet_write_datetime(main_.ws, r, c, &d, date_);
    }
    lxw_format *bold() const { return bold_; }
    lxw_format *wrap() const { return wrap_; }

    // The second sheet, "Статистика": the statistics table of the same rows,
    // one line per product and method.
    lxw_error statistics(const QVector<stats::Group> &groups)
    {
        Page page{stats_, std::vector<double>(size_t(stats::tableTitles().size()), 0)};
        const QStringList titles = stats::tableTitles();
        lxw_error e = LXW_NO_ERROR;
        // Every text through the one cutting rule of the first sheet.
        const auto put = [&](lxw_row_t r, lxw_col_t c, const QString &s, lxw_format *f) {
            if (!e)
                e = text(page, r, c, s, f);
        };
        const auto num = [&](lxw_row_t r, lxw_col_t c, double v, lxw_format *f) {
            if (!e)
                e = number(page, r, c, v, f, 8);
        };
        for (int c = 0; c < titles.size(); ++c)
            put(0, lxw_col_t(c), titles[c], bold_);
        lxw_row_t r = 1;
        for (const stats::Group &g : groups) {
            put(r, 0, g.product, nullptr);
            put(r, 1, g.method, nullptr);
            num(r, 2, g.count, nullptr);
            num(r, 3, g.mean, four_);
            if (g.count > 1) // one result has no spread: the cell stays empty
                num(r, 4, g.sd, four_);
            num(r, 5, g.min, four_);
            num(r, 6, g.max, four_);
            num(r, 7, g.meanDw, four_);
            num(r, 8, g.overLimit, nullptr);
            ++r;
        }
        return e ? e : setWidths(page, 60.0);
    }
    lxw_format *two() const { return two_; }

    // The header row of the sheet of measurement data.
    lxw_error measurementHeader()
    {
        const QStringList titles = measurementTitles();
        lxw_error e = LXW_NO_ERROR;
        for (int c = 0; c < titles.size() && !e; ++c)
            e = text(data_, 0, lxw_col_t(c), titles[c], bold_);
        return e;
    }
    // The bottles of one result, from the next free row of that sheet:
    // false (nothing written) when they would not all fit within `maxRows`
    // data rows.
    bool measurements(const Measured &a, const QString &np, const QString &data, const QString &method,
                      int verdict, qint64 maxRows, lxw_error &e)
    {
        if (dataRows_ + a.bottles.size() > maxRows)
            return false;
        const QString methodName = a.method.isEmpty() ? method : a.method;
        const QString state = testrecord::stateText(verdict);
        for (const Measured::Bottle &b : a.bottles) {
            const lxw_row_t r = lxw_row_t(++dataRows_);
            lxw_col_t c = 0;
            const auto put = [&](const QString &s) {
                if (!e)
                    e = text(data_, r, c, s);
                ++c;
            };
            const auto num = [&](double v, lxw_format *f, int chars, bool shown = true) {
                if (!e && shown)
                    e = number(data_, r, c, v, f, chars);
                ++c;
            };
            const auto when = [&](const QString &t) {
                lxw_datetime d{};
                if (!e && !t.isEmpty() && stampCell(t, &d)) {
                    data_.fit(c, 19);
                    e = worksheet_write_datetime(data_.ws, r, c, &d, date_);
                }
                ++c;
            };
            put(np);
            if (!e)
                e = dateTime(data_, r, c, data);
            ++c;
            put(methodName);
            num(b.no, nullptr, 2);
            put(b.number);
            // A weight not entered (0) stays an empty cell; its mark is
            // empty then too.
            for (int k = 0; k < 3; ++k) {
                num(b.grams[k], four_, 9, b.grams[k] != 0);
                put(b.origin[k]);
            }
            put(testrecord::stageName(b.stage).toLower());
            const Measured::Stage *stage = nullptr;
            for (const Measured::Stage &s : a.stages)
                if (s.status == b.stage) {
                    stage = &s;
                    break;
                }
            const bool read = stage && stage->read;
            when(stage ? stage->start : QString());
            when(stage ? stage->end : QString());
            num(stage ? stage->cell : 0, nullptr, 2, stage && stage->cell > 0);
            put(stage ? chamberText(stage->chamber) : QString());
            num(read ? stage->min : 0, two_, 6, read);
            num(read ? stage->max : 0, two_, 6, read);
            num(read ? stage->mean : 0, two_, 6, read);
            num(a.W1, nullptr, 10);
            num(a.W2, nullptr, 10);
            put(state);
            if (e)
                return true;
        }
        return true;
    }

    // Widths from the longest text of each column, then the file is written.
    lxw_error close()
    {
        setWidths(main_, 100.0);
        setWidths(data_, 60.0);
        lxw_workbook *wb = wb_;
        wb_ = nullptr;
        return workbook_close(wb);
    }

private:
    lxw_error text(Page &p, lxw_row_t r, lxw_col_t c, const QString &s, lxw_format *f = nullptr)
    {
        bool cut = false;
        const QString cell = cellText(s, &cut);
        if (cut)
            ++cutCells_;
        p.fit(c, cell.size());
        return worksheet_write_string(p.ws, r, c, cell.toUtf8().constData(), f);
    }
    lxw_error number(Page &p, lxw_row_t r, lxw_col_t c, double v, lxw_format *f, int shownChars)
    {
        p.fit(c, shownChars);
        return worksheet_write_number(p.ws, r, c, v, f);
    }
    lxw_error dateTime(Page &p, lxw_row_t r, lxw_col_t c, const QString &data)
    {
        const QDateTime t = data.size() == 19 ? QDateTime() : dataFromText(data);
        const auto num = [&](int from, int len) { return QStringView(data).mid(from, len).toInt(); };
        lxw_datetime d{};
        if (data.size() == 19) {
            d = {num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), double(num(17, 2))};
        } else if (t.isValid()) {
            d = {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                 double(t.time().second())};
        } else {
            return text(p, r, c, data, nullptr); // not a date the program wrote: kept as it is
        }
        p.fit(c, 19);
        return worksheet_write_datetime(p.ws, r, c, &d, date_);
    }
    static lxw_error setWidths(Page &p, double most)
    {
        lxw_error e = LXW_NO_ERROR;
        for (size_t c = 0; c < p.widths.size() && !e; ++c)
            if (p.widths[c] > 0)
                e = worksheet_set_column(p.ws, lxw_col_t(c), lxw_col_t(c), std::min(p.widths[c] + 2.0, most), nullptr);
        return e;
    }
    lxw_workbook *wb_ = nullptr;
    Page main_, data_;
    lxw_worksheet *stats_ = nullptr;
    lxw_format *bold_ = nullptr, *date_ = nullptr, *two_ = nullptr, *four_ = nullptr, *wrap_ = nullptr;
    int cutCells_ = 0;
    qint64 dataRows_ = 0;
    std::vector<char> rowBuffer_ = std::vector<char>(1 << 20);
    std::vector<char> dataBuffer_ = std::vector<char>(1 << 18);
};


QString lxwText(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

} // namespace

namespace {
// libxlsxwriter prints some numbers (date-time serials) with the C library's
// printf, which follows LC_NUMERIC: under a locale with a decimal comma the
// sheet would hold "46092,35" and be unreadable. The export runs on the
// user-interface thread only, which is the only one that changes the locale.
class CNumericLocale {
public:
    CNumericLocale()
    {
        if (const char *cur = std::setlocale(LC_NUMERIC, nullptr))
            saved_ = cur;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    std::string saved_ = "C";
};
} // namespace

QStringList measurementTitles()
{
    return {QStringLiteral("№ пробы"),        QStringLiteral("Дата"),
            QStringLiteral("Метод"),          QStringLiteral("Бюкса"),
            QStringLiteral("Номер бюксы"),    QStringLiteral("Вес бюксы, г"),
            QStringLiteral("Вес бюксы: ввод"), QStringLiteral("С навеской до сушки, г"),
            QStringLiteral("До сушки: ввод"), QStringLiteral("С навеской после сушки, г"),
            QStringLiteral("После сушки: ввод"), QStringLiteral("Этап"),
            QStringLiteral("Начало этапа"),   QStringLiteral("Конец этапа"),
            QStringLiteral("Ячейка"),         QStringLiteral("Камера"),
            QStringLiteral("Мин. t камеры, °C"), QStringLiteral("Макс. t камеры, °C"),
            QStringLiteral("Средняя t камеры, °C"), QStringLiteral("W1, %"),
            QStringLiteral("W2, %"),          QStringLiteral("Условия")};
}

QString exportNotes(const ExportOutcome &outcome)
{
    QStringList notes;
    if (outcome.cutCells > 0)
        notes << cutCellsNote(outcome);
    if (outcome.measurementsLeftOut > 0)
        notes << QStringLiteral("Лист «Данные измерений» заполнен до предела строк Excel: данные измерений "
                                "%1 результатов в него не вошли (сами результаты — на листе «Архив»). "
                                "Сузьте диапазон дат, чтобы выгрузить их.")
                     .arg(outcome.measurementsLeftOut);
    return notes.join(QLatin1Char(' '));
}

QString cutCellsNote(const ExportOutcome &outcome)
{
    if (outcome.cutCells == 0)
        return {};
    return QStringLiteral("Тексты в ячейках, длиннее %1 символов, обрезаны (с пометкой «%2»): %3.")
        .arg(kMaxCellChars)
        .arg(QString::fromUtf8(kCutMark))
        .arg(outcome.cutCells);
}

ExportOutcome exportXlsx(const QString &path, const Filter &filter, const ExportProgress &progress, qint64 maxRows)
{
    const CNumericLocale numbersWithPoints;
    ExportOutcome out;
    qint64 total = 0;
    try {
        total = countRows(filter) + pendingRows(filter).size();
    } catch (const db::DbError &e) {
        out.error = QStringLiteral("Не удалось прочитать архив: %1").arg(QString::fromStdString(e.what()));
        return out;
    }
    if (total > maxRows) {
        out.error = QStringLiteral("В выборке %1 строк, а лист Excel вмещает не более %2. "
                                   "Сузьте диапазон дат и повторите экспорт.")
                        .arg(total)
                        .arg(maxRows);
        return out;
    }

    const QFileInfo target(path);
    QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX.part"));
    if (!reserve.open()) {
        out.error = QStringLiteral("Не удалось создать файл в папке %1: %2")
                        .arg(QDir::toNativeSeparators(target.absolutePath()), reserve.errorString());
        return out;
    }
    const QString temp = reserve.fileName();
    reserve.close();

    QString error;
    {
        Sheet sheet(QFile::encodeName(temp));
        if (!sheet.valid()) {
            error = QStringLiteral("Не удалось начать книгу Excel");
        } else {
            lxw_error e = LXW_NO_ERROR;
            // The statistics of the rows read for the first sheet, when
            // every row of the filter was read straight from the file.
            std::optional<stats::ListedTable> listed;
            bool listedAll = false;
            QStringList titles = gridTitles();
            const bool shared = titles.size() > 8;
            // The verdict and its reasons after the grid's columns.
            const lxw_col_t verdictColumn = lxw_col_t(titles.size());
            titles << QStringLiteral("Условия") << QStringLiteral("Причина");
            for (int c = 0; c < titles.size() && !e; ++c)
                e = sheet.text(0, lxw_col_t(c), titles[c], sheet.bold());
            if (!e)
                e = sheet.measurementHeader();
            // The bottles of a result with a record on the third sheet; a
            // record that does not read (damaged) is left out of it.
            const auto putMeasurements = [&](const QByteArray &doc, const QString &np, const QString &data,
                                             const QString &method, int verdict) {
                if (e || doc.isEmpty())
                    return;
                const std::optional<Measured> a = measuredOf(doc);
                if (a && !sheet.measurements(*a, np, data, method, verdict, maxRows, e))
                    ++out.measurementsLeftOut;
            };
            try {
                // The results waiting in the outbox (refused ones too) take
                // their places among the archive's, newest first.
                const QVector<Row> waiting = pendingRows(filter);
                qsizetype nextWaiting = 0;
                const int numberWidth = int(QString::number(total).size());
                qint64 n = 0;
                const auto rowDone = [&] {
                    if (progress && n % 2000 == 0 && !progress(n, total))
                        out.cancelled = true;
                };
                const auto put = [&](const QString &data, const QString &np, const QString &op, const QString &pr,
                                     double w, double dw, const QString &gost, const QString &ust, int verdict,
                                     const QString &reasons, const QByteArray &doc) {
                    const lxw_row_t row = lxw_row_t(n + 1);
                    ++n;
                    e = sheet.number(row, 0, double(n), nullptr, numberWidth);
                    if (!e) e = sheet.dateTime(row, 1, data);
                    if (!e) e = sheet.text(row, 2, np);
                    if (!e) e = sheet.text(row, 3, op);
                    if (!e) e = sheet.text(row, 4, pr);
                    if (!e) e = sheet.number(row, 5, w, sheet.two(), 6);
                    if (!e) e = sheet.number(row, 6, dw, sheet.two(), 6);
                    if (!e) e = sheet.text(row, 7, gost);
                    if (!e && shared) e = sheet.text(row, 8, ust);
                    if (!e && verdict >= 0) e = sheet.text(row, verdictColumn, testrecord::stateText(verdict));
                    if (!e && !reasons.isEmpty()) e = sheet.text(row, verdictColumn + 1, reasons, sheet.wrap());
                    putMeasurements(doc, np, data, gost, verdict);
                    rowDone();
                };
                const auto putWaitingFrom = [&](const QString &data) {
                    while (!e && !out.cancelled && n < maxRows && nextWaiting < waiting.size() &&
                           (data.isNull() || waiting[nextWaiting].dataText >= data)) {
                        const Row &r = waiting[nextWaiting++];
                        QByteArray doc;
                        if (r.usloviya >= 0)
                            if (const std::optional<testrecord::Archived> a = recordOf(r))
                                doc = a->toText();
                        put(r.dataText, r.Np, r.Op_name, r.Pr_name, r.Vlaznost, r.dW, r.nameGost, r.Ustanovka,
                            r.usloviya, r.prichina, doc);
                    }
                };
                QSqlDatabase c = db::archiveConnection();
                if (db::RawRows::usable(c)) {
                    // The local file: the values straight from SQLite, as
                    // QSqlQuery's conversions of every value would cost more
                    // than writing the cells.
                    QStringList values;
                    for (const QVariant &v : listingValues(filter))
                        values << v.toString();
                    db::RawRows rows(c, listingSql(filter, true), values);
                    const int docCol = docColumn();
                    const auto number = [&](int column) {
                        return rows.isNumber(column) ? rows.real(column) : rows.value(column).toDouble();
                    };
                    // The statistics of the same rows, gathered on the way.
                    listed.emplace(c);
                    while (!e && !out.cancelled && n < maxRows) {
                        if (!rows.next()) {
                            listedAll = true;
                            break;
                        }
                        if (nextWaiting < waiting.size()) {
                            putWaitingFrom(rows.value(colData).toString());
                            if (e || out.cancelled || n >= maxRows)
                                break;
                        }
                        const lxw_row_t row = lxw_row_t(n + 1);
                        ++n;
                        e = sheet.number(row, 0, double(n), nullptr, numberWidth);
                        if (!e) e = sheet.dateTime(row, 1, rows, colData);
                        if (!e) e = sheet.text(row, 2, rows, colNp);
                        if (!e) e = sheet.text(row, 3, rows, colOpName);
                        if (!e) e = sheet.text(row, 4, rows, colPrName);
                        if (!e) e = sheet.number(row, 5, number(colVlaznost), sheet.two(), 6);
                        if (!e) e = sheet.number(row, 6, number(colDW), sheet.two(), 6);
                        if (!e) e = sheet.text(row, 7, rows, colNameGost);
                        if (!e && shared) e = sheet.text(row, 8, rows, colUstanovka);
                        // A result without a record (-1) leaves both cells empty.
                        const int verdict = int(rows.int64(colUsloviya));
                        if (!e && verdict >= 0) e = sheet.text(row, verdictColumn, testrecord::stateText(verdict));
                        if (!e && !rows.isNull(colPrichina))
                            e = sheet.text(row, verdictColumn + 1, rows, colPrichina, sheet.wrap());
                        if (!e && verdict >= 0 && !rows.isNull(docCol))
                            putMeasurements(rows.text(docCol).toByteArray(), rows.value(colNp).toString(),
                                            rows.value(colData).toString(), rows.value(colNameGost).toString(),
                                            verdict);
                        // After the cells: a column's type is asked before its value is.
                        listed->add(rows.int64(colProduct), rows.int64(colGost), rows.real(colVlaznost),
                                    rows.real(colDW));
                        rowDone();
                    }
                } else {
                    QSqlQuery q = run(c, listingSql(filter, true), listingValues(filter));
                    const int docCol = docColumn();
                    while (!e && !out.cancelled && n < maxRows && q.next()) {
                        const QString data = q.value(colData).toString();
                        putWaitingFrom(data);
                        if (e || out.cancelled || n >= maxRows)
                            break;
                        put(data, q.value(colNp).toString(), q.value(colOpName).toString(),
                            q.value(colPrName).toString(), q.value(colVlaznost).toDouble(), q.value(colDW).toDouble(),
                            q.value(colNameGost).toString(), q.value(colUstanovka).toString(),
                            q.value(colUsloviya).toInt(), q.value(colPrichina).toString(),
                            q.value(docCol).toByteArray());
                    }
                }
                putWaitingFrom(QString());
                out.rows = n;
                out.cutCells = sheet.cutCells();
            } catch (const db::DbError &ex) {
                error = QStringLiteral("Не удалось прочитать архив: %1").arg(QString::fromStdString(ex.what()));
            }
            if (!e && error.isEmpty() && !out.cancelled) {
                try {
                    e = sheet.statistics(listedAll ? listed->table() : stats::table(stats::read(filter)));
                    out.cutCells = sheet.cutCells();
                } catch (const db::DbError &ex) {
                    error = QStringLiteral("Не удалось прочитать архив: %1").arg(QString::fromStdString(ex.what()));
                }
            }
            if (e)
                error = QStringLiteral("Ошибка записи книги Excel: %1").arg(lxwText(e));
            const lxw_error closed = sheet.close();
            if (error.isEmpty() && !out.cancelled && closed != LXW_NO_ERROR)
                error = QStringLiteral("Не удалось записать файл %1: %2")
                            .arg(QDir::toNativeSeparators(path), lxwText(closed));
        }
    }
    if (out.cancelled || !error.isEmpty()) {
        QFile::remove(temp);
        out.error = out.cancelled ? QStringLiteral("Экспорт прерван, файл не сохранён.") : error;
        return out;
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(path).toStdString(), ec);
    if (ec) {
        QFile::remove(temp);
        out.error = QStringLiteral("Не удалось сохранить файл %1: %2")
                        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(ec.message().c_str()));
        return out;
    }
    // The temporary name was private to this user; the workbook is an ordinary file.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                    QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (progress)
        progress(out.rows, total);
    out.ok = true;
    return out;
}

} // namespace archive
