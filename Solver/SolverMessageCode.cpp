// Both tables are sorted by code so a lookup is a binary search; texts are part of the user-facing
// message file, so every character (trailing blanks, quote marks) matters.
#include "Solver/SolverMessageCode.h"

#include <algorithm>
#include <iterator>

namespace ORVELKASTOSolver {
namespace {

// Turns a numeric code and its accompanying data into one English message on a stream. Both public
// functions pass their own table to a shared template, which finds the row by code and lets the
// row's form decide where the data goes. A code without a row is still reported, with its number
// and its data. The tables are compile-time constants, and a compile-time check guards the order
// that the search depends on, so no setup is needed before a call. No line end is added after the
// message; that is left to the caller.
enum class Form {
  plain,       // text, then " - data" when there is data
  dataInside,  // first part, data, second part
  dataAfter,   // text directly followed by the data
};

// One table row. The strings are literals, so the pointers stay valid for the whole program and a
// row owns nothing.
struct CodeText {
  // The search key. It must be unique within its own table, but the two tables may share a number:
  // 201 is an internal error in one and the solution time in the other.
  int code;
  // Written for every form, so it must never be null; a row without wording, such as code 0, uses
  // an empty string.
  const char* first;
  // Written only for dataInside. The other forms ignore it, so text placed here in a plain or
  // dataAfter row would never appear.
  const char* second;
  // Has to match the wording: a row whose sentence continues after the data needs dataInside,
  // while one ending in a colon and a blank takes dataAfter, which adds no separator of its own.
  Form form;
};

// A new row goes at the place its code dictates, not at the end, or the build stops at the check
// below. Code 0 has a row with empty text, so with no data it prints nothing, and with data it
// prints only the separator and the data, instead of counting as unknown. The text of 1498 holds a
// line break, so one message can span two output lines.
constexpr CodeText kErrorTexts[] = {
    {0, "", "", Form::plain},
    {1, "Internal solver error", "", Form::plain},
    {2, "Load not defined", "", Form::plain},
    {3, "Unacceptable combination of boundary condition and element type", "", Form::plain},
    {4, "Degenerate element", "", Form::plain},
    {5, "Internal Error # 5", "", Form::plain},
    {6, "Element material is not defined", "", Form::plain},
    {7, "Material property set is not defined", "", Form::plain},
    {8, "The load is inconsistent with the boundary conditions", "", Form::plain},
    {9, "Coordinate system is referenced but not defined", "", Form::plain},
    {10, "Not enough constraints and not balanced load", "", Form::plain},
    {11, "Error opening the mesh file", "", Form::plain},
    {12, "Error opening the debug output file", "", Form::plain},
    {13, "Error processing the mesh", "", Form::plain},
    {14, "There are no new DOFs for the current p-cycle", "", Form::plain},
    {15, "Not enough memory to continue operation", "", Form::plain},
    {16, "Improper constraints, material or mesh", "", Form::plain},
    {17, "Not enough constraints", "", Form::plain},
    {18, "Internal Error # ps_1", "", Form::plain},
    {19, "Internal Error # ps_2", "", Form::plain},
    {20, "Internal Error # ps_3", "", Form::plain},
    {21, "Error opening the tetrahedra data file", "", Form::plain},
    {22, "Error opening the result file", "", Form::plain},
    {23, "Unable to create a temporary file", "", Form::plain},
    {24, "Error while closing a temporary file", "", Form::plain},
    {25, "Error while reading from a temporary file", "", Form::plain},
    {26, "Error while writing to a temporary file", "", Form::plain},
    {27, "Simulation canceled", "", Form::plain},
    {28, "Bad modeling parameter - some faces have disappeared!", "", Form::plain},
    {29, "Error executing the solver.", "", Form::plain},
    {30, "Internal Error # 30", "", Form::plain},
    {31, "Internal Error: Can not use the same file for the input and the output", "", Form::plain},
    {32, "Internal Error: Can not open the thermal load file.", "", Form::plain},
    {33, "Error reading the thermal load file.", "", Form::plain},
    {34, "Add-in format is not supported.", "", Form::plain},
    {35, "Internal solver error. Can not process the contacts.", "", Form::plain},
    {36, "Some rigid body modes remain after application of constraints", "", Form::plain},
    {37, "Load is directed along a rigid body mode", "", Form::plain},
    {38, "Can not open the pre-stress file", "", Form::plain},
    {39, "Error reading the pre-stress file", "", Form::plain},
    {40, "Improper preloading", "", Form::plain},
    {41,
     "Mesh at the contacts is too coarse. It is recommended to use local mesh control in the areas of high "
     "stress concentration.",
     "", Form::plain},
    {42, "The assembly breaks up into disjointed pieces", "", Form::plain},
    {43, "Nonlinear iterations diverge", "", Form::plain},
    {44, "Internal Error: Data import failed", "", Form::plain},
    {45, "Error processing the contacts", "", Form::plain},
    {100, "Internal Error # 100", "", Form::plain},
    {101, "Internal Error # 101", "", Form::plain},
    {201, "Internal Error # 201", "", Form::plain},
    {202, "Internal Error # 202", "", Form::plain},
    {204, "Internal Error # 204", "", Form::plain},
    {206, "Internal Error # 206", "", Form::plain},
    {208, "Internal Error # 208", "", Form::plain},
    {210, "Internal Error # 210", "", Form::plain},
    {212, "Internal Error # 212", "", Form::plain},
    {216, "Internal Error # 216", "", Form::plain},
    {301, "Internal Error # 301", "", Form::plain},
    {555, "Internal Error # 555", "", Form::plain},
    {600, "Internal Error: SAT translation failed", "", Form::plain},
    {601, "Internal Error: Regularization failed", "", Form::plain},
    {602, "Unknown error in geometry builder", "", Form::plain},
    {612, "Currently import of surface models is not supported", "", Form::plain},
    {613, "Geometry translation failed. Solid body breaks into multiple bodies or into disconnected surfaces",
     "", Form::plain},
    {614, "Geometry processing failed. Solid body could not be mapped back to any simulation entity", "",
     Form::plain},
    {615, "Body '", "' cannot be processed.", Form::dataInside},
    {701, "Simulation canceled", "", Form::plain},
    {702, "Mesh failed: The mesher reported an unknown error", "", Form::plain},
    {703,
     "Mesh failed: The mesher failed to allocate enough memory to compute the mesh. Try reducing the mesh "
     "size.",
     "", Form::plain},
    {704, "Mesh failed: Vertex failure", "", Form::plain},
    {705, "Mesh failed: Edge failure", "", Form::plain},
    {706, "Mesh failed: Face failure", "", Form::plain},
    {707, "Mesh failed: Body failure", "", Form::plain},
    {708, "Mesh failed: Curvature failure", "", Form::plain},
    {709,
     "Mesh failed: The mesher encountered a self-intersection. Try repairing the model using Inspect > "
     "Interference in the Design environment.",
     "", Form::plain},
    {710,
     "Mesh failed: The mesher encountered a corrupted entity. Try repairing the model using Inspect > "
     "Validate in the Design environment with the 'Document Settings' > 'Do not capture Design History' "
     "option disabled.",
     "", Form::plain},
    {711,
     "Mesh failed: The mesher exceeded an internal limit for nodes in a single body. Try reducing the mesh "
     "size.",
     "", Form::plain},
    {712,
     "Mesh failed: The mesher exceeded an internal limit for nodes in a model. Try reducing the mesh size.",
     "", Form::plain},
    {713,
     "Mesh failed: The mesher exceeded an internal limit for elements in a model. Try reducing the mesh "
     "size.",
     "", Form::plain},
    {1497, "Error processing the geometry. The model contains no solid body.", "", Form::plain},
    {1498,
     "One or more configurations result in a different number of bodies than the base configuration.\nThese "
     "configurations will not be solved.",
     "", Form::plain},
    {1499, "Failed to generate configuration", "", Form::plain},
    {2501, "Warning: Local mesh control '", "' specifies a very small element size.", Form::dataInside},
    {2502,
     "Certain parts of the model are extremely thin, which can lead to long meshing/solution times and "
     "numerical instabilities in the results. Please use careful judgment when interpreting the results.",
     "", Form::plain},
    {2503, "Body '", "' is thin.", Form::dataInside},
    {2504, "Body '", "' uses voxel mesh. Adaptive mesh refinements are not supported for this body.",
     Form::dataInside},
    {4500, "Computing contacts...", "", Form::plain},
    {4501, "Computing geometry...", "", Form::plain},
    {4502, "Computing mesh...", "", Form::plain},
    {4503, "Computing results...", "", Form::plain},
    {4504, "Adaptive Refinement Setup...", "", Form::plain},
    {4505, "Adaptive Refinement...", "", Form::plain},
    {6001, "Compute automatic contacts before proceeding.", "", Form::plain},
    {6002, "Compute mesh before proceeding.", "", Form::plain},
    {6003, "Repair mesh failures before proceeding.", "", Form::plain},
    {6004, "Update mesh before proceeding.", "", Form::plain},
    {6005,
     "Can not run. Some materials are not defined correctly. Please assign a valid study material using "
     "Study Materials command.",
     "", Form::plain},
    {6006, "Invalid load: ", "", Form::dataAfter},
    {6007, "Invalid constraint: ", "", Form::dataAfter},
    {6010, "The Target Mass %% could not be attained. ", "", Form::dataAfter},
    {6011, "Warning: There are no contacts attached to body(s): ", "", Form::dataAfter},
    {6012,
     "One or more parameters in the Parametric Table have dependent objects which are not allowed in the "
     "Table, and must be removed: ",
     "", Form::dataAfter},
    {6013, "Invalid shell definition (unconnected lumps/gaps): ", "", Form::dataAfter},
    {6014, "Invalid shell: ", "", Form::dataAfter},
    {6018, "No load defined.", "", Form::plain},
    {6019, "No constraint defined.", "", Form::plain},
    {6020, "All loads are acting on entities which have fixed constraints applied on them", "", Form::plain},
};

// The same ordering rule applies here, independently of the error table. Values arrive as
// ready-made text, and units belong to the row: data "12.5" with code 201 gives "Solution time:
// 12.5s".
constexpr CodeText kInfoTexts[] = {
    {201, "Solution time: ", "s", Form::dataInside},
    {202, "Computed ", " frequency modes", Form::dataInside},
    {203, "Soft spring was added", "", Form::plain},
    {204, "Model separates into ", " independent groups of bodies", Form::dataInside},
    {205, "Mesh at contact ", " is too coarse", Form::dataInside},
    {206, "Contact ", ": direction of the non-bonded edge-to-edge contact can not be determined",
     Form::dataInside},
    {207,
     "The deformation is large compared to the model size. Please verify that load and constraint settings "
     "are "
     "appropriately scaled.",
     "", Form::plain},
    {208, "Number of equations solved: ", "", Form::dataAfter},
    {209, "Computed ", " buckling modes", Form::dataInside},
};

// Taking the array by reference keeps its length as N; a plain pointer parameter would lose it.
// Being constexpr lets the check run during compilation.
template <std::size_t N>
constexpr bool sortedByCode(const CodeText (&table)[N]) {
  // Starts at 1 because each step looks back at the previous row; a table with a single row passes
  // without a comparison.
  for (std::size_t i = 1; i < N; ++i) {
    // Equality is refused as well as descending order. The codes 45, 100 pass, but 45, 45 fail,
    // since a search would only ever reach the first of two equal rows.
    if (table[i - 1].code >= table[i].code) return false;
  }
  return true;
}
// Stops the build when a row is misplaced. Without it, the binary search could miss an existing
// code and report it as unknown.
static_assert(sortedByCode(kErrorTexts) && sortedByCode(kInfoTexts), "lookups need ascending codes");

// Used for plain rows and for unknown codes. Empty data writes nothing, so the message does not
// end in a dangling dash.
void writeSuffix(std::ostream& out, const std::string& data) {
  if (!data.empty()) out << " - " << data;
}

// Instantiated once per table length, so both tables share the same lookup and formatting rules. A
// change here affects error and information messages alike.
template <std::size_t N>
std::ostream& printFromTable(std::ostream& out, const CodeText (&table)[N],
                             const SolverMessageCode& message) {
  const auto* end = std::end(table);
  // Gives the first row whose code is not less than the wanted one, which need not be a match. In
  // the error table, 203 lands on the row for 204, and 7000 lands on the end.
  const auto* found = std::lower_bound(std::begin(table), end, message.code,
                                       [](const CodeText& entry, int code) { return entry.code < code; });
  // The end test must come first, because the end pointer must not be dereferenced. The second
  // test rejects a neighbouring row, such as 204 when 203 was asked for.
  if (found == end || found->code != message.code) {
    // The number and data are kept so that a code newer than the table can still be identified:
    // code 203 with data "abc" gives "Unknown message 203 - abc".
    out << "Unknown message " << message.code;
    writeSuffix(out, message.data);
    return out;
  }
  // There is no default branch, so a new form needs its own case here; without one, its rows would
  // print nothing.
  switch (found->form) {
    case Form::plain:
      out << found->first;
      writeSuffix(out, message.data);
      break;
    case Form::dataInside:
      // Empty data still prints both parts: code 615 then reads "Body '' cannot be processed."
      // With data "10", information code 202 gives "Computed 10 frequency modes".
      out << found->first << message.data << found->second;
      break;
    case Form::dataAfter:
      // The blank before the data comes from the row's own text, so trimming "Invalid load: "
      // would run the two together.
      out << found->first << message.data;
      break;
  }
  return out;
}

}  // namespace

// Warnings and stage announcements are looked up here too, and the text carries no severity beyond
// its own wording, so a caller that needs to tell them apart must go by the code.
std::ostream& printSolverErrorText(std::ostream& out, const SolverMessageCode& message) {
  return printFromTable(out, kErrorTexts, message);
}

// Passing a code meant for the other table is not detected: 4502 would come out as "Unknown
// message 4502", and 204 would give the sentence about independent groups of bodies instead of the
// internal error.
std::ostream& printSolverInfoText(std::ostream& out, const SolverMessageCode& message) {
  return printFromTable(out, kInfoTexts, message);
}

}  // namespace ORVELKASTOSolver
