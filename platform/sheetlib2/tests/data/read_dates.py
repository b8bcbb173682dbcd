"""Prints what python's readers see of a workbook's first row: the date system and each cell's value and format code.

usage: read_dates.py FILE (.xls through xlrd, .xlsx through openpyxl)
Prints JSON {"date1904": bool, "cells": [[column, value, code], ...]}; a
value in a date format is given as an ISO date and time.
"""
import datetime
import json
import sys

path = sys.argv[1]
out = {"cells": []}
if path.endswith(".xls"):
    import xlrd

    book = xlrd.open_workbook(path, formatting_info=True)
    out["date1904"] = book.datemode == 1
    sheet = book.sheet_by_index(0)
    for c in range(sheet.row_len(0)):
        cell = sheet.cell(0, c)
        code = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
        value = cell.value
        if cell.ctype == xlrd.XL_CELL_DATE:
            value = xlrd.xldate.xldate_as_datetime(value, book.datemode).isoformat()
        out["cells"].append([c, value, code])
else:
    import openpyxl

    book = openpyxl.load_workbook(path)
    out["date1904"] = book.epoch == openpyxl.utils.datetime.CALENDAR_MAC_1904
    for cell in next(book.active.iter_rows(min_row=1, max_row=1)):
        value = cell.value
        if isinstance(value, datetime.datetime):
            value = value.isoformat()
        out["cells"].append([cell.column - 1, value, cell.number_format])
json.dump(out, sys.stdout, ensure_ascii=False)
