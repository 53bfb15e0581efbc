#!/usr/bin/env python3
"""Writes the test workbook as .xls (xlwt), .xlsx (openpyxl) or .ods (odfpy).

usage: make_sheets.py xls|xlsx|ods OUTFILE [ROWS]

Every kind gets the same two sheets:
  Contacts: Name, EMail, Age, Joined (a date), Member (a flag), Mixed
            (a number and a text), Notes (a long text), and an empty column
            header between Mixed and Notes;
  Second:   one column, one row.
With ROWS, a single sheet "Big" of that many generated rows instead.
"""
import datetime
import sys

CONTACTS = [
    ["Name", "EMail", "Age", "Joined", "Member", "Mixed", None, "Notes"],
    ["Zoë Ärger", "zoe@example.com", 31, datetime.datetime(2001, 2, 3), True, 5, None, "x" * 300],
    ["東京 Tanaka", None, 42.5, datetime.datetime(1999, 12, 31, 13, 45, 10), False, "five", "side", None],
    [None, None, None, None, None, None, None, None],
    ["Empty Eve", "eve@example.org", None, None, None, None, None, "short"],
]
SECOND = [["Only"], ["one"]]


def big(rows):
    yield ["Id", "Name", "EMail", "City", "Joined"]
    for i in range(rows):
        yield [i + 1, "Name %d" % i, "user%d@example.com" % i, "City %d" % (i % 100),
               datetime.datetime(2000, 1, 1) + datetime.timedelta(days=i % 5000)]


def write_xls(path, sheets):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    for name, rows in sheets:
        ws = book.add_sheet(name)
        for r, row in enumerate(rows):
            for c, v in enumerate(row):
                if v is None:
                    continue
                if isinstance(v, datetime.datetime):
                    ws.write(r, c, v, date)
                else:
                    ws.write(r, c, v)
    book.save(path)


def write_xlsx(path, sheets):
    import openpyxl
    book = openpyxl.Workbook(write_only=True)
    for name, rows in sheets:
        ws = book.create_sheet(name)
        for row in rows:
            ws.append(row)
    book.save(path)


def write_ods(path, sheets):
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    doc = OpenDocumentSpreadsheet()
    for name, rows in sheets:
        t = Table(name=name)
        for row in rows:
            tr = TableRow()
            for v in row:
                if v is None:
                    tc = TableCell()
                elif isinstance(v, bool):
                    tc = TableCell(valuetype="boolean", booleanvalue="true" if v else "false")
                    tc.addElement(P(text="TRUE" if v else "FALSE"))
                elif isinstance(v, (int, float)):
                    tc = TableCell(valuetype="float", value=v)
                    tc.addElement(P(text=str(v)))
                elif isinstance(v, datetime.datetime):
                    tc = TableCell(valuetype="date", datevalue=v.strftime("%Y-%m-%dT%H:%M:%S"))
                    tc.addElement(P(text=str(v)))
                else:
                    tc = TableCell(valuetype="string")
                    tc.addElement(P(text=v))
                tr.addElement(tc)
            t.addElement(tr)
        doc.spreadsheet.addElement(t)
    doc.save(path)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 3:
        sheets = [("Big", big(int(sys.argv[3])))]
    else:
        sheets = [("Contacts", CONTACTS), ("Second", SECOND)]
    {"xls": write_xls, "xlsx": write_xlsx, "ods": write_ods}[kind](path, sheets)


if __name__ == "__main__":
    main()
