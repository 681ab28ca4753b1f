// Writes the XLSX fixtures of the spreadsheet tests and benchmarks with libxlsxwriter, in a
// process of its own: the library carries its own ZIP code, whose symbols clash with the
// reader's.
//   XlsxFixtureTool main|main-inline|price|rows|rows-shared <path> [row count]
//   (rows: inline strings, as a streaming writer gives them; rows-shared: a shared strings part)
//   XlsxFixtureTool cells <path> [<sheet name>] <ref> <text> [<ref> <text>...]  (sheet name when odd)
//   XlsxFixtureTool repeat <path> <text bytes> <cells>  (one shared text in column A's first cells)
//   XlsxFixtureTool wide <path> [columns]  (a title row and a row of values, 16,384 columns by default)
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void fillMain(lxw_workbook *book, bool withRichText)
{
    lxw_worksheet *ws = workbook_add_worksheet(book, "Données");
    lxw_format *builtinDate = workbook_add_format(book);
    format_set_num_format_index(builtinDate, 14);
    lxw_format *customDate = workbook_add_format(book);
    format_set_num_format(customDate, "yyyy-mm-dd hh:mm");
    lxw_format *time = workbook_add_format(book);
    format_set_num_format_index(time, 20);

    worksheet_write_string(ws, 0, 0, "name", nullptr);
    worksheet_write_number(ws, 0, 1, 42, nullptr);
    worksheet_write_number(ws, 0, 2, 42.5, nullptr);
    worksheet_write_boolean(ws, 0, 3, 1, nullptr);
    worksheet_write_boolean(ws, 0, 4, 0, nullptr);

    lxw_datetime day{2024, 3, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 0, &day, builtinDate);
    lxw_datetime moment{2024, 3, 1, 9, 5, 0};
    worksheet_write_datetime(ws, 1, 1, &moment, customDate);
    lxw_datetime clock{0, 0, 0, 9, 5, 0};
    worksheet_write_datetime(ws, 1, 2, &clock, time);
    worksheet_write_formula_num(ws, 1, 3, "=SUM(B1:C1)", nullptr, 84.5);

    worksheet_write_string(ws, 3, 2, "last, \"quoted\"", nullptr);
    if (withRichText) {
        lxw_format *bold = workbook_add_format(book);
        format_set_bold(bold);
        lxw_rich_string_tuple a{bold, const_cast<char *>("bold ")};
        lxw_rich_string_tuple b{nullptr, const_cast<char *>("plain")};
        lxw_rich_string_tuple *runs[] = {&a, &b, nullptr};
        worksheet_write_rich_string(ws, 3, 4, runs, nullptr);
    }

    lxw_worksheet *second = workbook_add_worksheet(book, "Second");
    worksheet_write_string(second, 0, 0, "x", nullptr);
    worksheet_write_number(second, 2, 2, 7, nullptr);
    workbook_add_worksheet(book, "Empty");
}

void fillPrice(lxw_workbook *book)
{
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    lxw_format *price = workbook_add_format(book);
    format_set_num_format(price, "#,##0.00"); // the first custom format, id 164
    worksheet_write_number(ws, 0, 0, 12.5, price);
}

// A product list: a title row, then article number, name, price, date and a code.
void fillRows(lxw_workbook *book, long count)
{
    lxw_worksheet *ws = workbook_add_worksheet(book, "Products");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format_index(date, 14);
    const char *titles[] = {"Article", "Name", "Price", "Date", "Code"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    char text[64];
    for (long r = 1; r <= count; ++r) {
        worksheet_write_number(ws, lxw_row_t(r), 0, double(100000 + r), nullptr);
        std::snprintf(text, sizeof text, "Product name %ld", r % 5000);
        worksheet_write_string(ws, lxw_row_t(r), 1, text, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 2, double(r % 1000) + 0.25, nullptr);
        lxw_datetime d{2024, 1 + int(r % 12), 1 + int(r % 28), 0, 0, 0};
        worksheet_write_datetime(ws, lxw_row_t(r), 3, &d, date);
        std::snprintf(text, sizeof text, "69%011ld", r);
        worksheet_write_string(ws, lxw_row_t(r), 4, text, nullptr);
    }
}

// Texts at the given references of one sheet, such as "C2" "Tea".
void fillCells(lxw_workbook *book, int argc, char **argv)
{
    int at = 3;
    const char *name = (argc - at) % 2 == 1 ? argv[at++] : nullptr;
    lxw_worksheet *ws = workbook_add_worksheet(book, name);
    for (; at + 1 < argc; at += 2)
        worksheet_write_string(ws, lxw_name_to_row(argv[at]), lxw_name_to_col(argv[at]), argv[at + 1], nullptr);
}

// One long text, shared by the first cells of column A.
void fillRepeat(lxw_workbook *book, long bytes, long cells)
{
    lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
    const std::string text(size_t(bytes), 'A');
    for (long r = 0; r < cells; ++r)
        worksheet_write_string(ws, lxw_row_t(r), 0, text.c_str(), nullptr);
}

// As wide as a sheet goes: a title over a value in every column.
void fillWide(lxw_workbook *book, long columns)
{
    lxw_worksheet *ws = workbook_add_worksheet(book, "Wide");
    char text[64];
    for (long c = 0; c < columns; ++c) {
        std::snprintf(text, sizeof text, "Title %ld", c + 1);
        worksheet_write_string(ws, 0, lxw_col_t(c), text, nullptr);
        std::snprintf(text, sizeof text, "Value %ld", c + 1);
        worksheet_write_string(ws, 1, lxw_col_t(c), text, nullptr);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s main|main-inline|price|rows|rows-shared|cells <path> [count | cells]\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    lxw_workbook_options options{};
    options.constant_memory = (kind == "main-inline" || kind == "rows") ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(argv[2], &options);
    if (!book)
        return 1;
    if (kind == "main" || kind == "main-inline")
        fillMain(book, kind == "main");
    else if (kind == "price")
        fillPrice(book);
    else if (kind == "cells")
        fillCells(book, argc, argv);
    else if (kind == "repeat" && argc > 4)
        fillRepeat(book, std::atol(argv[3]), std::atol(argv[4]));
    else if (kind == "wide")
        fillWide(book, argc > 3 ? std::atol(argv[3]) : 16384);
    else if (kind == "rows" || kind == "rows-shared")
        fillRows(book, argc > 3 ? std::atol(argv[3]) : 1000);
    else
        return 2;
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
