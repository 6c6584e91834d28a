#include "workflow/archive/archiveexport.h"

#include "db/database.h"
#include "db/rawrows.h"
#include "sharedarchive/server.h"
#include "workflow/archive/archivestats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

constexpr int kColumns = 9; // the ninth only when the archive is shared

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
        ws_ = workbook_add_worksheet(wb_, "Архив");
        // The rows go to a temporary file through the C library's buffer,
        // of one disk block by default: some ten thousand writes for 100,000
        // rows. A larger one is given before anything is written; it
        // outlives the file, which workbook_close() closes.
        if (ws_ && ws_->optimize_tmpfile)
            std::setvbuf(ws_->optimize_tmpfile, rowBuffer_.data(), _IOFBF, rowBuffer_.size());
        bold_ = workbook_add_format(wb_);
        format_set_bold(bold_);
        date_ = workbook_add_format(wb_);
        format_set_num_format(date_, "dd.mm.yyyy hh:mm:ss");
        two_ = workbook_add_format(wb_);
        format_set_num_format(two_, "0.00");
        four_ = workbook_add_format(wb_);
        format_set_num_format(four_, "0.0000");
    }
    ~Sheet()
    {
        if (wb_)
            workbook_close(wb_);
    }
    bool valid() const { return ws_ != nullptr; }

    lxw_error text(lxw_row_t r, lxw_col_t c, const QString &s, lxw_format *f = nullptr)
    {
        bool cut = false;
        const QString cell = cellText(s, &cut);
        if (cut)
            ++cutCells_;
        fit(c, cell.size());
        return worksheet_write_string(ws_, r, c, cell.toUtf8().constData(), f);
    }
    // A text column of an archive row read straight from SQLite: its UTF-8
    // bytes go to the cell as they are when cellText() would leave them
    // unchanged, otherwise the text takes the path above.
    lxw_error text(lxw_row_t r, lxw_col_t c, const db::RawRows &rows, int column)
    {
        if (rows.isNull(column))
            return text(r, c, QString());
        if (rows.isText(column)) {
            // SQLite's text ends with a NUL, as libxlsxwriter wants it.
            const QByteArrayView utf8 = rows.text(column);
            const qsizetype units = plainCellLength(utf8);
            if (units >= 0) {
                fit(c, units);
                return worksheet_write_string(ws_, r, c, utf8.data(), nullptr);
            }
        }
        return text(r, c, rows.value(column).toString());
    }
    // Texts cut to a cell's limit so far.
    int cutCells() const { return cutCells_; }
    lxw_error number(lxw_row_t r, lxw_col_t c, double v, lxw_format *f, int shownChars)
    {
        fit(c, shownChars);
        return worksheet_write_number(ws_, r, c, v, f);
    }
    // Data as stored, "yyyy-MM-dd HH:mm:ss", to a date-time cell; read by
    // position, as parsing through QDateTime would cost most of the export.
    lxw_error dateTime(lxw_row_t r, lxw_col_t c, const QString &data)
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
            return text(r, c, data); // not a date the program wrote: kept as it is
        }
        fit(c, 19);
        return worksheet_write_datetime(ws_, r, c, &d, date_);
    }
    lxw_error dateTime(lxw_row_t r, lxw_col_t c, const db::RawRows &rows, int column)
    {
        lxw_datetime d{};
        if (!rows.isText(column) || !plainDataText(rows.text(column), &d))
            return dateTime(r, c, rows.value(column).toString());
        fit(c, 19);
        return worksheet_write_datetime(ws_, r, c, &d, date_);
    }
    lxw_format *bold() const { return bold_; }

    // The second sheet, "Статистика": the statistics table of the same rows,
    // one line per product and method.
    lxw_error statistics(const QVector<stats::Group> &groups)
    {
        lxw_worksheet *ws = workbook_add_worksheet(wb_, "Статистика");
        if (!ws)
            return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
        const QStringList titles = stats::tableTitles();
        std::array<double, 9> widths{};
        lxw_error e = LXW_NO_ERROR;
        // Every text through the one cutting rule of the first sheet.
        const auto put = [&](lxw_row_t r, lxw_col_t c, const QString &s, lxw_format *f) {
            bool cut = false;
            const QString cell = cellText(s, &cut);
            if (cut)
                ++cutCells_;
            widths[c] = std::max(widths[c], double(cell.size()));
            if (!e)
                e = worksheet_write_string(ws, r, c, cell.toUtf8().constData(), f);
        };
        const auto num = [&](lxw_row_t r, lxw_col_t c, double v, lxw_format *f) {
            widths[c] = std::max(widths[c], 8.0);
            if (!e)
                e = worksheet_write_number(ws, r, c, v, f);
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
        for (int c = 0; c < int(widths.size()) && !e; ++c)
            e = worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(widths[size_t(c)] + 2.0, 60.0), nullptr);
        return e;
    }
    lxw_format *two() const { return two_; }

    // Widths from the longest text of each column, then the file is written.
    lxw_error close()
    {
        for (int c = 0; c < kColumns; ++c)
            if (widths_[size_t(c)] > 0)
                worksheet_set_column(ws_, lxw_col_t(c), lxw_col_t(c), std::min(widths_[size_t(c)] + 2.0, 100.0), nullptr);
        lxw_workbook *wb = wb_;
        wb_ = nullptr;
        return workbook_close(wb);
    }

private:
    void fit(lxw_col_t c, qsizetype chars)
    {
        if (c < kColumns)
            widths_[c] = std::max(widths_[c], double(chars));
    }
    lxw_workbook *wb_ = nullptr;
    lxw_worksheet *ws_ = nullptr;
    lxw_format *bold_ = nullptr, *date_ = nullptr, *two_ = nullptr, *four_ = nullptr;
    std::array<double, kColumns> widths_{};
    int cutCells_ = 0;
    std::vector<char> rowBuffer_ = std::vector<char>(1 << 20);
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
            const QStringList titles = gridTitles();
            const bool shared = titles.size() > 8;
            for (int c = 0; c < titles.size() && !e; ++c)
                e = sheet.text(0, lxw_col_t(c), titles[c], sheet.bold());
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
                                     double w, double dw, const QString &gost, const QString &ust) {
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
                    rowDone();
                };
                const auto putWaitingFrom = [&](const QString &data) {
                    while (!e && !out.cancelled && n < maxRows && nextWaiting < waiting.size() &&
                           (data.isNull() || waiting[nextWaiting].dataText >= data)) {
                        const Row &r = waiting[nextWaiting++];
                        put(r.dataText, r.Np, r.Op_name, r.Pr_name, r.Vlaznost, r.dW, r.nameGost, r.Ustanovka);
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
                    db::RawRows rows(c, listingSql(filter), values);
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
                        // After the cells: a column's type is asked before its value is.
                        listed->add(rows.int64(colProduct), rows.int64(colGost), rows.real(colVlaznost),
                                    rows.real(colDW));
                        rowDone();
                    }
                } else {
                    QSqlQuery q = listing(filter);
                    while (!e && !out.cancelled && n < maxRows && q.next()) {
                        const QString data = q.value(colData).toString();
                        putWaitingFrom(data);
                        if (e || out.cancelled || n >= maxRows)
                            break;
                        put(data, q.value(colNp).toString(), q.value(colOpName).toString(),
                            q.value(colPrName).toString(), q.value(colVlaznost).toDouble(), q.value(colDW).toDouble(),
                            q.value(colNameGost).toString(), q.value(colUstanovka).toString());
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
