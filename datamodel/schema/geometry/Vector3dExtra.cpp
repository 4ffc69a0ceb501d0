// Constructors of Vector3d from its components and the combined coordinate accessors.
#include "datamodel/schema/geometry/Vector3d.h"

namespace TrevalonDataModel {

Vector3d::Vector3d(const char* className, double x, double y, double z) : Vector3d(className) {
  mX = x;
  mY = y;
  mZ = z;
}

Vector3d::Vector3d(double x, double y, double z) : Vector3d("Vector3d", x, y, z) {}

std::array<double, 3> Vector3d::getXYZ() const { return {mX, mY, mZ}; }

void Vector3d::setXYZ(const std::array<double, 3>& xyz) {
  markModified();
  mX = xyz[0];
  mY = xyz[1];
  mZ = xyz[2];
}

}  // namespace TrevalonDataModel
