#pragma once

#include "model/ElData.h"

#include <QString>

#include <functional>

// The pictures this program copied into a set's folder that nothing names any more: not the
// stored set, not another stored set, not an open history, canvas or the kept copies.
namespace SetFolderSweep {

using TextVisit = std::function<void(const QString &text)>;
// Something in memory that names pictures: it hands every text it holds to visit.
using Holder = std::function<void(const TextVisit &visit)>;

// Counts a holder in while it lives.
class Holding {
public:
    explicit Holding(Holder holder);
    ~Holding();
    Holding(const Holding &) = delete;
    Holding &operator=(const Holding &) = delete;

private:
    Holder _holder;
};

// Every text of an element's contents, each data page's.
void visitTexts(const ElContent &contents, const TextVisit &visit);

// Removes the set's unnamed pictures; done, when given, runs with how many went. Nothing
// goes when the library cannot say for sure that no stored set names them; a file that
// cannot be removed stays, and is only logged.
void sweep(qint64 setId, std::function<void(int removed)> done = {});

} // namespace SetFolderSweep
