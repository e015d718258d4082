#!/usr/bin/python3
# Writes the .xls workbooks the spreadsheet reader tests read back
# (Debian's python3-xlwt). Run from this folder: /usr/bin/python3 make_xls.py
import datetime
import xlwt

date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
datetime_ = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
time_ = xlwt.easyxf(num_format_str="hh:mm:ss")

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("客户")
# Header: an empty cell and one of spaces in between.
for column, text in enumerate(["姓名", "手机", "", "  ", "等级", "金额", "生日", "登记时间", "时刻", "备注"]):
    if text:
        sheet.write(0, column, text)
sheet.write(1, 0, "张三")
sheet.write(1, 1, 13800138000)
sheet.write(1, 4, 3)
sheet.write(1, 5, 2.5)
sheet.write(1, 6, datetime.date(1980, 2, 29), date)
sheet.write(1, 7, datetime.datetime(2024, 3, 1, 8, 30, 5), datetime_)
sheet.write(1, 8, datetime.time(13, 45, 0), time_)
sheet.write(1, 9, "O'Neil, \"引号\"")
sheet.write(2, 0, "李四")
sheet.write(2, 1, "013800138000")
sheet.write(2, 4, -7)
sheet.write(2, 5, 0.1)
sheet.write(2, 6, datetime.datetime(2001, 12, 31, 0, 0, 0), datetime_)
sheet.write(2, 7, 1234567.125)
# Row 3 stays empty; row 4 holds one cell.
sheet.write(4, 0, "王五")
book.add_sheet("第二页").write(0, 0, "不读")
book.save("golden.xls")
