#!/usr/bin/python3
"""openpyxl as the independent reader (and writer) of the spreadsheet tests.

  openpyxl_cells.py write PATH   writes the openpyxl workbook of the tests
  openpyxl_cells.py read PATH    prints the texts a workbook's cells should read as, from what
                                 openpyxl reads (data_only=True), as {"sheets": [{"name",
                                 "rows": [{"rowCells": [text or null]}]}]}

The texts follow the reader's rules: a whole number as its digits; a real number as the
shortest digits that read back as it (Python's repr), in plain digits from 1e-6 up to 1e16
("0.000001", "42.0") and with an unpadded exponent beyond ("1e-7", "1.5e+20"); a date as
2024-03-01T09:05:00.000, a time of day as 09:05:00, elapsed time as 30:15:00; a formula whose result the file does
not hold as its text.
"""
import datetime
import decimal
import json
import math
import re
import sys

import openpyxl


def real_text(v):
    if v == 0:
        return "-0.0" if math.copysign(1, v) < 0 else "0.0"
    sign = "-" if v < 0 else ""
    t = decimal.Decimal(repr(abs(v))).normalize().as_tuple()
    digits = "".join(map(str, t.digits))
    first = len(digits) - 1 + t.exponent  # the power of ten of the first digit
    if first < -6 or first >= 16:
        mantissa = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        return f"{sign}{mantissa}e{'+' if first > 0 else ''}{first}"
    if first < 0:
        return f"{sign}0.{'0' * (-first - 1)}{digits}"
    whole = digits[: first + 1].ljust(first + 1, "0")
    return f"{sign}{whole}.{digits[first + 1:] or '0'}"


def clock(seconds):
    seconds = round(seconds) % 86400
    return f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def elapsed(seconds, code):
    """Elapsed time as a spreadsheet shows it: every whole hour counted, the sign in front."""
    shown = re.match(r"\[(h+)\]:mm(:ss)?", code.lower())
    if not shown:
        return clock(seconds)
    whole = round(abs(seconds))
    sign = "-" if seconds < 0 and whole else ""
    result = f"{sign}{whole // 3600:0{len(shown.group(1))}d}:{whole // 60 % 60:02d}"
    return result + (f":{whole % 60:02d}" if shown.group(2) else "")


def text(value, formula, code="General"):
    if value is None:
        # openpyxl reads no result: the reader shows the formula that has none.
        return formula[1:] if isinstance(formula, str) and formula.startswith("=") else None
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return real_text(value)
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%dT%H:%M:%S") + f".{value.microsecond // 1000:03d}"
    if isinstance(value, datetime.time):
        return clock(value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6)
    if isinstance(value, datetime.timedelta):
        return elapsed(value.total_seconds(), code)
    return str(value)


def read(path):
    values = openpyxl.load_workbook(path, data_only=True)
    formulas = openpyxl.load_workbook(path, data_only=False)
    sheets = []
    for name in values.sheetnames:
        ws, wf = values[name], formulas[name]
        rows = []
        for r in range(1, ws.max_row + 1):
            rows.append({"rowCells": [text(ws.cell(r, c).value, wf.cell(r, c).value, ws.cell(r, c).number_format)
                                      for c in range(1, ws.max_column + 1)]})
        sheets.append({"name": name, "rows": rows})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


def write(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Values"
    # Numbers of every size, as openpyxl stores them (Python's repr: "1e-07", "1.23456789012346e+19").
    ws.append([1e-9, -1.5e-8, 1e-7, 2.5e-7, 1e-6, 0.1 + 0.2, 1 / 3, 42.0, 1e15, 1e16,
               1.23456789012346e17, 6.912345678901199e17, 1e19, 1.23456789012346e19, 1e20,
               -9.87654321e20, 123456789012345678, True, "text"])
    # Dates and times in custom formats, and numbers whose formats hold date letters in
    # quotes or brackets.
    dated = [
        (datetime.datetime(2025, 1, 2, 13, 45), "yyyy-mm-dd h:mm:ss"),
        (datetime.date(2024, 3, 1), "dd/mm/yy"),
        (datetime.datetime(2024, 3, 1), "mmm-yy"),
        (datetime.datetime(2024, 3, 1, 9, 5), "[$-409]mmmm d, yyyy h:mm;@"),
        (datetime.time(13, 45), "hh:mm"),
        (datetime.time(18, 30), "h:mm AM/PM"),
        (datetime.timedelta(hours=30, minutes=15), "[h]:mm:ss"),
        (datetime.time(0, 12, 34), "mm:ss"),
        (12.5, '0.0" days"'),
        (12.5, "[Red]0.00"),
        (0.125, "0.0%"),
        (1234.5, "#,##0.00_);[Red](#,##0.00)"),
        (45352.25, "General"),
    ]
    for col, (value, code) in enumerate(dated, start=1):
        cell = ws.cell(2, col, value)
        cell.number_format = code
    # Formulas openpyxl stores without a result.
    ws.append(["=A1*2", "=SUM(A1:B1)", "plain"])
    wb.save(path)


if __name__ == "__main__":
    {"read": read, "write": write}[sys.argv[1]](sys.argv[2])
