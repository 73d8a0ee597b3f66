// The generator's unit of output: a named set of constant tables written into one C++ source file,
// with the index laws by which the stages read their tables.
#pragma once

#include "tools/tablegen/CurveShapes.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel::tablegen
{

/** One table: its qualified C++ name as declared in the set's header, and its values. */
struct Table
{
    std::string name;
    std::vector<double> values;
};

/** The tables of one source file and the header that declares them. */
struct TableSet
{
    std::string header;
    std::vector<Table> tables;
};

/** count entries; the first usedEntries hold f(x) at x = (i - offset) / scale, the rest 0 (tables
    whose reader never weights their trailing entries). x is formed so that entries at the same
    distance either side of offset see exactly opposite positions. */
std::vector<double> linearGridTable (unsigned count, unsigned usedEntries, double scale, double offset,
                                     const std::function<double (double)>& f);

/** count entries of a response in dB at i x hzPerEntry Hz: a monotone cubic in log frequency through
    the anchors (ascending Hz, dB), holding the first anchor's value below it (so entry 0 is finite)
    and the last one's above. */
std::vector<double> logFrequencyTable (unsigned count, double hzPerEntry, const std::vector<double>& anchorHz,
                                       const std::vector<double>& anchorDb);

/** As logFrequencyTable, and at each frequency of pinHz (anchors inside the table, not on an entry)
    the two entries either side lie on the curve's tangent there instead, so that a linear read at
    exactly that frequency returns the anchor's value. A turning point pins both entries to it. */
std::vector<double> pinnedLogFrequencyTable (unsigned count, double hzPerEntry, const std::vector<double>& anchorHz,
                                             const std::vector<double>& anchorDb, const std::vector<double>& pinHz);

/** Writes the set as C++ source: a first line that names the generator and the set, the header's
    include, then one definition per table with every value in the shortest text that reads back
    to the same double. */
void writeTableSet (const TableSet& set, std::string_view setName, std::ostream& out);

/** A set the generator can write, by name. */
struct TableSetEntry
{
    std::string_view name;
    TableSet (*build)();
};

/** The set of that name, or null. */
const TableSetEntry* findTableSet (std::string_view name) noexcept;

/** The tube stage's 23 tables. */
TableSet tubeTables();

/** The tape stage's 11 tables. */
TableSet tapeTables();

} // namespace quandrel::tablegen
