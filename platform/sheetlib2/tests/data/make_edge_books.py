"""Writes workbooks with the cells that readers get wrong, and what xlrd and openpyxl read from them.

usage: make_edge_books.py FOLDER
FOLDER/lastcell.xlsx: one number in the sheet's last cell (XFD1048576);
FOLDER/booleans.xlsx: TRUE and FALSE in A1 and B1;
FOLDER/formulas.xls: formulas with their computed results (numbers, texts,
  a long text over several records, booleans, errors, an empty text) and
  boolean and error cells, written by xlwt with the results that it leaves
  out put into its FORMULA records and the STRING records after them;
FOLDER/dates.xlsx, FOLDER/dates1904.xlsx: the same dates and times in
  date formats (built-in and own codes with escapes, AM/PM, month names),
  in the 1900 and in the 1904 date system;
FOLDER/dates1904ext.xlsx: dates1904.xlsx with an x14:workbookPr element
  (no date1904 flag) in the workbook's extension list;
FOLDER/expected.json: {"formulas": [[row, col, type, value], ...]} as xlrd
  reads formulas.xls, type 1 number, 2 text, 3 boolean, 4 error (value: the
  error's text).
"""
import datetime
import json
import os
import struct
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
import xlrd
import xlwt
from xlwt import Cell

folder = sys.argv[1]

wb = openpyxl.Workbook()
wb.active["XFD1048576"] = 5
wb.save(os.path.join(folder, "lastcell.xlsx"))

wb = openpyxl.Workbook()
wb.active.append([True, False])
wb.save(os.path.join(folder, "booleans.xlsx"))

# (cell, value, format code); one row of a sheet of dates
DATES = [
    ("A1", datetime.datetime(1947, 1, 8), "mm-dd-yy"),
    ("B1", datetime.datetime(2024, 3, 1, 15, 7, 9), "h:mm:ss AM/PM"),
    ("C1", datetime.datetime(1999, 12, 31), "yyyy\\-mm\\-dd"),
    ("D1", datetime.datetime(2000, 2, 29), "d\\ mmmm yyyy"),
    ("E1", datetime.datetime(2024, 3, 1, 9, 5), "m/d/yy h:mm"),
    ("F1", datetime.datetime(2010, 7, 4), 'dddd", "d mmm'),
    ("G1", datetime.datetime(2024, 3, 1, 0, 5, 30), "mm:ss"),
    ("H1", datetime.datetime(1947, 1, 8), "[$-409]mmm-yy;@"),
]
for name, epoch in (("dates.xlsx", None), ("dates1904.xlsx", CALENDAR_MAC_1904)):
    wb = openpyxl.Workbook()
    if epoch:
        wb.epoch = epoch
    for ref, value, code in DATES:
        wb.active[ref] = value
        wb.active[ref].number_format = code
    wb.save(os.path.join(folder, name))

# The 1904 book again, its workbook part ending as another writer's does: an
# extension of its own namespace repeats the name workbookPr without the flag.
X14_EXTENSION = (
    '<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" '
    'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">'
    '<x14:workbookPr defaultImageDpi="220"/></ext></extLst></workbook>'
)
with zipfile.ZipFile(os.path.join(folder, "dates1904.xlsx")) as source, zipfile.ZipFile(
    os.path.join(folder, "dates1904ext.xlsx"), "w", zipfile.ZIP_DEFLATED
) as target:
    for item in source.infolist():
        data = source.read(item.filename)
        if item.filename == "xl/workbook.xml":
            text = data.decode("utf-8")
            assert text.rstrip().endswith("</workbook>") and "date1904" in text
            data = (text.rstrip()[: -len("</workbook>")] + X14_EXTENSION).encode("utf-8")
        target.writestr(item, data)

ERRORS = {"#NULL!": 0x00, "#DIV/0!": 0x07, "#VALUE!": 0x0F, "#REF!": 0x17, "#NAME?": 0x1D, "#NUM!": 0x24, "#N/A": 0x2A}
LONG = "\u00e9\u4e2d" * 2500 + "end"  # 5003 characters of 16 bits: a STRING record and a CONTINUE record

# (row, col): (formula, cached result); a result is a float, a str, a bool, ("error", text) or "" (empty text)
formulas = {
    (1, 0): ("A1*2", 2.5),
    (1, 1): ('"x"&"y"', "xy"),
    (1, 2): ("1/0", ("error", "#DIV/0!")),
    (1, 3): ("1=1", True),
    (1, 4): ("1=2", False),
    (1, 5): ('""', ""),
    (2, 0): ('REPT("a",1)', LONG),
    (2, 1): ("NA()", ("error", "#N/A")),
    (2, 2): ('"caf\u00e9"', "caf\u00e9"),
    (3, 0): ("A2+1", -1e-300),
}


def record(rec_id, data):
    return struct.pack("<HH", rec_id, len(data)) + data


def string_records(text):
    # compressed (8-bit) when every character fits, else 16 bits; a 16-bit character never splits
    wide = any(ord(ch) > 0xFF for ch in text)
    size = 2 if wide else 1
    encode = (lambda t: t.encode("utf-16-le")) if wide else (lambda t: t.encode("latin-1"))
    first = (8224 - 3) // size
    out = record(0x0207, struct.pack("<HB", len(text), 1 if wide else 0) + encode(text[:first]))
    rest = text[first:]
    while rest:
        part, rest = rest[: (8224 - 1) // size], rest[(8224 - 1) // size:]
        out += record(0x003C, struct.pack("<B", 1 if wide else 0) + encode(part))
    return out


def formula_biff(self):
    result = formulas[(self.rowx, self.colx)][1]
    follow = b""
    if isinstance(result, bool):
        value = struct.pack("<BBBBHH", 1, 0, int(result), 0, 0, 0xFFFF)
    elif isinstance(result, float):
        value = struct.pack("<d", result)
    elif isinstance(result, tuple):
        value = struct.pack("<BBBBHH", 2, 0, ERRORS[result[1]], 0, 0, 0xFFFF)
    elif result == "":
        value = struct.pack("<BBBBHH", 3, 0, 0, 0, 0, 0xFFFF)
    else:
        value = struct.pack("<BBBBHH", 0, 0, 0, 0, 0, 0xFFFF)
        follow = string_records(result)
    rpn = self.frmla.rpn()
    data = struct.pack("<3H", self.rowx, self.colx, self.xf_idx) + value + struct.pack("<HL", 0, 0) + rpn
    return record(0x0006, data) + follow


Cell.FormulaCell.get_biff_data = formula_biff

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Formulas")
sheet.write(0, 0, 1.25)
sheet.write(0, 1, True)
sheet.write(0, 2, False)
sheet.row(0).set_cell_error(3, "#REF!")
for (r, c), (text, _) in formulas.items():
    sheet.write(r, c, xlwt.Formula(text))
sheet.write(4, 0, "after")
book.save(os.path.join(folder, "formulas.xls"))

rb = xlrd.open_workbook(os.path.join(folder, "formulas.xls"))
rs = rb.sheet_by_index(0)
cells = []
for r in range(rs.nrows):
    for c in range(rs.row_len(r)):
        cell = rs.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_NUMBER:
            cells.append([r, c, 1, cell.value])
        elif cell.ctype == xlrd.XL_CELL_TEXT and cell.value != "":
            cells.append([r, c, 2, cell.value])
        elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
            cells.append([r, c, 3, bool(cell.value)])
        elif cell.ctype == xlrd.XL_CELL_ERROR:
            cells.append([r, c, 4, xlrd.error_text_from_code[cell.value]])
with open(os.path.join(folder, "expected.json"), "w", encoding="utf-8") as f:
    json.dump({"formulas": cells}, f, ensure_ascii=False)
