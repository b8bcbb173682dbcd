"""Writes test workbooks with other programs' writers and dumps what their readers see.

usage: make_workbooks.py FOLDER
Writes FOLDER/book.xls (xlwt), FOLDER/book.xlsx (openpyxl) and FOLDER/expected.json:
{"xls": {sheet: [[row, col, type, value], ...]}, "xlsx": {...}} with type 1 number, 2 text,
cells as xlrd and openpyxl read them back (dates as spreadsheet serial numbers).
"""
import datetime
import json
import os
import sys

import openpyxl
import xlrd
import xlwt

folder = sys.argv[1]
expected = {"xls": {}, "xlsx": {}, "xls_order": [], "xlsx_order": []}

# XLS: two sheets, numbers, texts, an empty row
book = xlwt.Workbook(encoding="utf-8")
first = book.add_sheet("Points")
for c, name in enumerate(["id", "x", "y", "label"]):
    first.write(0, c, name)
for r in range(1, 4):
    first.write(r, 0, r)
    first.write(r, 1, 1000.5 * r)
    first.write(r, 2, -2.25 / r)
    first.write(r, 3, "pt %d é" % r)
first.write(5, 1, "after an empty row")
second = book.add_sheet("Other sheet")
second.write(0, 0, "only")
second.write(2, 3, 42)
book.save(os.path.join(folder, "book.xls"))

rb = xlrd.open_workbook(os.path.join(folder, "book.xls"))
for sheet in rb.sheets():
    cells = []
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                cells.append([r, c, 1, cell.value])
            elif cell.ctype == xlrd.XL_CELL_TEXT and cell.value != "":
                cells.append([r, c, 2, cell.value])
    expected["xls"][sheet.name] = cells
    expected["xls_order"].append(sheet.name)

# XLSX: several sheets, empty rows, shared and inline strings, dates
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws.append(["name", "value", "when"])
ws.append(["alpha", 1.25, datetime.datetime(2024, 3, 1, 12, 0)])
ws.append([])
ws.append(["gamma", -7, datetime.date(1999, 12, 31)])
ws.cell(row=6, column=5, value="far & <odd>")
ws2 = wb.create_sheet("Second")
ws2["B2"] = "inline"
ws2["C3"] = 3.5
wb.save(os.path.join(folder, "book.xlsx"))

# openpyxl writes shared strings; put one inline string into the second sheet's XML as well
import zipfile
src = os.path.join(folder, "book.xlsx")
tmp = os.path.join(folder, "book2.xlsx")
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "xl/worksheets/sheet2.xml":
            text = data.decode("utf-8")
            start = text.index('<c r="B2"')
            end = text.index("</c>", start) + 4
            text = text[:start] + '<c r="B2" t="inlineStr"><is><t>inline</t></is></c>' + text[end:]
            data = text.encode("utf-8")
        zout.writestr(item, data)
os.replace(tmp, src)

rb = openpyxl.load_workbook(src)
epoch = datetime.datetime(1899, 12, 30)
for sheet in rb.worksheets:
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            v = cell.value
            if v is None:
                continue
            if isinstance(v, datetime.datetime):
                cells.append([cell.row - 1, cell.column - 1, 1, (v - epoch).total_seconds() / 86400.0])
            elif isinstance(v, datetime.date):
                cells.append([cell.row - 1, cell.column - 1, 1, (datetime.datetime(v.year, v.month, v.day) - epoch).days])
            elif isinstance(v, (int, float)):
                cells.append([cell.row - 1, cell.column - 1, 1, float(v)])
            else:
                cells.append([cell.row - 1, cell.column - 1, 2, str(v)])
    expected["xlsx"][sheet.title] = cells
    expected["xlsx_order"].append(sheet.title)

with open(os.path.join(folder, "expected.json"), "w", encoding="utf-8") as f:
    json.dump(expected, f, ensure_ascii=False)
