#!/usr/bin/env python3
"""Writes the test workbook as .xls (xlwt), .xlsx (openpyxl) or .ods (odfpy).

usage: make_sheets.py xls|xlsx|ods|xlsx-raw|ods-raw|ods-bomb OUTFILE [ROWS]

Every kind gets the same two sheets:
  Contacts: Name, EMail, Age, Joined (a date), Member (a flag), Mixed
            (a number and a text), Notes (a long text), and an empty column
            header between Mixed and Notes;
  Second:   one column, one row.
With ROWS, a single sheet "Big" of that many generated rows instead.

xlsx-raw and ods-raw write the XML by hand, for what the libraries above do
not write: inline strings, a custom date format, the 1904 date system, error
cells, cells without references, rich text, repeated cells and rows, times,
runs of spaces and comments. One sheet "Raw": see raw_xlsx() and raw_ods().
ods-bomb is a tiny file whose one repeated cell stands for 17 billion.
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


def raw_xlsx(path):
    import zipfile
    sheet = """<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="inlineStr"><is><t>Text</t></is></c><c r="B1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c><c r="D1" t="str"><v>Flag</v></c></row>
<row r="2"><c r="A2" t="inlineStr"><is><r><t>Gr</t></r><r><t xml:space="preserve">\u00fc\u00dfe </t></r></is></c><c r="B2" s="1"><v>0</v></c><c r="C2" t="e"><v>#DIV/0!</v></c><c r="D2" t="b"><v>1</v></c></row>
<row><c t="inlineStr"><is><t>No refs</t></is></c><c s="1"><v>366.5</v></c><c><v>2.5</v></c><c t="b"><v>0</v></c></row>
</sheetData></worksheet>"""
    shared = """<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">
<si><t>Day</t><rPh sb="0" eb="1"><t>ignored</t></rPh></si><si><t>Value</t></si></sst>"""
    styles = """<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy\ hh:mm"/></numFmts>
<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>"""
    workbook = """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr date1904="1"/><sheets><sheet name="Raw" sheetId="1" r:id="rId7"/></sheets></workbook>"""
    rels = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/sheets/raw.xml"/></Relationships>"""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        z.writestr("xl/sharedStrings.xml", shared)
        z.writestr("xl/styles.xml", styles)
        z.writestr("xl/sheets/raw.xml", sheet)


def raw_ods(path, bomb=False):
    import zipfile
    if bomb:
        # One cell that stands for every cell of the largest sheet.
        content = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">
<office:body><office:spreadsheet><table:table table:name="Bomb">
<table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384" office:value-type="float" office:value="1"/></table:table-row>
</table:table></office:spreadsheet></office:body></office:document-content>"""
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("content.xml", content)
        return
    content = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">
<office:body><office:spreadsheet><table:table table:name="Raw">
<table:table-row><table:table-cell office:value-type="string"><text:p>Text</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Time</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Rate</text:p></table:table-cell></table:table-row>
<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="string"><office:annotation><text:p>a comment</text:p></office:annotation><text:p>a<text:s text:c="3"/>b<text:tab/>c</text:p><text:p>second <text:span>line</text:span></text:p></table:table-cell>
<table:table-cell office:value-type="time" office:time-value="PT13H45M10S"/>
<table:table-cell office:value-type="percentage" office:value="0.25"/></table:table-row>
<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="2"/><table:table-cell office:value-type="float" office:value="9"/></table:table-row>
</table:table></office:spreadsheet></office:body></office:document-content>"""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", content)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind in ("xlsx-raw", "ods-raw", "ods-bomb"):
        if kind == "xlsx-raw":
            raw_xlsx(path)
        else:
            raw_ods(path, kind == "ods-bomb")
        return
    if len(sys.argv) > 3:
        sheets = [("Big", big(int(sys.argv[3])))]
    else:
        sheets = [("Contacts", CONTACTS), ("Second", SECOND)]
    {"xls": write_xls, "xlsx": write_xlsx, "ods": write_ods}[kind](path, sheets)


if __name__ == "__main__":
    main()
