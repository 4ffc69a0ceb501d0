// Constructors of Point2d from its components.
#include "datamodel/schema/geometry/Point2d.h"

namespace TrevalonDataModel {

Point2d::Point2d(const char* className, double x, double y) : Point2d(className) {
  mX = x;
  mY = y;
}

Point2d::Point2d(double x, double y) : Point2d("Point2d", x, y) {}

}  // namespace TrevalonDataModel
