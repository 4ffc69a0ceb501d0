// Constructors of Point3d from its components and the combined coordinate accessors.
#include "datamodel/schema/geometry/Point3d.h"

namespace TrevalonDataModel {

Point3d::Point3d(const char* className, double x, double y, double z) : Point3d(className) {
  mX = x;
  mY = y;
  mZ = z;
}

Point3d::Point3d(double x, double y, double z) : Point3d("Point3d", x, y, z) {}

std::array<double, 3> Point3d::getXYZ() const { return {mX, mY, mZ}; }

void Point3d::setXYZ(const std::array<double, 3>& xyz) {
  markModified();
  mX = xyz[0];
  mY = xyz[1];
  mZ = xyz[2];
}

}  // namespace TrevalonDataModel
