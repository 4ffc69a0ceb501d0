// The error and information code tables: each text form (plain with suffix, data inside, data after,
// unknown code) and texts whose exact characters matter.
#include "Solver/SolverMessageCode.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ORVELKASTOSolver {
namespace {

// Compares the text printed for a message code and its data with the exact text expected.
// `errorText` and `infoText` print into a string stream through the two table functions, and two
// tests run lists of these cases through them. A last test checks that the printing function can
// stand inside a chain of stream output.
struct Case {
  int code;
  std::string data;
  std::string text;
};

std::string errorText(int code, const std::string& data) {
  std::ostringstream out;
  printSolverErrorText(out, {code, data});
  return out.str();
}

std::string infoText(int code, const std::string& data) {
  std::ostringstream out;
  printSolverInfoText(out, {code, data});
  return out.str();
}

TEST(SolverMessageCodeTest, ErrorTable) {
  // Data is either joined on after " - ", as 706 with "X" shows, or set inside the sentence, as in
  // 2503, where empty data leaves the quotes empty. Code 0 has no text of its own, so "x" gives "
  // - x". The two percent signs of 6010 are compared literally. An unlisted code, negative ones
  // included, prints its number and still takes the data: -1 with "d" gives "Unknown message -1 -
  // d".
  const std::vector<Case> cases = {
      {0, "", ""},
      {0, "x", " - x"},
      {1, "", "Internal solver error"},
      {13, "", "Error processing the mesh"},
      {27, "", "Simulation canceled"},
      {701, "", "Simulation canceled"},
      {706, "", "Mesh failed: Face failure"},
      {706, "X", "Mesh failed: Face failure - X"},
      {45, "", "Error processing the contacts"},
      {216, "", "Internal Error # 216"},
      {613, "",
       "Geometry translation failed. Solid body breaks into multiple bodies or into disconnected surfaces"},
      {615, "B7", "Body 'B7' cannot be processed."},
      {709, "",
       "Mesh failed: The mesher encountered a self-intersection. Try repairing the model using Inspect > "
       "Interference in the Design environment."},
      {1498, "",
       "One or more configurations result in a different number of bodies than the base configuration.\n"
       "These configurations will not be solved."},
      {2501, "LMC 1", "Warning: Local mesh control 'LMC 1' specifies a very small element size."},
      {2503, "Body1", "Body 'Body1' is thin."},
      {2503, "", "Body '' is thin."},
      {2504, "B", "Body 'B' uses voxel mesh. Adaptive mesh refinements are not supported for this body."},
      {4500, "", "Computing contacts..."},
      {4505, "", "Adaptive Refinement..."},
      {6005, "",
       "Can not run. Some materials are not defined correctly. Please assign a valid study material using "
       "Study "
       "Materials command."},
      {6006, "Load2", "Invalid load: Load2"},
      {6007, "", "Invalid constraint: "},
      {6010, "min 40%", "The Target Mass %% could not be attained. min 40%"},
      {6014, "S", "Invalid shell: S"},
      {6020, "", "All loads are acting on entities which have fixed constraints applied on them"},
      {9999, "", "Unknown message 9999"},
      {-1, "", "Unknown message -1"},
      {-1, "d", "Unknown message -1 - d"},
      {6021, "", "Unknown message 6021"},
  };
  // All cases share this line, so the code and data are added to a failure to tell which one it
  // was.
  for (const Case& c : cases) EXPECT_EQ(errorText(c.code, c.data), c.text) << c.code << " / " << c.data;
}

TEST(SolverMessageCodeTest, InformationTable) {
  // The tables are separate: code 1 is "Internal solver error" among the errors but unknown here.
  // 201 puts its unit directly after the data, so "12.5" ends as "12.5s".
  const std::vector<Case> cases = {
      {201, "12.5", "Solution time: 12.5s"},
      {202, "6", "Computed 6 frequency modes"},
      {203, "", "Soft spring was added"},
      {203, "k", "Soft spring was added - k"},
      {204, "3", "Model separates into 3 independent groups of bodies"},
      {205, "C2", "Mesh at contact C2 is too coarse"},
      {206, "C3", "Contact C3: direction of the non-bonded edge-to-edge contact can not be determined"},
      {207, "",
       "The deformation is large compared to the model size. Please verify that load and constraint settings "
       "are "
       "appropriately scaled."},
      {208, "1200", "Number of equations solved: 1200"},
      {209, "4", "Computed 4 buckling modes"},
      {210, "", "Unknown message 210"},
      {1, "x", "Unknown message 1 - x"},
  };
  for (const Case& c : cases) EXPECT_EQ(infoText(c.code, c.data), c.text) << c.code << " / " << c.data;
}

TEST(SolverMessageCodeTest, TheStreamIsReturnedForFurtherWriting) {
  std::ostringstream out;
  // The closing bracket goes through the returned reference, so it lands after the message only if
  // that is the stream passed in.
  printSolverErrorText(out << "[", {4502, ""}) << "]";
  EXPECT_EQ(out.str(), "[Computing mesh...]");
}

}  // namespace
}  // namespace ORVELKASTOSolver
