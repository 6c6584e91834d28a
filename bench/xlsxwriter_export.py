#!/usr/bin/env python3
"""The reference for the export benchmark: the same workbook as
"ulma-db export DB OUT.xlsx" written with the Python XlsxWriter module, from
the same rows read with the same statement (sheet "Архив": titles in bold,
running number, date-time cell, texts, W and dW with two decimals, widths
fitted to the texts; sheet "Статистика": per product and method the count,
mean, sample standard deviation, minimum and maximum of W, mean dW and the
results at dW >= 0.2), in XlsxWriter's constant-memory mode.

usage: xlsxwriter_export.py DB OUT.xlsx
"""
import datetime
import math
import sqlite3
import sys

import xlsxwriter

LISTING = (
    "select a.id, a.Data, a.Np, o.Op_name, p.Pr_name, a.Vlaznost, a.dW,"
    " coalesce(g.namegost, 'Ошибка'), a.Product, a.Operator, a.Gost"
    " from Analizy a left join operator o on o.Op_code = a.Operator"
    " left join product p on p.Pr_code = a.Product"
    " left join gost g on g.idgost = a.Gost"
    " order by a.Data desc, a.id desc")
TITLES = ["№", "Дата", "№ пробы", "Оператор", "Продукт", "W", " ∆W", "ГОСТ"]
STATS_TITLES = ["Продукт", "Метод", "Результатов", "Среднее W", "СКО W", "Мин. W", "Макс. W",
                "Среднее ∆W", "∆W ≥ 0,2 %"]


def main(db, out):
    con = sqlite3.connect(db)
    total = con.execute("select count(*) from Analizy").fetchone()[0]
    wb = xlsxwriter.Workbook(out, {"constant_memory": True})
    ws = wb.add_worksheet("Архив")
    bold = wb.add_format({"bold": True})
    date = wb.add_format({"num_format": "dd.mm.yyyy hh:mm:ss"})
    two = wb.add_format({"num_format": "0.00"})
    four = wb.add_format({"num_format": "0.0000"})
    widths = [0.0] * 8
    for c, t in enumerate(TITLES):
        ws.write_string(0, c, t, bold)
        widths[c] = max(widths[c], len(t))
    widths[0] = max(widths[0], len(str(total)))
    widths[1] = max(widths[1], 19)
    widths[5] = widths[6] = max(widths[5], 6)
    groups = {}
    n = 0
    for (_id, data, np_, op, pr, w, dw, gost, _p, _o, _g) in con.execute(LISTING):
        n += 1
        ws.write_number(n, 0, n)
        ws.write_datetime(n, 1, datetime.datetime.strptime(data, "%Y-%m-%d %H:%M:%S"), date)
        np_, op, pr = np_ or "", op or "", pr or ""
        ws.write_string(n, 2, np_)
        ws.write_string(n, 3, op)
        ws.write_string(n, 4, pr)
        ws.write_number(n, 5, w, two)
        ws.write_number(n, 6, dw, two)
        ws.write_string(n, 7, gost)
        widths[2] = max(widths[2], len(np_))
        widths[3] = max(widths[3], len(op))
        widths[4] = max(widths[4], len(pr))
        widths[7] = max(widths[7], len(gost))
        g = groups.setdefault((pr, gost), [0, 0.0, 0.0, math.inf, -math.inf, 0.0, 0])
        g[0] += 1
        g[1] += w
        g[2] += w * w
        g[3] = min(g[3], w)
        g[4] = max(g[4], w)
        g[5] += dw
        g[6] += dw >= 0.2
    for c, width in enumerate(widths):
        ws.set_column(c, c, min(width + 2, 100))

    st = wb.add_worksheet("Статистика")
    for c, t in enumerate(STATS_TITLES):
        st.write_string(0, c, t, bold)
    for r, ((pr, gost), (count, s, s2, lo, hi, sdw, over)) in enumerate(sorted(groups.items()), start=1):
        mean = s / count
        st.write_string(r, 0, pr)
        st.write_string(r, 1, gost)
        st.write_number(r, 2, count)
        st.write_number(r, 3, mean, four)
        if count > 1:
            st.write_number(r, 4, math.sqrt(max(s2 - count * mean * mean, 0) / (count - 1)), four)
        st.write_number(r, 5, lo, four)
        st.write_number(r, 6, hi, four)
        st.write_number(r, 7, sdw / count, four)
        st.write_number(r, 8, over)
    wb.close()
    con.close()
    return n


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
