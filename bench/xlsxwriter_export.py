#!/usr/bin/env python3
"""The reference for the export benchmark: the same workbook as
"ulma-db export DB OUT.xlsx" written with the Python XlsxWriter module, from
the same rows read with the same statement (sheet "Архив": titles in bold,
running number, date-time cell, texts, W and dW with two decimals, widths
fitted to the texts, then the verdict of the test's record and its reasons;
sheet "Статистика": per product and method the count, mean, sample standard
deviation, minimum and maximum of W, mean dW and the results at dW >= 0.2;
sheet "Данные измерений": one row per bottle of each result with a record,
read from its JSON document), in XlsxWriter's constant-memory mode.

usage: xlsxwriter_export.py DB OUT.xlsx
"""
import datetime
import json
import math
import sqlite3
import sys

import xlsxwriter

LISTING = (
    "select a.id, a.Data, a.Np, o.Op_name, p.Pr_name, a.Vlaznost, a.dW,"
    " coalesce(g.namegost, 'Ошибка'), a.Product, a.Operator, a.Gost,"
    " coalesce(z.usloviya, -1), z.prichina, z.doc"
    " from Analizy a left join operator o on o.Op_code = a.Operator"
    " left join product p on p.Pr_code = a.Product"
    " left join gost g on g.idgost = a.Gost left join zapis z on z.analiz = a.id"
    " order by a.Data desc, a.id desc")
TITLES = ["№", "Дата", "№ пробы", "Оператор", "Продукт", "W", " ∆W", "ГОСТ", "Условия", "Причина"]
STATES = {0: "нарушены", 1: "соблюдены", 2: "не проверены"}
DATA_TITLES = ["№ пробы", "Дата", "Метод", "Бюкса", "Номер бюксы", "Вес бюксы, г", "Вес бюксы: ввод",
               "С навеской до сушки, г", "До сушки: ввод", "С навеской после сушки, г", "После сушки: ввод",
               "Этап", "Начало этапа", "Конец этапа", "Ячейка", "Камера", "Мин. t камеры, °C",
               "Макс. t камеры, °C", "Средняя t камеры, °C", "W1, %", "W2, %", "Условия"]
STAGES = {2: "подсушка", 6: "сушка"}
CHAMBERS = {1: "верхняя", 2: "нижняя"}


def origin(mark):
    src = mark.get("src")
    if src == "typed":
        return "вручную"
    if src == "balance":
        return "весы " + mark["balance"] if mark.get("balance") else "весы"
    return ""


def stamp(text):
    if not text:
        return None
    t = datetime.datetime.fromisoformat(text)
    return t.astimezone().replace(tzinfo=None) if t.tzinfo else t


def temperatures(stage):
    """Min, max and the time-weighted mean of the stage's readings, or None."""
    r = stage.get("readings") or []
    secs, temps = r[0::2], r[1::2]
    if not temps:
        return None
    start, end = stamp(stage.get("start")), stamp(stage.get("end"))
    last = max(int((end - start).total_seconds()), secs[-1]) if start and end else secs[-1]
    total = weighted = 0
    for i, (s, t) in enumerate(zip(secs, temps)):
        held = max(0, (secs[i + 1] if i + 1 < len(secs) else last) - s)
        weighted += t * held
        total += held
    return min(temps), max(temps), weighted / total if total else temps[0]


def measurements(ds, row, doc, np_, when, gost, verdict, date, four, two):
    d = json.loads(doc)
    method = d.get("method", {}).get("name") or gost
    stages = {}
    for s in d.get("stages", []):
        stages.setdefault(s["status"], s)
    for b in d["bottles"]:
        row += 1
        ds.write_string(row, 0, np_)
        ds.write_datetime(row, 1, when, date)
        ds.write_string(row, 2, method)
        ds.write_number(row, 3, b["no"])
        ds.write_string(row, 4, b["number"])
        for c, key in ((5, "empty"), (7, "before"), (9, "after")):
            if b[key]["g"]:
                ds.write_number(row, c, b[key]["g"], four)
            ds.write_string(row, c + 1, origin(b[key]))
        ds.write_string(row, 11, STAGES.get(b["stage"], ""))
        s = stages.get(b["stage"])
        if s:
            for c, key in ((12, "start"), (13, "end")):
                t = stamp(s.get(key))
                if t:
                    ds.write_datetime(row, c, t, date)
            if s["cell"]:
                ds.write_number(row, 14, s["cell"])
            ds.write_string(row, 15, CHAMBERS.get(s["chamber"], ""))
            t = temperatures(s)
            if t:
                for c, v in enumerate(t, start=16):
                    ds.write_number(row, c, v, two)
        ds.write_number(row, 19, d["W1"])
        ds.write_number(row, 20, d["W2"])
        ds.write_string(row, 21, STATES.get(verdict, ""))
    return row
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
    wrap = wb.add_format({"text_wrap": True, "valign": "top"})
    st = wb.add_worksheet("Статистика")
    ds = wb.add_worksheet("Данные измерений")
    for c, t in enumerate(DATA_TITLES):
        ds.write_string(0, c, t, bold)
    data_row = 0
    widths = [0.0] * 10
    for c, t in enumerate(TITLES):
        ws.write_string(0, c, t, bold)
        widths[c] = max(widths[c], len(t))
    widths[0] = max(widths[0], len(str(total)))
    widths[1] = max(widths[1], 19)
    widths[5] = widths[6] = max(widths[5], 6)
    groups = {}
    n = 0
    for (_id, data, np_, op, pr, w, dw, gost, _p, _o, _g, verdict, reasons, doc) in con.execute(LISTING):
        n += 1
        ws.write_number(n, 0, n)
        when = datetime.datetime.strptime(data, "%Y-%m-%d %H:%M:%S")
        ws.write_datetime(n, 1, when, date)
        np_, op, pr = np_ or "", op or "", pr or ""
        ws.write_string(n, 2, np_)
        ws.write_string(n, 3, op)
        ws.write_string(n, 4, pr)
        ws.write_number(n, 5, w, two)
        ws.write_number(n, 6, dw, two)
        ws.write_string(n, 7, gost)
        if verdict >= 0:
            ws.write_string(n, 8, STATES.get(verdict, ""))
        if reasons is not None:
            ws.write_string(n, 9, reasons, wrap)
            widths[9] = max(widths[9], len(reasons))
        if doc is not None and verdict >= 0:
            data_row = measurements(ds, data_row, doc, np_ or "", when, gost, verdict, date, four, two)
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
