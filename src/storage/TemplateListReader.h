#pragma once

#include "model/Result.h"
#include "model/Template.h"

#include <istream>
#include <vector>

// Reads the JSON text of a list of templates as it arrives, without its values ever standing
// whole in memory: each content of an element is read as soon as it is whole, and the pages of
// a column of plain typed texts (a bound sheet's) are kept in their compact form. What it
// yields, and what it refuses, is what parsing the whole text and reading the list gives.
class TemplateListReader {
public:
    // A list of templates.
    static Result<std::vector<Template>> read(std::istream &text);
    // A template file's text ({"templates": [...]}); file names it in the errors.
    static Result<std::vector<Template>> readFile(std::istream &text, const QString &file);
};
