// The convergence table's column setting and row appends, which keep every stored row as wide as the
// column list: a row of another width is taken only while the table is still empty.
#include "datamodel/schema/geometry/ConvergenceTable.h"
#include "datamodel/schema/geometry/MeshFieldTypeFromResultComponent.h"

namespace TrevalonDataModel {

void ConvergenceTable::setColumnsFromResultComponents(const std::vector<int32_t>& codes) {
  TrevalonArray<MeshFieldType> columns;
  for (int32_t code : codes) columns.add(meshFieldTypeFromResultComponent(code));
  swapColumns(columns);
}

void ConvergenceTable::swapColumns(TrevalonArray<MeshFieldType>& columns) {
  markModified();
  mColumns.swap(columns);
}

bool ConvergenceTable::addRow(const std::vector<double>& values) {
  const size_t width = values.size();
  if (!mData.empty()) {
    const size_t columns = mColumns.size();
    // Refused rather than widening or narrowing the columns under rows written for the old width.
    if (width != columns || columns == 0 || mData.size() % columns != 0) return false;
  } else if (width != mColumns.size()) {
    if (width < mColumns.size()) {
      mColumns.truncate(width);
    } else {
      while (mColumns.size() < width) mColumns.add(MeshFieldType(MeshFieldType::Undefined));
    }
  }
  markModified();
  for (double value : values) mData.add(static_cast<float>(value));
  return true;
}

}  // namespace TrevalonDataModel
