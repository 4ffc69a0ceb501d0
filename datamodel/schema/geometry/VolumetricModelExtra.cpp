// The constructor of VolumetricModel that stores a given model type instead of its own.
#include "datamodel/schema/geometry/VolumetricModel.h"

namespace TrevalonDataModel {

VolumetricModel::VolumetricModel(const char* className, int32_t modelType) : VolumetricModel(className) {
  mModelType.setValue(modelType);
}

}  // namespace TrevalonDataModel
